#include "QuorinDazuza/DspChain.h"
#include "QuorinDazuza/qhStreamInfo.h"

#include "DspTestBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two channels of n frames, filled with `value`.
struct Stereo
{
    explicit Stereo(unsigned n, float value = 0.0f)
        : left(n, value)
        , right(n, value)
    { }
    float** data()
    {
        ptr[0] = left.data();
        ptr[1] = right.data();
        return ptr;
    }
    std::vector<float> left, right;
    float* ptr[2];
};

void run(vyx::DspChain& chain, float** in, unsigned inChannels, float** out, unsigned n)
{
    long position = 0;
    chain.audio(inChannels, in, 2, out, n, position, 0);
}

} // namespace

TEST(DspChainTest, DezipStepIsThirtyTwoSamplesCappedByLargestPeriod)
{
    qhStreamInfo info;
    info.setSampleRate(48000.0f);
    info.setMaxFrames(512);
    auto chain = vyx::make<vyx::DspChain>();
    chain->reset(&info);
    EXPECT_FLOAT_EQ(chain->chainDezipStep(), 1.0f / 1500.0f);
    auto block = vyx::make<AddConstantDsp>(0.0f);
    block->reset(&info);
    EXPECT_FLOAT_EQ(block->dezipStep(), 1.0f / 1500.0f);
    EXPECT_EQ(block->framesPer200ms(), 9600);

    info.setMaxFrames(2048);
    chain->reset(&info);
    EXPECT_FLOAT_EQ(chain->chainDezipStep(), 1.0f / 2048.0f);
}

TEST(DspChainTest, SlotsRunInOrderAndInputModesFeedTheFirstBlock)
{
    qhStreamInfo info;
    auto chain = vyx::make<vyx::DspChain>();
    chain->reset(&info);
    auto a = vyx::make<AddConstantDsp>(1.0f);
    auto b = vyx::make<AddConstantDsp>(10.0f);
    chain->setDspToSlot(a.get(), 0);
    chain->setDspToSlot(b.get(), 1);

    struct Case
    {
        unsigned inChannels;
        float expectedLeft;
        int calls;
    };
    // stereo input 5 -> 5+1+10; mono input reaches both channels; 3 channels run nothing.
    for (Case c : { Case { 2, 16.0f, 1 }, Case { 1, 16.0f, 1 }, Case { 3, 0.0f, 0 } }) {
        Stereo in(4, 5.0f), out(4);
        const int before = a->calls;
        run(*chain, in.data(), c.inChannels, out.data(), 4);
        EXPECT_EQ(out.left[3], c.expectedLeft) << c.inChannels;
        EXPECT_EQ(out.right[0], c.expectedLeft) << c.inChannels;
        EXPECT_EQ(a->calls - before, c.calls);
    }
    // No input: blocks process the outputs in place.
    Stereo out(4, 2.0f);
    run(*chain, nullptr, 0, out.data(), 4);
    EXPECT_EQ(out.left[0], 13.0f);
}

TEST(DspChainTest, SettingASlotGrowsTheListAndTheSameBlockPublishesNothing)
{
    auto chain = vyx::make<vyx::DspChain>();
    auto a = vyx::make<AddConstantDsp>(1.0f);
    chain->setDspToSlot(a.get(), 5);
    EXPECT_EQ(chain->getNumSlots(), 6u);
    EXPECT_EQ(chain->dspInSlot(4), nullptr);
    EXPECT_EQ(chain->dspInSlot(5), a.get());
    EXPECT_EQ(chain->dspInSlot(9), nullptr);
    const int refs = a->referenceCount();
    chain->setDspToSlot(a.get(), 5);
    EXPECT_EQ(a->referenceCount(), refs);
}

TEST(DspChainTest, InactiveBlockIsSkippedButStillResetWithoutStreamInfo)
{
    qhStreamInfo info;
    auto chain = vyx::make<vyx::DspChain>();
    chain->reset(&info);
    auto a = vyx::make<AddConstantDsp>(1.0f);
    a->setActive(false);
    chain->setDspToSlot(a.get(), 0); // reset at once: it has no stream info
    EXPECT_EQ(a->resets, 1);
    Stereo out(4, 3.0f);
    run(*chain, nullptr, 0, out.data(), 4);
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(out.left[0], 3.0f);
}

TEST(DspChainTest, BypassCrossfadesOverOnePeriodEachWayAndRepublishRefades)
{
    qhStreamInfo info;
    auto chain = vyx::make<vyx::DspChain>();
    chain->reset(&info);
    auto a = vyx::make<AddConstantDsp>(1.0f);
    chain->setDspToSlot(a.get(), 0);
    const unsigned n = 4;
    auto period = [&] {
        Stereo out(n, 0.0f);
        run(*chain, nullptr, 0, out.data(), n);
        return out.left;
    };
    EXPECT_EQ(period(), (std::vector<float>(n, 1.0f)));

    a->setBypassed(true);
    // processed 1, unprocessed 0: g = 1, 0.8, 0.6, 0.4 (last = 2 / (n + 1))
    std::vector<float> fadeOut = period();
    EXPECT_FLOAT_EQ(fadeOut[0], 1.0f);
    EXPECT_FLOAT_EQ(fadeOut[3], 2.0f / 5.0f);
    EXPECT_TRUE(a->isBypassed());
    EXPECT_TRUE(chain->shouldBypass()); // the chain itself now asks its parent for bypass
    EXPECT_EQ(period(), (std::vector<float>(n, 0.0f)));
    EXPECT_EQ(a->calls, 3); // a bypassed block keeps running, into the bypass buffer

    // Any publication re-arms the fade of an already bypassed block once.
    auto b = vyx::make<AddConstantDsp>(0.0f);
    chain->setDspToSlot(b.get(), 1);
    EXPECT_FLOAT_EQ(period()[0], 1.0f);
    EXPECT_EQ(period(), (std::vector<float>(n, 0.0f)));

    a->setBypassed(false);
    std::vector<float> fadeIn = period();
    EXPECT_FLOAT_EQ(fadeIn[0], 0.0f);
    EXPECT_FLOAT_EQ(fadeIn[3], 3.0f / 5.0f);
    EXPECT_EQ(period(), (std::vector<float>(n, 1.0f)));
}

