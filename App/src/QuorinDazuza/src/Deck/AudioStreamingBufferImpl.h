#pragma once

// The template's bodies; included by AudioStreamingBuffer.h only.

#include "Platform/Scheduling.h"

#include <QtGlobal>

namespace streamingdetail {

// The CPU a decoding thread runs on: counter mod 4, as on the unit; where that CPU is not ours
// (fewer CPUs, a restricted set) the same counter picks among the CPUs the process may use.
int decodingCpu(int counter);
// `wanted` when the process may run there; otherwise one of the CPUs it may use, picked by
// `wanted`, so a machine with fewer or restricted CPUs still spreads the threads.
int allowedCpu(int wanted);

// Tests only: runs on a thread that has just claimed a block for a new stretch and made it Idle
// again, before the block is published, so another lookup can be made to land in that window.
using ClaimHook = void (*)(void* buffer);
inline std::atomic<ClaimHook> g_claimHook { nullptr };

inline std::atomic<int>& cpuCounter(bool playHead)
{
    static std::atomic<int> playHeadCounter { 1 };
    static std::atomic<int> streamingCounter { 1 };
    return playHead ? playHeadCounter : streamingCounter;
}

} // namespace streamingdetail

template<int N>
AudioStreamingBuffer<N>::AudioStreamingBuffer(
    std::unique_ptr<AudioSource> source, uint8_t streamingBlockCount, uint8_t specialBufferCount)
    : m_specialBufferCount(specialBufferCount)
    , m_poolSize(static_cast<uint8_t>(streamingBlockCount + 3 * specialBufferCount))
    , m_specialBuffers(new SpecialBuffer[specialBufferCount])
{
    // 255 marks an empty slot, so the pool holds at most 255 blocks.
    Q_ASSERT(static_cast<int>(streamingBlockCount) + 3 * specialBufferCount < 256);
    m_pool.reserve(m_poolSize);
    for (int i = 0; i < m_poolSize; ++i) {
        m_pool.emplace_back(new Block);
        m_pool.back()->slotIndex = static_cast<uint8_t>(i);
    }
    const int64_t length = source ? source->numFrames() : 0;
    setSource(std::move(source), length);
    m_workList.reserve(64);
    m_streamingThread.reset(new DecodingThread(this, false));
    m_streamingThread->setObjectName(QStringLiteral("Audio Streaming"));
    m_playHeadThread.reset(new DecodingThread(this, true));
    m_playHeadThread->setObjectName(QStringLiteral("Playhead Streamer"));
    m_streamingThread->start(QThread::NormalPriority);
    m_playHeadThread->start(QThread::NormalPriority);
}

template<int N> AudioStreamingBuffer<N>::~AudioStreamingBuffer()
{
    m_playHeadThread->stop.store(true);
    m_playHeadThread->semaphore.release();
    m_streamingThread->stop.store(true);
    m_streamingThread->semaphore.release();
    m_playHeadThread->wait();
    m_streamingThread->wait();
    setSource(nullptr, 0);
    lockSourceExclusive();
    m_previousBlock.reset();
    m_currentBlock.reset();
    m_behindBlock.reset();
    m_aheadBlock.reset();
    for (int i = 0; i < m_specialBufferCount; ++i) {
        m_specialBuffers[i].atBlock.reset();
        m_specialBuffers[i].beforeBlock.reset();
        m_specialBuffers[i].afterBlock.reset();
    }
    m_workList.clear();
    m_pool.clear();
    unlockSource();
    pthread_rwlock_destroy(&m_sourceLock);
}

template<int N> bool AudioStreamingBuffer<N>::tryEnterRead()
{
    int32_t state = m_accessState.load();
    while (state >= 0) {
        if (m_accessState.compare_exchange_weak(state, state + 1)) {
            return true;
        }
    }
    return false;
}

template<int N> void AudioStreamingBuffer<N>::lockSourceShared()
{
    for (;;) {
        const int rc = pthread_rwlock_rdlock(&m_sourceLock);
        if (rc == 0) {
            return;
        }
        if (rc == EDEADLK) {
            qFatal("Audio streaming: deadlock taking the source lock");
        }
        if (rc != EAGAIN) {
            qFatal("Audio streaming: source lock failed (%d)", rc);
        }
    }
}

