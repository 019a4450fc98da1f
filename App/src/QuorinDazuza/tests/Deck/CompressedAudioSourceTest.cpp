#include "Deck/CompressedAudioSource.h"

#include "StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace streamtest;

namespace {

unsigned readFrames(AudioSource& source, int64_t start, std::vector<float>& left, std::vector<float>& right,
    unsigned channels = 2)
{
    float* destination[2] = { left.data(), right.data() };
    return source.read(destination, channels, start, static_cast<unsigned>(left.size()));
}

} // namespace

TEST(CompressedAudioSource, EveryThreadDecodesThroughOneCloneOfItsOwn)
{
    auto log = std::make_shared<ReaderLog>();
    CompressedAudioSource source(std::unique_ptr<vyxAudioFormatReader>(new RampReader(1000, log)));
    std::vector<float> left(10), right(10);

    EXPECT_EQ(readFrames(source, 100, left, right), 10u);
    EXPECT_EQ(left[3], rampValue(103, 0));
    EXPECT_EQ(right[3], rampValue(103, 1));
    EXPECT_EQ(readFrames(source, 0, left, right), 10u);
    EXPECT_EQ(log->clones.load(), 1);

    std::thread other([&] {
        std::vector<float> l(10), r(10);
        EXPECT_EQ(readFrames(source, 995, l, r), 5u);
        EXPECT_EQ(readFrames(source, 0, l, r), 10u);
    });
    other.join();
    EXPECT_EQ(log->clones.load(), 2);
    EXPECT_EQ(source.numFrames(), 1000);
}

TEST(CompressedAudioSource, AThreadWithoutACloneReadsNothingForTheSourcesLife)
{
    auto log = std::make_shared<ReaderLog>();
    CompressedAudioSource source(std::unique_ptr<vyxAudioFormatReader>(new RampReader(1000, log)));
    std::vector<float> left(4, 9.0f), right(4, 9.0f);

    log->refuseClones = true;
    EXPECT_EQ(readFrames(source, 0, left, right), 0u);
    log->refuseClones = false;
    // Not asked again on this thread.
    EXPECT_EQ(readFrames(source, 0, left, right), 0u);
    EXPECT_EQ(left[0], 9.0f);
    EXPECT_EQ(log->clones.load(), 0);

    std::thread other([&] {
        std::vector<float> l(4), r(4);
        EXPECT_EQ(readFrames(source, 0, l, r), 4u);
    });
    other.join();
    EXPECT_EQ(log->clones.load(), 1);
}

TEST(CompressedAudioSource, OnlyStereoReadsAreServed)
{
    auto log = std::make_shared<ReaderLog>();
    CompressedAudioSource source(std::unique_ptr<vyxAudioFormatReader>(new RampReader(1000, log)));
    std::vector<float> left(4, 9.0f), right(4, 9.0f);
    EXPECT_EQ(readFrames(source, 0, left, right, 1), 0u);
    EXPECT_EQ(left, std::vector<float>(4, 9.0f));
}

TEST(CompressedAudioSource, ClosesAndDestroysTheReaderAndItsClones)
{
    auto log = std::make_shared<ReaderLog>();
    {
        CompressedAudioSource source(std::unique_ptr<vyxAudioFormatReader>(new RampReader(1000, log, "reader", 576)));
        EXPECT_EQ(source.startFrame(), 576);
        std::vector<float> left(4), right(4);
        readFrames(source, 0, left, right);
        source.close();
    }
    EXPECT_EQ(log->events,
        (std::vector<std::string> { "closed reader", "closed clone1", "destroyed clone1", "destroyed reader" }));
}