TEST(DspChainTest, BypassedFirstBlockLetsTheNextReadTheInputsAgain)
{
    qhStreamInfo info;
    auto chain = vyx::make<vyx::DspChain>();
    chain->reset(&info);
    auto a = vyx::make<AddConstantDsp>(1.0f);
    auto b = vyx::make<AddConstantDsp>(10.0f);
    a->setBypassed(true);
    chain->setDspToSlot(a.get(), 0);
    chain->setDspToSlot(b.get(), 1);
    Stereo in(2, 5.0f), out(2);
    run(*chain, in.data(), 2, out.data(), 2); // a fades in the first period; run a settled one
    Stereo out2(2);
    run(*chain, in.data(), 2, out2.data(), 2);
    EXPECT_EQ(out2.left[0], 15.0f);
}

TEST(DspChainTest, DelegatesAreSummedWithRampedGainsThatSnap)
{
    qhStreamInfo info;
    info.setSampleRate(48000.0f);
    info.setMaxFrames(512);
    auto chain = vyx::make<vyx::DspChain>();
    auto delegate = vyx::make<vyx::AudioDelegate>();
    chain->registerAudioDelegate(delegate.get());
    EXPECT_EQ(delegate->dezipStep(), 0.0f); // before the first reset
    chain->reset(&info);
    EXPECT_FLOAT_EQ(delegate->dezipStep(), 1.0f / 1500.0f);
    for (int c = 0; c < 2; ++c) {
        std::fill(delegate->buffer().data()[c], delegate->buffer().data()[c] + 512, 1.0f);
    }

    Stereo out(512);
    run(*chain, nullptr, 0, out.data(), 512);
    EXPECT_EQ(out.left[511], 1.0f); // unity, no ramp

    delegate->setGain(0.0f);
    Stereo ramp(512);
    run(*chain, nullptr, 0, ramp.data(), 512);
    EXPECT_FLOAT_EQ(ramp.left[0], 1.0f);
    EXPECT_LT(ramp.left[511], 1.0f);
    EXPECT_NEAR(delegate->currentGain(0), 1.0f - 512.0f / 1500.0f, 1e-4);
    for (int i = 0; i < 100; ++i) {
        Stereo more(512);
        run(*chain, nullptr, 0, more.data(), 512);
    }
    EXPECT_EQ(delegate->currentGain(0), 0.0f);
    Stereo silent(512);
    run(*chain, nullptr, 0, silent.data(), 512);
    EXPECT_EQ(silent.left[0], 0.0f);

    chain->removeAudioDelegate(delegate.get());
    EXPECT_FALSE(chain->hasAudioDelegate(delegate.get()));
    EXPECT_EQ(chain->numDelegates(), 0);
}

TEST(DspChainTest, OutputIsSilentAndNearlyEqual)
{
    std::vector<float> l { 0.0f, 1e-6f }, r { 0.0f, 2e-6f };
    float* p[2] = { l.data(), r.data() };
    EXPECT_TRUE(vyx::Dsp::outputIsSilent(p, 2, 0, 1));
    EXPECT_FALSE(vyx::Dsp::outputIsSilent(p, 2, 0, 2));
    EXPECT_TRUE(vyx::Dsp::outputIsSilent(p, 2, 0, 0)); // channel 0 still examined
    EXPECT_TRUE(vyx::nearlyEqual(44100.0f, 44100.3f));
    EXPECT_FALSE(vyx::nearlyEqual(44100.0f, 48000.0f));
    EXPECT_TRUE(vyx::nearlyEqual(0.0f, 0.0f));
}

TEST(DspChainTest, AChainThatFinishedEnteringBypassIsBypassedByItsParent)
{
    qhStreamInfo info;
    auto parent = vyx::make<vyx::DspChain>();
    auto child = vyx::make<vyx::DspChain>();
    auto a = vyx::make<AddConstantDsp>(1.0f);
    child->setDspToSlot(a.get(), 0);
    parent->setDspToSlot(child.get(), 0);
    parent->reset(&info);
    child->reset(&info);
    a->setBypassed(true);
    Stereo first(4);
    run(*parent, nullptr, 0, first.data(), 4); // the child fades its block out
    EXPECT_TRUE(child->shouldBypass());
    EXPECT_FALSE(parent->shouldBypass());
    Stereo second(4);
    run(*parent, nullptr, 0, second.data(), 4); // the parent now takes the child out
    EXPECT_TRUE(child->isBypassed());
    EXPECT_TRUE(parent->shouldBypass());
    Stereo third(4);
    run(*parent, nullptr, 0, third.data(), 4);
    EXPECT_EQ(third.left[0], 0.0f);
}