template<int N> void AudioStreamingBuffer<N>::lockSourceExclusive()
{
    const int rc = pthread_rwlock_wrlock(&m_sourceLock);
    if (rc != 0) {
        qFatal("Audio streaming: source lock failed (%d)", rc);
    }
}

template<int N>
std::unique_ptr<AudioSource> AudioStreamingBuffer<N>::setSource(std::unique_ptr<AudioSource> source, int64_t lengthInFrames)
{
    int32_t expected = 0;
    while (!m_accessState.compare_exchange_weak(expected, kWriter)) {
        expected = 0;
    }
    lockSourceExclusive();
    const int64_t start = source ? source->startFrame() : 0;
    m_startFrameOffset.store(static_cast<double>(start));
    std::swap(m_source, source);
    m_previousBlock.reset();
    m_currentBlock.reset();
    m_behindBlock.reset();
    m_aheadBlock.reset();
    m_playHeadStretch.store(-1);
    for (int i = 0; i < m_specialBufferCount; ++i) {
        m_specialBuffers[i].atBlock.reset();
        m_specialBuffers[i].beforeBlock.reset();
        m_specialBuffers[i].afterBlock.reset();
    }
    for (auto& block : m_pool) {
        block->source = m_source.get();
        block->firstFrame.store(-1);
        block->state.store(Block::Idle);
        block->filledFrames.store(0);
        block->ready.store(0);
        block->accessed.store(0);
        block->sourceOffset = start;
    }
    const int64_t length = std::max<int64_t>(0, lengthInFrames);
    // One entry per stretch, the frame at `length` included: floor(length / N) + 1 entries.
    m_slotCount = static_cast<std::size_t>((static_cast<uint64_t>(length) + N) / N);
    m_slotTable.reset(new std::atomic<uint8_t>[m_slotCount]);
    for (std::size_t i = 0; i < m_slotCount; ++i) {
        m_slotTable[i].store(kEmptySlot);
    }
    m_lengthInFrames = length;
    if (m_source && length > 0 && m_specialBufferCount > 0) {
        createSpecialBufferLocked(0, 0);
    }
    m_accessState.store(0);
    unlockSource();
    return source;
}

template<int N> typename AudioStreamingBuffer<N>::BlockRef AudioStreamingBuffer<N>::bufferAt(uint32_t frame)
{
    const uint32_t stretch = frame / N;
    if (static_cast<int64_t>(stretch) >= static_cast<int64_t>(m_slotCount)) {
        return {};
    }
    const int32_t wanted = static_cast<int32_t>(stretch) * N;
    BlockRef stale;
    const uint8_t slot = m_slotTable[stretch].load();
    if (slot != kEmptySlot && slot < m_pool.size()) {
        stale = BlockRef(m_pool[slot].get());
        // Pinned first, checked second: a recycler clears firstFrame before it looks at the
        // pins, so one of the two always sees the other.
        if (stale->firstFrame.load() == wanted) {
            return stale;
        }
    }
    if (m_pool.empty()) {
        return {};
    }
    for (auto& candidate : m_pool) {
        Block& block = *candidate;
        if (block.refCount.load() != 0) {
            continue;
        }
        int32_t state = Block::Idle;
        if (!block.state.compare_exchange_strong(state, Block::Recycling)) {
            state = Block::Requested;
            if (!block.state.compare_exchange_strong(state, Block::Recycling)) {
                continue;
            }
        }
        const int32_t oldFirst = block.firstFrame.exchange(-1);
        if (block.refCount.load() != 0) {
            // Someone pinned it between the test and the claim: leave it as it was.
            block.firstFrame.store(oldFirst);
            block.state.store(state);
            continue;
        }
        block.filledFrames.store(0);
        block.ready.store(0);
        block.accessed.store(0);
        // Pinned before it turns Idle again, so no other lookup can claim it for a second
        // stretch in between.
        block.refCount.fetch_add(1);
        block.state.store(Block::Idle);
        if (streamingdetail::ClaimHook hook = streamingdetail::g_claimHook.load(std::memory_order_acquire)) {
            hook(this);
        }
        if (oldFirst != -1 && static_cast<std::size_t>(oldFirst / N) < m_slotCount
) {
            uint8_t mine = block.slotIndex;
            m_slotTable[static_cast<std::size_t>(oldFirst / N)].compare_exchange_strong(mine, kEmptySlot);
        }
        block.firstFrame.store(wanted);
        m_slotTable[stretch].store(block.slotIndex);
        return BlockRef::adopt(&block);
    }
    return {};
}

