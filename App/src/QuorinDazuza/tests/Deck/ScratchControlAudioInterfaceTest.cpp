#include "Deck/ScratchControlAudioInterface.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

struct PlayState
{
    int value = 0;
};

namespace {

uint64_t bitsOf(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A connected scratch control as the receiver sees it.
class RecordingInterface : public ScratchControlAudioInterface, public vyx::refcounted
{
public:
    std::vector<double> multipliers;
    void idle() override { }
    void setSpeedMultiplier(const double& m) override { multipliers.push_back(m); }
    void setTimeStretching(bool) override { }
    void audio(float**, unsigned int, double) override { }
    void setPlayState(const PlayState&) override { }
};

// A deck's track control is a counted receiver.
class Receiver : public ScratchReceiver, public vyx::refcounted
{
};

TEST(DummyScratchControlAudioInterfaceTest, RemembersTheLastTempoBitForBit)
{
    auto dummy = vyx::make<DummyScratchControlAudioInterface>();
    EXPECT_EQ(bitsOf(dummy->tempo()), bitsOf(0.0));
    const double values[] = {128.25, -0.0, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 1e308, 0.0};
    for (double v : values) {
        dummy->setTempo(v);
        EXPECT_EQ(bitsOf(dummy->tempo()), bitsOf(v)) << v;
    }
}

TEST(DummyScratchControlAudioInterfaceTest, IgnoresEveryAudioCallWithoutAllocating)
{
    auto dummy = vyx::make<DummyScratchControlAudioInterface>();
    dummy->setTempo(97.5);
    for (unsigned frames : {0u, 1u, 256u, 1024u}) {
        std::vector<float> left(frames + 1), right(frames + 1);
        for (unsigned i = 0; i <= frames; ++i) {
            left[i] = 0.25f * static_cast<float>(i) - 3.0f;
            right[i] = std::nanf("");
        }
        const std::vector<float> leftBefore = left;
        float* channels[] = {left.data(), right.data()};
        const PlayState playing {4};
        {
            platform::realtime::ScopedMark audioThread;
            testsupport::RealtimeCheck check;
            ScratchControlAudioInterface& asInterface = *dummy;
            for (int repeat = 0; repeat < 3; ++repeat) {
                asInterface.audio(channels, frames, 12.5);
                asInterface.setPlayState(playing);
                asInterface.setTimeStretching(repeat % 2 == 0);
                asInterface.setSpeedMultiplier(1.075);
                asInterface.trackLoaded();
                asInterface.idle();
            }
            check.expectNone("dummy scratch interface");
        }
        EXPECT_EQ(std::memcmp(left.data(), leftBefore.data(), left.size() * sizeof(float)), 0);
        for (float r : right)
            EXPECT_TRUE(std::isnan(r));
        EXPECT_EQ(dummy->tempo(), 97.5);
    }
}

TEST(ScratchReceiverTest, DummyIsCurrentUntilAControlConnectsAndAfterItLeaves)
{
    Receiver receiver;
    DummyScratchControlAudioInterface* dummy = receiver.dummyInterface();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(receiver.controlAudioInterface(), dummy);
    // The receiver's own two references.
    EXPECT_EQ(dummy->referenceCount(), 2);

    // Making the current interface current again keeps it alive and its count unchanged.
    receiver.setControlAudioInterface(dummy);
    EXPECT_EQ(receiver.controlAudioInterface(), dummy);
    EXPECT_EQ(dummy->referenceCount(), 2);

    dummy->setTempo(120.0);
    auto control = vyx::make<RecordingInterface>();
    receiver.setControlAudioInterface(control.get());
    EXPECT_EQ(receiver.controlAudioInterface(), control.get());
    EXPECT_EQ(control->referenceCount(), 2);
    EXPECT_EQ(dummy->referenceCount(), 1);
    receiver.setSpeedMultiplier(0.925);
    EXPECT_EQ(control->multipliers, std::vector<double> {0.925});

    // Leaving gives the receiver its dummy back, with the tempo it stored.
    receiver.setControlAudioInterface(receiver.dummyInterface());
    EXPECT_EQ(receiver.controlAudioInterface(), dummy);
    EXPECT_EQ(control->referenceCount(), 1);
    EXPECT_EQ(dummy->tempo(), 120.0);
    receiver.setSpeedMultiplier(2.0); // ignored by the dummy
    EXPECT_EQ(control->multipliers.size(), 1u);
}

} // namespace
