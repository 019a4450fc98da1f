#include "Modifiers/TimeStretcherKit.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Feeds a tone through the kit the way the reader does, block by block, and drains it.
struct KitDriver
{
    std::unique_ptr<TimeStretcherKit> kit;
    std::vector<float> left = std::vector<float>(TimeStretcherKit::kMaxFramesNeeded);
    std::vector<float> right = std::vector<float>(TimeStretcherKit::kMaxFramesNeeded);
    std::vector<float> outLeft = std::vector<float>(1 << 15);
    std::vector<float> outRight = std::vector<float>(1 << 15);
    double phase = 0.0;

    KitDriver()
    {
        int error = 0;
        kit = TimeStretcherKit::createInstance(2, 44100.0f, 1, 0.05f, error);
    }
    void blocks(int n)
    {
        for (int b = 0; b < n; ++b) {
            const int frames = std::max(kit->getFramesNeeded(), 1);
            for (int i = 0; i < frames; ++i) {
                left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)]
                    = 0.5f * static_cast<float>(std::sin(phase));
                phase += 2.0 * M_PI * 440.0 / 44100.0;
            }
            float* in[2] = { left.data(), right.data() };
            ASSERT_EQ(kit->processData(in, frames), 0);
            float* out[2] = { outLeft.data(), outRight.data() };
            while (kit->getProcessedData(out, static_cast<int>(outLeft.size())) > 0) { }
        }
    }
};

} // namespace

TEST(TimeStretcherKitTest, ChangesOfSpeedAndTuneNeverAllocateAfterCreation)
{
    KitDriver driver;
    ASSERT_TRUE(driver.kit);
    driver.kit->setStretchPitchQFactor(1.0f, 1.0f, true);
    driver.blocks(20);
    struct Change
    {
        const char* name;
        float stretch;
        float pitch;
    };
    const float semitone = std::pow(2.0f, 1.0f / 12.0f);
    const Change changes[] = {
        { "speed-up 8 %", 1.0f / 1.08f, 1.0f },
        { "slow-down to half speed", 2.0f, 1.0f },
        { "tune +1 semitone", 2.0f, semitone },
        { "tune -6 semitones", 1.0f, std::pow(semitone, -6.0f) },
        { "tune +12 semitones while slow", 3.0f, 2.0f },
        { "tune -12 semitones", 1.0f / 1.08f, 0.5f },
        { "shortest stretch", 0.45f, 1.0f },
        { "longest stretch, clamped", 1000.0f, 1.0f },
        { "longest stretch, tuned down", 1000.0f, 0.5f },
        { "longest stretch, tuned up", 1000.0f, 2.0f },
        { "pitch bend 0.92", 1.0f / 0.92f, 1.0f },
        { "back to 1", 1.0f, 1.0f },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        testsupport::RealtimeCheck check;
        std::thread audio([&] {
            platform::realtime::ScopedMark mark;
            ASSERT_EQ(driver.kit->setStretchPitchQFactor(c.stretch, c.pitch, true), 0);
            driver.blocks(30);
            // A restart after a jump keeps to the buffers too.
            driver.kit->reset();
            driver.blocks(5);
        });
        audio.join();
        check.expectNone(c.name);
    }
}