template<int N> void AudioStreamingBuffer<N>::readCachedFrame(int32_t frame, float* out)
{
    if (!tryEnterRead()) {
        out[0] = out[1] = 0.0f;
        return;
    }
    if (frame < 0 || frame > m_lengthInFrames || m_slotCount == 0) {
        out[0] = out[1] = 0.0f;
        leaveRead();
        return;
    }
    Block* block = m_currentBlock.get();
    int32_t first = block ? block->firstFrame.load() : -1;
    if (!block || first < 0 || frame < first || frame >= first + N) {
        m_previousBlock = std::move(m_currentBlock);
        m_currentBlock = bufferAt(static_cast<uint32_t>(frame));
        m_playHeadStretch.store(frame / N);
        m_playHeadPermits.fetch_add(1);
        m_playHeadThread->semaphore.release();
        block = m_currentBlock.get();
        if (!block || block->ready.load() != 1) {
            out[0] = out[1] = 0.0f;
            leaveRead();
            return;
        }
        first = block->firstFrame.load();
    }
    const int32_t index = frame - first;
    if (index >= 0 && index < block->filledFrames.load() && block->ready.load() == 1) {
        out[0] = block->data[index];
        out[1] = block->data[N + index];
        block->accessed.store(1, std::memory_order_relaxed);
    } else {
        out[0] = out[1] = 0.0f;
    }
    leaveRead();
}

template<int N> void AudioStreamingBuffer<N>::request(Block& block)
{
    int32_t state = Block::Idle;
    if (block.state.compare_exchange_strong(state, Block::Requested)) {
        m_streamingThread->semaphore.release();
    }
}

template<int N> void AudioStreamingBuffer<N>::createSpecialBufferLocked(int purpose, int64_t frame)
{
    SpecialBuffer& special = m_specialBuffers[purpose];
    bool idle = false;
    if (!special.busy.compare_exchange_strong(idle, true)) {
        return;
    }
    special.atBlock = frame >= 0 ? bufferAt(static_cast<uint32_t>(frame)) : BlockRef();
    special.beforeBlock = BlockRef();
    special.afterBlock = BlockRef();
    if (special.atBlock) {
        const int32_t stretch = special.atBlock->firstFrame.load() / N;
        if (stretch > 0) {
            special.beforeBlock = bufferAt(static_cast<uint32_t>((stretch - 1) * N));
        }
        special.afterBlock = bufferAt(static_cast<uint32_t>((stretch + 1) * N));
    }
    for (BlockRef* ref : { &special.atBlock, &special.beforeBlock, &special.afterBlock }) {
        if (*ref && (*ref)->ready.load() == 0) {
            request(*ref->get());
        }
    }
    special.busy.store(false);
}

template<int N> void AudioStreamingBuffer<N>::createSpecialBufferAt(int purpose, int32_t position)
{
    if (purpose < 0 || purpose >= m_specialBufferCount || !tryEnterRead()) {
        return;
    }
    createSpecialBufferLocked(purpose, static_cast<int64_t>(std::trunc(position - startFrameOffset())));
    leaveRead();
}

template<int N> bool AudioStreamingBuffer<N>::isMarkerReadyAndRequestIfNeeded(int purpose, int64_t frame, int32_t position)
{
    if (purpose < 0 || purpose >= m_specialBufferCount) {
        return true;
    }
    if (!tryEnterRead()) {
        return false;
    }
    if (frame < 0 || frame > m_lengthInFrames || m_slotCount == 0) {
        leaveRead();
        return true;
    }
    SpecialBuffer& special = m_specialBuffers[purpose];
    bool idle = false;
    if (!special.busy.compare_exchange_strong(idle, true)) {
        leaveRead();
        return false;
    }
    int answer = -1;
    for (BlockRef* ref : { &special.atBlock, &special.beforeBlock, &special.afterBlock }) {
        if (!*ref) {
            continue;
        }
        const int32_t first = (*ref)->firstFrame.load();
        if (first >= 0 && first <= frame && frame < first + N) {
            answer = (*ref)->ready.load() == 1 ? 1 : 0;
            break;
        }
    }
    special.busy.store(false);
    if (answer < 0) {
        createSpecialBufferLocked(purpose, static_cast<int64_t>(std::trunc(position - startFrameOffset())));
    }
    leaveRead();
    return answer == 1;
}

