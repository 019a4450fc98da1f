#include "StateMap/State.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define STATE_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define STATE_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define STATE_POISON(address, size) ((void)(address), (void)(size))
#define STATE_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

using Block = State::Block;
static_assert(sizeof(Block) == 16, "the bytes follow the header at a 16-byte boundary");

// A lock-free stack of equal blocks. Blocks are carved from slabs that are never given back, so
// a block address stays valid for the life of the process and a thread that lost a race may still
// read a block's link: the tag beside the head index makes its compare-and-swap fail. A block
// is named by its place (index + 1, 0 meaning none) so that head and tag fit in one word.
class BlockPool
{
public:
    static constexpr uint32_t kBlocksPerSlab = 256;
    static constexpr uint32_t kMaxSlabs = 2048;
    static constexpr uint32_t kHeap = 0xFFFFFFFFu;

    void setUp(uint32_t pool, uint32_t blockSize)
    {
        m_pool = pool;
        m_blockSize = blockSize;
    }
    uint32_t payloadCapacity() const { return m_blockSize - static_cast<uint32_t>(sizeof(Block)); }

    // Null when the pool has reached its limit (the caller then allocates on its own). Any
    // thread; allocates only when every block is in use.
    Block* take()
    {
        for (;;) {
            uint64_t head = m_head.load(std::memory_order_acquire);
            const auto place = static_cast<uint32_t>(head);
            if (place == 0) {
                if (!grow()) {
                    return nullptr;
                }
                continue;
            }
            Block* block = blockAt(place - 1);
            const uint32_t next = block->next.load(std::memory_order_relaxed);
            const uint64_t replacement = ((head >> 32) + 1) << 32 | next;
            if (m_head.compare_exchange_weak(head, replacement, std::memory_order_acq_rel)) {
                STATE_UNPOISON(block->bytes(), payloadCapacity());
                return block;
            }
        }
    }

    void give(Block* block)
    {
        STATE_POISON(block->bytes(), payloadCapacity());
        push(block, block);
    }

private:
    Block* blockAt(uint32_t index) const
    {
        char* slab = m_slabs[index / kBlocksPerSlab].load(std::memory_order_acquire);
        return reinterpret_cast<Block*>(slab + static_cast<size_t>(index % kBlocksPerSlab) * m_blockSize);
    }

    // Pushes the chain first..last (already linked) in one step.
    void push(Block* first, Block* last)
    {
        uint64_t head = m_head.load(std::memory_order_relaxed);
        for (;;) {
            last->next.store(static_cast<uint32_t>(head), std::memory_order_relaxed);
            const uint64_t replacement = ((head >> 32) + 1) << 32 | (first->index + 1);
            if (m_head.compare_exchange_weak(head, replacement, std::memory_order_acq_rel)) {
                return;
            }
        }
    }

    bool grow()
    {
        const uint32_t slab = m_slabCount.fetch_add(1);
        if (slab >= kMaxSlabs) {
            m_slabCount.store(kMaxSlabs);
            return false;
        }
        auto* memory = static_cast<char*>(std::aligned_alloc(16, static_cast<size_t>(kBlocksPerSlab) * m_blockSize));
        if (!memory) {
            throw std::bad_alloc();
        }
        Block* previous = nullptr;
        Block* first = nullptr;
        for (uint32_t i = 0; i < kBlocksPerSlab; ++i) {
            auto* block = new (memory + static_cast<size_t>(i) * m_blockSize) Block;
            block->references.store(0, std::memory_order_relaxed);
            block->index = slab * kBlocksPerSlab + i;
            block->pool = m_pool;
            block->next.store(0, std::memory_order_relaxed);
            STATE_POISON(block->bytes(), payloadCapacity());
            if (previous) {
                previous->next.store(block->index + 1, std::memory_order_relaxed);
            } else {
                first = block;
            }
            previous = block;
        }
        m_slabs[slab].store(memory, std::memory_order_release);
        push(first, previous);
        return true;
    }

