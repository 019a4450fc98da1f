#pragma once

#include "Deck/AudioSource.h"

#include "Platform/RealtimeSemaphore.h"
#include "vyx/Thread.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <vector>

// One block of decoded audio: BlockFrames stereo frames, planar. Blocks belong to the pool of
// their buffer and are never freed while the buffer lives, so a stale pin never dangles.
template<int BlockFrames> struct AudioBuffer
{
    enum State : int32_t
    {
        Idle = 0,
        Requested = 1, // waits for the streaming thread
        Decoding = 2,  // claimed by one decoding thread
        Recycling = 3, // being given to another stretch of the track
    };

    AudioSource* source = nullptr;
    std::unique_ptr<float[]> data { new float[2 * BlockFrames]() };
    // A multiple of BlockFrames, or -1 while the block holds no stretch.
    std::atomic<int32_t> firstFrame { -1 };
    std::atomic<int32_t> refCount { 0 };
    std::atomic<int32_t> state { Idle };
    std::atomic<int32_t> filledFrames { 0 };
    std::atomic<int32_t> ready { 0 };
    std::atomic<uint8_t> accessed { 0 };
    int64_t sourceOffset = 0;
    uint8_t slotIndex = 0;
};

// The decoded audio of one track in blocks of BlockFrames frames, so that an audio thread reads
// any frame without decoding, allocating or waiting. A fixed pool of blocks is allocated at
// construction; a slot table maps each block-sized stretch of the track to the pool block holding
// it (255: none). Two threads decode: the play-head thread the block under the reader and its two
// neighbours, the streaming thread every requested block in ascending order. Frames are counted
// from the source's start frame. A frame not decoded yet reads as silence.
//
// Threads: frames are read by one thread at a time (the player's audio thread); the marker and
// request operations may come from the audio thread and the idle thread at once; setSource from
// the loading thread. None of the reading operations ever waits.
template<int BlockFrames> class AudioStreamingBuffer
{
public:
    using Block = AudioBuffer<BlockFrames>;
    static constexpr uint8_t kEmptySlot = 255;

    // A pin on a block: a pinned block is never recycled.
    class BlockRef
    {
    public:
        BlockRef() = default;
        explicit BlockRef(Block* block)
            : m_block(block)
        {
            if (m_block) {
                m_block->refCount.fetch_add(1);
            }
        }
        BlockRef(const BlockRef& other)
            : BlockRef(other.m_block)
        {
        }
        BlockRef(BlockRef&& other) noexcept
            : m_block(other.m_block)
        {
            other.m_block = nullptr;
        }
        BlockRef& operator=(BlockRef other) noexcept
        {
            std::swap(m_block, other.m_block);
            return *this;
        }
        ~BlockRef() { reset(); }

        void reset()
        {
            if (m_block) {
                m_block->refCount.fetch_sub(1);
                m_block = nullptr;
            }
        }
        // Takes over a pin already counted for this reference.
        static BlockRef adopt(Block* block)
        {
            BlockRef ref;
            ref.m_block = block;
            return ref;
        }
        Block* get() const { return m_block; }
        Block* operator->() const { return m_block; }
        explicit operator bool() const { return m_block != nullptr; }

    private:
        Block* m_block = nullptr;
    };

    AudioStreamingBuffer(std::unique_ptr<AudioSource> source, uint8_t streamingBlockCount, uint8_t specialBufferCount);
    ~AudioStreamingBuffer();

    AudioStreamingBuffer(const AudioStreamingBuffer&) = delete;
    AudioStreamingBuffer& operator=(const AudioStreamingBuffer&) = delete;

    // Loading thread. Installs a source (or none) for a track of lengthInFrames frames: waits for
    // a running decoding pass, empties every block and, in the same exclusive section, sizes the
    // slot table and the length, so no reader ever sees a table of the other track. With audio,
    // special buffer 0 then holds the track's start. Returns the former source.
    std::unique_ptr<AudioSource> setSource(std::unique_ptr<AudioSource> source, int64_t lengthInFrames);

    // Any thread. The block holding the frame, pinned, assigning a free pool block to its
    // stretch when none holds it; none when the frame lies past the table or the pool is pinned.
    // Callers other than the decoding threads and setSource hold the read side of the access word.
    BlockRef bufferAt(uint32_t frame);

    // Audio thread, one reader at a time. Writes one stereo frame; silence for anything missing.
    void readCachedFrame(int32_t frame, float* out);

    // Audio or idle thread. Each gives its "cannot tell now" answer while a source change runs.
    void createSpecialBufferAt(int purpose, int32_t position);
    bool isMarkerReadyAndRequestIfNeeded(int purpose, int64_t frame, int32_t position);
    bool isFrameStreamed(int64_t frame);
    void requestBlockAt(int64_t frame);

    double startFrameOffset() const { return m_startFrameOffset.load(std::memory_order_relaxed); }
    int64_t lengthInFrames() const { return m_lengthInFrames; }
    std::size_t slotCount() const { return m_slotCount; }
    uint8_t slotAt(std::size_t stretch) const { return m_slotTable[stretch].load(); }
    uint8_t poolSize() const { return m_poolSize; }
    uint8_t specialBufferCount() const { return m_specialBufferCount; }
    // Four stereo frames of scratch for the interpolating read of the reader thread.
    float* interpolationFrames() { return m_interpolationFrames; }

    // Tests: the pool and the decoding threads' progress.
    const Block& poolBlock(int index) const { return *m_pool[index]; }
    int decodeCount() const { return m_decodeCount.load(); }
    int playHeadPermitsPosted() const { return m_playHeadPermits.load(); }

    static bool bufferLessThan(const BlockRef& a, const BlockRef& b)
    {
        return a->firstFrame.load() < b->firstFrame.load();
    }

private:
    struct SpecialBuffer
    {
        // Taken by try only: a purpose set from two threads at once skips the later call.
        std::atomic<bool> busy { false };
        BlockRef atBlock;
        BlockRef beforeBlock;
        BlockRef afterBlock;
    };

    class DecodingThread : public QThread
    {
    public:
        DecodingThread(AudioStreamingBuffer* owner, bool playHead)
            : m_owner(owner)
            , m_playHead(playHead)
        {
        }
        void run() override { m_owner->runThread(m_playHead); }
        std::atomic<bool> stop { false };
        platform::realtime::Semaphore semaphore { 0 };

    private:
        AudioStreamingBuffer* m_owner;
        bool m_playHead;
    };

    // accessState: the number of readers inside, or kWriter while a source change runs.
    static constexpr int32_t kWriter = -1;
    bool tryEnterRead();
    void leaveRead() { m_accessState.fetch_sub(1); }

    void lockSourceShared();
    void lockSourceExclusive();
    void unlockSource() { pthread_rwlock_unlock(&m_sourceLock); }

    void request(Block& block);
    void createSpecialBufferLocked(int purpose, int64_t frame);
    void decode(Block& block);
    void runThread(bool playHead);
    void playHeadPass();
    void streamingPass();
    static void pinThreadToCpu(std::atomic<int>& counter);

    BlockRef m_previousBlock;
    BlockRef m_currentBlock;
    BlockRef m_behindBlock;
    BlockRef m_aheadBlock;
    std::unique_ptr<AudioSource> m_source;
    pthread_rwlock_t m_sourceLock = PTHREAD_RWLOCK_INITIALIZER;
    std::atomic<int32_t> m_accessState { 0 };
    // The stretch the reader is in, published for the play-head thread (-1: none): the thread
    // looks it up itself instead of touching the reader's own references.
    std::atomic<int32_t> m_playHeadStretch { -1 };
    std::unique_ptr<DecodingThread> m_streamingThread;
    std::unique_ptr<DecodingThread> m_playHeadThread;
    std::vector<BlockRef> m_workList;
    uint8_t m_specialBufferCount;
    uint8_t m_poolSize;
    std::unique_ptr<SpecialBuffer[]> m_specialBuffers;
    // Entries are written by every thread that assigns a block; the array itself changes only
    // inside setSource's exclusive section.
    std::unique_ptr<std::atomic<uint8_t>[]> m_slotTable;
    std::size_t m_slotCount = 0;
    int64_t m_lengthInFrames = 0;
    std::vector<std::unique_ptr<Block>> m_pool;
    float m_interpolationFrames[8] = {};
    std::atomic<double> m_startFrameOffset { 0.0 };
    std::atomic<int> m_decodeCount { 0 };
    std::atomic<int> m_playHeadPermits { 0 };
};

extern template class AudioStreamingBuffer<44100>;

#include "Deck/AudioStreamingBufferImpl.h"
