#include "Deck/AudioStreamingBuffer.h"
#include "Deck/CompressedAudioSource.h"

#include "StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace streamtest;

namespace {

constexpr int N = 44100;
using Buffer = AudioStreamingBuffer<N>;

std::unique_ptr<AudioSource> rampSource(int64_t frames, const std::shared_ptr<ReaderLog>& log, int64_t start = 0)
{
    return std::unique_ptr<AudioSource>(
        new CompressedAudioSource(std::unique_ptr<vyxAudioFormatReader>(new RampReader(frames, log, "reader", start))));
}

// Reads a frame until its block is decoded (the first read of a block only asks for it).
bool readDecoded(Buffer& buffer, int32_t frame, float* out)
{
    return waitFor([&] {
        buffer.readCachedFrame(frame, out);
        Buffer::BlockRef block = buffer.bufferAt(static_cast<uint32_t>(frame));
        return block && block->ready.load() == 1;
    }) && (buffer.readCachedFrame(frame, out), true);
}

} // namespace

TEST(AudioStreamingBuffer, SlotTableCoversTheFrameAtTheLengthAndTheLastBlockIsZeroPadded)
{
    auto log = std::make_shared<ReaderLog>();
    Buffer buffer(nullptr, 5, 1);
    buffer.setSource(rampSource(2 * N, log), 2 * N);
    EXPECT_EQ(buffer.slotCount(), 3u);
    EXPECT_EQ(buffer.poolSize(), 8);

    float out[2];
    ASSERT_TRUE(readDecoded(buffer, 2 * N - 1, out));
    EXPECT_EQ(out[0], rampValue(2 * N - 1, 0));
    EXPECT_EQ(out[1], rampValue(2 * N - 1, 1));
    ASSERT_TRUE(readDecoded(buffer, 2 * N, out));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    out[0] = out[1] = 1.0f;
    buffer.readCachedFrame(2 * N + 1, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    // A source that delivers nothing still gives a decoded, silent block: no endless retry.
    EXPECT_EQ(buffer.bufferAt(2 * N)->filledFrames.load(), N);

    buffer.setSource(nullptr, 0);
    EXPECT_EQ(buffer.slotCount(), 1u);
}

TEST(AudioStreamingBuffer, BlockChangesPinBothBlocksAndWakeThePlayHeadThread)
{
    auto log = std::make_shared<ReaderLog>();
    Buffer buffer(nullptr, 5, 1);
    buffer.setSource(rampSource(4 * N, log), 4 * N);
    float out[2];
    ASSERT_TRUE(readDecoded(buffer, N - 1, out));
    ASSERT_TRUE(readDecoded(buffer, N, out));
    const int posted = buffer.playHeadPermitsPosted();
    for (int i = 0; i < 4; ++i) {
        buffer.readCachedFrame(N - 1, out);
        EXPECT_EQ(out[0], rampValue(N - 1, 0));
        buffer.readCachedFrame(N, out);
        EXPECT_EQ(out[0], rampValue(N, 0));
    }
    EXPECT_EQ(buffer.playHeadPermitsPosted(), posted + 8);
    // Both stretches stayed in their blocks: no block was decoded again.
    const Buffer::BlockRef first = buffer.bufferAt(0);
    EXPECT_EQ(first->ready.load(), 1);
}

TEST(AudioStreamingBuffer, APinnedPoolGivesSilenceAndEvictsNothing)
{
    auto log = std::make_shared<ReaderLog>();
    Buffer buffer(nullptr, 2, 0);
    buffer.setSource(rampSource(10 * N, log), 10 * N);
    Buffer::BlockRef a = buffer.bufferAt(0);
    Buffer::BlockRef b = buffer.bufferAt(N);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(buffer.bufferAt(5 * N));
    // A released block goes to the next stretch asked for and leaves its old slot.
    b.reset();
    Buffer::BlockRef c = buffer.bufferAt(5 * N);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->firstFrame.load(), 5 * N);
    EXPECT_EQ(buffer.slotAt(1), Buffer::kEmptySlot);
    EXPECT_EQ(buffer.slotAt(5), c->slotIndex);
    // With every block pinned a read in a new stretch is silent and moves nothing.
    float out[2] = { 1.0f, 1.0f };
    buffer.readCachedFrame(7 * N, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(a->firstFrame.load(), 0);
    EXPECT_EQ(c->firstFrame.load(), 5 * N);
}

namespace {
Buffer* g_hookBuffer = nullptr;
Buffer::BlockRef g_inWindow;
bool g_inHook = false;
void lookUpAnotherStretch(void* buffer)
{
    if (buffer != g_hookBuffer || g_inHook) {
        return;
    }
    g_inHook = true;
    g_inWindow = g_hookBuffer->bufferAt(3 * N);
}
} // namespace

TEST(AudioStreamingBuffer, TwoStretchesNeverShareABlock)
{
    auto log = std::make_shared<ReaderLog>();
    Buffer buffer(nullptr, 1, 0);
    buffer.setSource(rampSource(10 * N, log), 10 * N);
    g_hookBuffer = &buffer;
    streamingdetail::g_claimHook.store(&lookUpAnotherStretch);
    Buffer::BlockRef claimed = buffer.bufferAt(2 * N);
    streamingdetail::g_claimHook.store(nullptr);
    g_hookBuffer = nullptr;
    g_inHook = false;

    // The lookup made while the only block was being claimed found it pinned.
    ASSERT_TRUE(claimed);
    EXPECT_FALSE(g_inWindow);
    EXPECT_EQ(claimed->firstFrame.load(), 2 * N);
    EXPECT_EQ(buffer.slotAt(2), claimed->slotIndex);
    EXPECT_EQ(buffer.slotAt(3), Buffer::kEmptySlot);
    g_inWindow.reset();
}

TEST(AudioStreamingBuffer, ASourceChangeWaitsForARunningDecodeWhileReadsGiveSilence)
{
    auto log = std::make_shared<ReaderLog>();
    Buffer buffer(nullptr, 5, 1);
    buffer.setSource(rampSource(3 * N, log), 3 * N);
    float out[2];
    ASSERT_TRUE(readDecoded(buffer, 5, out));
    log->closeGate();
    EXPECT_FALSE(buffer.isFrameStreamed(2 * N));
    ASSERT_TRUE(log->waitUntilSomeoneWaits());

    auto next = std::make_shared<ReaderLog>();
    std::atomic<bool> changed { false };
    std::thread loader([&] {
        buffer.setSource(rampSource(5 * N, next), 5 * N);
        changed = true;
    });
    // A decoded frame goes silent once the loader holds the buffer; it then waits for the pass.
    ASSERT_TRUE(waitFor([&] {
        buffer.readCachedFrame(5, out);
        return out[0] == 0.0f;
    }));
    EXPECT_FALSE(buffer.isFrameStreamed(5));
    EXPECT_FALSE(buffer.isMarkerReadyAndRequestIfNeeded(0, 5, 5));
    EXPECT_FALSE(changed.load());

    log->openGate();
    loader.join();
    EXPECT_EQ(buffer.slotCount(), 6u);
    EXPECT_EQ(buffer.lengthInFrames(), 5 * N);
    ASSERT_TRUE(readDecoded(buffer, 4 * N + 3, out));
    EXPECT_EQ(out[0], rampValue(4 * N + 3, 0));
}

TEST(AudioStreamingBuffer, SpecialBuffersPinTheirBlockAndNeighboursAndTheStreamingThreadDecodesThem)
{
    auto log = std::make_shared<ReaderLog>();
    Buffer buffer(nullptr, 5, 2);
    buffer.setSource(rampSource(6 * N, log), 6 * N);
    buffer.createSpecialBufferAt(1, 3 * N + 10);
    for (int stretch : { 2, 3, 4 }) {
        EXPECT_TRUE(waitFor([&] { return buffer.bufferAt(stretch * N)->ready.load() == 1; })) << stretch;
    }
    // Marker: ready inside the pinned stretch, true past the end, not ready elsewhere until
    // the buffer moved there and decoded it.
    EXPECT_TRUE(buffer.isMarkerReadyAndRequestIfNeeded(1, 3 * N + 10, 3 * N + 10));
    EXPECT_TRUE(buffer.isMarkerReadyAndRequestIfNeeded(1, 6 * N + 1, 6 * N + 1));
    EXPECT_TRUE(buffer.isMarkerReadyAndRequestIfNeeded(7, 10, 10)); // no such purpose: nothing to wait for
    EXPECT_FALSE(buffer.isMarkerReadyAndRequestIfNeeded(1, 10, 10));
    EXPECT_TRUE(waitFor([&] { return buffer.isMarkerReadyAndRequestIfNeeded(1, 10, 10); }));
}