    std::atomic<uint64_t> m_head { 0 };
    std::atomic<uint32_t> m_slabCount { 0 };
    uint32_t m_pool = 0;
    uint32_t m_blockSize = 0;
    std::atomic<char*> m_slabs[kMaxSlabs] {};
};

// Block sizes with their header: modifies and the meter, integer and delta values fit the
// first; the continuous values the second; the two-state family the third.
constexpr uint32_t kBlockSizes[] = { 64, 128, 256 };
constexpr int kPoolCount = static_cast<int>(sizeof kBlockSizes / sizeof kBlockSizes[0]);

// Never destroyed: a State may be released by a static destructor after this file's would run.
BlockPool* pools()
{
    static BlockPool* const all = [] {
        auto* made = new BlockPool[kPoolCount];
        for (int i = 0; i < kPoolCount; ++i) {
            made[i].setUp(static_cast<uint32_t>(i), kBlockSizes[i]);
        }
        return made;
    }();
    return all;
}

// A few free blocks of each size kept by the thread that released them, taken back without any
// locked instruction: a change made on the audio thread releases as many blocks as it takes.
// What a thread keeps goes back to the pools when it ends.
class ThreadCache
{
public:
    ~ThreadCache()
    {
        // A State released after this (by a static destructor on the main thread) goes
        // straight to its pool.
        m_closed = true;
        for (int pool = 0; pool < kPoolCount; ++pool) {
            while (m_counts[pool] > 0) {
                pools()[pool].give(m_blocks[pool][--m_counts[pool]]);
            }
        }
    }

    Block* take(int pool)
    {
        if (m_closed || m_counts[pool] == 0) {
            return pools()[pool].take();
        }
        Block* block = m_blocks[pool][--m_counts[pool]];
        STATE_UNPOISON(block->bytes(), pools()[pool].payloadCapacity());
        return block;
    }

    void give(Block* block)
    {
        const auto pool = static_cast<int>(block->pool);
        if (m_closed || m_counts[pool] == kCapacity) {
            pools()[pool].give(block);
            return;
        }
        STATE_POISON(block->bytes(), pools()[pool].payloadCapacity());
        m_blocks[pool][m_counts[pool]++] = block;
    }

private:
    static constexpr int kCapacity = 16;
    Block* m_blocks[kPoolCount][kCapacity] {};
    int m_counts[kPoolCount] {};
    bool m_closed = false;
};

thread_local ThreadCache t_cache;

Block* allocateZeroed(int32_t size)
{
    if (size <= 0) {
        return nullptr;
    }
    Block* block = nullptr;
    for (int i = 0; i < kPoolCount && !block; ++i) {
        if (static_cast<uint32_t>(size) <= pools()[i].payloadCapacity()) {
            block = t_cache.take(i);
        }
    }
    if (!block) {
        void* memory = ::operator new(sizeof(Block) + static_cast<size_t>(size));
        block = new (memory) Block;
        block->pool = BlockPool::kHeap;
        block->index = 0;
        block->next.store(0, std::memory_order_relaxed);
    }
    block->references.store(1, std::memory_order_relaxed);
    std::memset(block->bytes(), 0, static_cast<size_t>(size));
    return block;
}

void recycle(Block* block)
{
    if (block->pool == BlockPool::kHeap) {
        block->~Block();
        ::operator delete(block);
        return;
    }
    t_cache.give(block);
}

} // namespace

int State::largestPooledSize()
{
    return static_cast<int>(pools()[kPoolCount - 1].payloadCapacity());
}

State::State(int32_t type, int32_t size, char** data)
    : m_type(type)
    , m_size(size > 0 ? size : 0)
    , m_block(allocateZeroed(size))
{
    if (data) {
        *data = m_block ? m_block->bytes() : nullptr;
    }
}

State::State(const State& other) noexcept
    : m_type(other.m_type)
    , m_size(other.m_size)
    , m_block(other.m_block)
{
    if (m_block) {
        m_block->references.fetch_add(1, std::memory_order_relaxed);
    }
}