template<int N> bool AudioStreamingBuffer<N>::isFrameStreamed(int64_t frame)
{
    if (!tryEnterRead()) {
        return false;
    }
    bool streamed = false;
    if (frame >= 0 && frame <= m_lengthInFrames && !m_slotCount == 0) {
        BlockRef block = bufferAt(static_cast<uint32_t>(frame));
        if (block) {
            streamed = block->ready.load() == 1;
            if (!streamed) {
                request(*block.get());
            }
        }
    }
    leaveRead();
    return streamed;
}

template<int N> void AudioStreamingBuffer<N>::requestBlockAt(int64_t frame)
{
    if (frame < 0 || frame > UINT32_MAX || !tryEnterRead()) {
        return;
    }
    BlockRef block = bufferAt(static_cast<uint32_t>(frame));
    if (block && block->ready.load() == 0) {
        request(*block.get());
    }
    leaveRead();
}

template<int N> void AudioStreamingBuffer<N>::decode(Block& block)
{
    float* channels[2] = { block.data.get(), block.data.get() + N };
    const int32_t first = block.firstFrame.load();
    unsigned n = 0;
    if (block.source && first >= 0) {
        n = block.source->read(channels, 2, block.sourceOffset + first, N);
    }
    n = std::min<unsigned>(n, N);
    if (n < static_cast<unsigned>(N)) {
        std::fill(channels[0] + n, channels[0] + N, 0.0f);
        std::fill(channels[1] + n, channels[1] + N, 0.0f);
    }
    int32_t notReady = 0;
    block.ready.compare_exchange_strong(notReady, 1);
    block.filledFrames.store(N);
    m_decodeCount.fetch_add(1);
}

template<int N> void AudioStreamingBuffer<N>::runThread(bool playHead)
{
    DecodingThread& thread = playHead ? *m_playHeadThread : *m_streamingThread;
    const int counter = streamingdetail::cpuCounter(playHead).fetch_add(1) + 1;
    vyx::Thread::lockCurrentThreadToCPU(streamingdetail::decodingCpu(counter));
    for (;;) {
        thread.semaphore.acquire();
        if (thread.stop.load()) {
            return;
        }
        lockSourceShared();
        if (playHead) {
            playHeadPass();
        } else {
            streamingPass();
        }
        unlockSource();
    }
}

template<int N> void AudioStreamingBuffer<N>::playHeadPass()
{
    const int32_t stretch = m_playHeadStretch.load();
    if (stretch < 0) {
        return;
    }
    BlockRef cur = bufferAt(static_cast<uint32_t>(stretch) * N);
    if (!cur) {
        return;
    }
    BlockRef ahead = bufferAt(static_cast<uint32_t>(stretch + 1) * N);
    BlockRef behind = stretch > 0 ? bufferAt(static_cast<uint32_t>(stretch - 1) * N) : BlockRef();
    for (const BlockRef* ref : { &cur, &ahead, &behind }) {
        if (!*ref || (*ref)->ready.load() != 0) {
            continue;
        }
        int32_t idle = Block::Idle;
        if (!(*ref)->state.compare_exchange_strong(idle, Block::Decoding)) {
            continue;
        }
        if ((*ref)->source && (*ref)->ready.load() == 0) {
            decode(*ref->get());
        }
        (*ref)->state.store(Block::Idle);
    }
    m_behindBlock = std::move(behind);
    m_aheadBlock = std::move(ahead);
}

template<int N> void AudioStreamingBuffer<N>::streamingPass()
{
    for (auto& candidate : m_pool) {
        BlockRef pinned(candidate.get());
        int32_t requested = Block::Requested;
        if (pinned->firstFrame.load() >= 0 && pinned->state.compare_exchange_strong(requested, Block::Decoding)) {
            m_workList.push_back(std::move(pinned));
        }
    }
    std::sort(m_workList.begin(), m_workList.end(), &AudioStreamingBuffer::bufferLessThan);
    for (BlockRef& block : m_workList) {
        if (block->source && block->ready.load() == 0) {
            decode(*block.get());
        }
        block->state.store(Block::Idle);
    }
    m_workList.clear();
}