State::State(State&& other) noexcept
    : m_type(other.m_type)
    , m_size(other.m_size)
    , m_block(other.m_block)
{
    other.m_type = -1;
    other.m_size = 0;
    other.m_block = nullptr;
}

State& State::operator=(const State& other) noexcept
{
    if (this != &other) {
        State copy(other);
        *this = std::move(copy);
    }
    return *this;
}

State& State::operator=(State&& other) noexcept
{
    if (this != &other) {
        release();
        m_type = other.m_type;
        m_size = other.m_size;
        m_block = other.m_block;
        other.m_type = -1;
        other.m_size = 0;
        other.m_block = nullptr;
    }
    return *this;
}

State::~State()
{
    release();
}

void State::release() noexcept
{
    // A block this copy alone holds cannot gain a copy on another thread (copies are made from
    // copies), so the last holder skips the locked decrement.
    if (m_block
        && (m_block->references.load(std::memory_order_acquire) == 1
            || m_block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)) {
        recycle(m_block);
    }
    m_block = nullptr;
}

State State::clone(const State& source, char** data)
{
    char* bytes = nullptr;
    State copy(source.m_type, source.m_size, &bytes);
    if (bytes && source.m_block) {
        std::memcpy(bytes, source.m_block->bytes(), static_cast<size_t>(source.m_size));
    }
    if (data) {
        *data = bytes;
    }
    return copy;
}

bool State::equals(const State& other) const
{
    if (m_type != other.m_type || m_size != other.m_size) {
        return false;
    }
    if (m_size == 0 || m_block == other.m_block) {
        return true;
    }
    if (!m_block || !other.m_block) {
        return false;
    }
    return std::memcmp(m_block->bytes(), other.m_block->bytes(), static_cast<size_t>(m_size)) == 0;
}

int32_t State::readInt32(int offset) const
{
    return static_cast<int32_t>(readUInt32(offset));
}

uint32_t State::readUInt32(int offset) const
{
    if (!hasBytes(offset, 4)) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_block->bytes()) + offset;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

float State::readFloat(int offset) const
{
    const uint32_t bits = readUInt32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double State::readDouble(int offset) const
{
    if (!hasBytes(offset, 8)) {
        return 0.0;
    }
    const uint64_t bits
        = static_cast<uint64_t>(readUInt32(offset)) | (static_cast<uint64_t>(readUInt32(offset + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint8_t State::readByte(int offset) const
{
    if (!hasBytes(offset, 1)) {
        return 0;
    }
    return static_cast<uint8_t>(m_block->bytes()[offset]);
}

namespace statebytes {

void putUInt32(char* data, int offset, uint32_t value)
{
    auto* p = reinterpret_cast<unsigned char*>(data) + offset;
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

void putInt32(char* data, int offset, int32_t value)
{
    putUInt32(data, offset, static_cast<uint32_t>(value));
}

void putInt16(char* data, int offset, int16_t value)
{
    auto* p = reinterpret_cast<unsigned char*>(data) + offset;
    const auto bits = static_cast<uint16_t>(value);
    p[0] = static_cast<unsigned char>(bits);
    p[1] = static_cast<unsigned char>(bits >> 8);
}

void putFloat(char* data, int offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putUInt32(data, offset, bits);
}

void putDouble(char* data, int offset, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putUInt32(data, offset, static_cast<uint32_t>(bits));
    putUInt32(data, offset + 4, static_cast<uint32_t>(bits >> 32));
}

int32_t getInt32(const char* data, int offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data) + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void putFixedText(char* data, int offset, int width, const char* text)
{
    std::memset(data + offset, 0, static_cast<size_t>(width));
    if (!text) {
        return;
    }
    size_t length = std::strlen(text);
    const auto limit = static_cast<size_t>(width - 1);
    if (length > limit) {
        // Cut on a character boundary so the field never ends in half a UTF-8 sequence.
        length = limit;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(data + offset, text, length);
}

} // namespace statebytes
