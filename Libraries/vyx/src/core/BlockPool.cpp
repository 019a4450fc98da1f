#include "vyx/BlockPool.h"

#include <array>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A block waiting in the pool is poisoned, so a use after free is still reported.
#define VYX_POOL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define VYX_POOL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define VYX_POOL_POISON(block, size) ((void)(block), (void)(size))
#define VYX_POOL_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace vyx::blockpool {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kMaxPooledSize / kGranule;
constexpr int kMagazineSize = 64;
// New blocks are cut from chunks of this size, one chunk at a time per thread.
constexpr std::size_t kChunkSize = 2 * 1024 * 1024;

struct Magazine
{
    int count = 0;
    Magazine* next = nullptr;
    void* blocks[kMagazineSize];
};

// Magazines shared between threads, per size class. Taken and given whole, once per 64 blocks.
struct Depot
{
    std::mutex mutex;
    Magazine* full = nullptr;
    int fullCount = 0;
    Magazine* empty = nullptr;
};

std::array<Depot, kClasses> g_depots;

// Every chunk ever made: pooled blocks are never given back to the general allocator, the pool
// keeps its largest size.
std::mutex g_chunksMutex;
std::vector<void*> g_chunks;

std::size_t classOf(std::size_t size)
{
    return size == 0 ? 0 : (size - 1) / kGranule;
}

std::size_t classSize(std::size_t sizeClass)
{
    return (sizeClass + 1) * kGranule;
}

Magazine* takeEmpty(Depot& depot)
{
    if (Magazine* empty = depot.empty) {
        depot.empty = empty->next;
        empty->next = nullptr;
        return empty;
    }
    return new Magazine;
}

void giveEmpty(Depot& depot, Magazine* magazine)
{
    magazine->count = 0;
    magazine->next = depot.empty;
    depot.empty = magazine;
}

// The pages of a chunk are mapped in one call rather than faulted in one by one as blocks are
// cut: cutting runs on the threads that make objects.
void* newChunk()
{
    void* chunk
        = ::mmap(nullptr, kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (chunk == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return chunk;
}

// A thread's two magazines per class: blocks are taken from and given to `loaded`; `previous`
// is the one used before, so a thread that alternates between taking and giving at a magazine's
// edge does not go to the depot every time.
struct ThreadCache
{
    std::array<Magazine*, kClasses> loaded {};
    std::array<Magazine*, kClasses> previous {};
    // The rest of the thread's current chunk.
    char* chunkNext = nullptr;
    char* chunkEnd = nullptr;

    void* cut(std::size_t size)
    {
        if (static_cast<std::size_t>(chunkEnd - chunkNext) < size) {
            chunkNext = static_cast<char*>(newChunk());
            chunkEnd = chunkNext + kChunkSize;
            std::lock_guard<std::mutex> lock(g_chunksMutex);
            g_chunks.push_back(chunkNext);
        }
        void* block = chunkNext;
        chunkNext += size;
        return block;
    }

    ~ThreadCache()
    {
        for (std::size_t c = 0; c < kClasses; ++c) {
            Depot& depot = g_depots[c];
            std::lock_guard<std::mutex> lock(depot.mutex);
            for (Magazine* magazine : { loaded[c], previous[c] }) {
                if (!magazine) {
                    continue;
                }
                if (magazine->count > 0) {
                    magazine->next = depot.full;
                    depot.full = magazine;
                    ++depot.fullCount;
                } else {
                    giveEmpty(depot, magazine);
                }
            }
            loaded[c] = nullptr;
            previous[c] = nullptr;
        }
    }
};

thread_local ThreadCache t_cache;

// How many blocks ahead of the one handed out are fetched into the processor cache.
constexpr int kPrefetchAhead = 4;

void* pop(Magazine* magazine)
{
    void* block = magazine->blocks[--magazine->count];
    if (magazine->count >= kPrefetchAhead) {
        // A block this thread will get soon, last written by the thread that freed it: fetched
        // while the caller works on this one and the next few.
        __builtin_prefetch(magazine->blocks[magazine->count - kPrefetchAhead], 1);
    }
    return block;
}

// A freshly loaded magazine: its first blocks are fetched before they are asked for.
void prefetchTop(const Magazine* magazine)
{
    for (int i = 1; i <= kPrefetchAhead && i <= magazine->count; ++i) {
        __builtin_prefetch(magazine->blocks[magazine->count - i], 1);
    }
}

} // namespace

void* allocate(std::size_t size)
{
    if (size > kMaxPooledSize) {
        return ::operator new(size);
    }
    const std::size_t c = classOf(size);
    ThreadCache& cache = t_cache;
    Magazine*& loaded = cache.loaded[c];
    Magazine*& previous = cache.previous[c];
    void* block = nullptr;
    if (loaded && loaded->count > 0) {
        block = pop(loaded);
    } else if (previous && previous->count > 0) {
        std::swap(loaded, previous);
        block = pop(loaded);
    } else {
        Depot& depot = g_depots[c];
        std::unique_lock<std::mutex> lock(depot.mutex);
        if (Magazine* full = depot.full) {
            depot.full = full->next;
            --depot.fullCount;
            full->next = nullptr;
            if (previous) {
                giveEmpty(depot, previous);
            }
            lock.unlock();
            previous = loaded;
            loaded = full;
            prefetchTop(loaded);
            block = pop(loaded);
        } else {
            lock.unlock();
            // Blocks the making thread cuts itself: consecutive, so new objects share pages and
            // cache lines instead of each costing the general allocator's slow path.
            return cache.cut(classSize(c));
        }
    }
    VYX_POOL_UNPOISON(block, classSize(c));
    return block;
}

void release(void* block, std::size_t size) noexcept
{
    if (!block) {
        return;
    }
    if (size > kMaxPooledSize) {
        ::operator delete(block);
        return;
    }
    const std::size_t c = classOf(size);
    VYX_POOL_POISON(block, classSize(c));
    ThreadCache& cache = t_cache;
    Magazine*& loaded = cache.loaded[c];
    Magazine*& previous = cache.previous[c];
    if (loaded && loaded->count < kMagazineSize) {
        loaded->blocks[loaded->count++] = block;
        return;
    }
    if (previous && previous->count < kMagazineSize) {
        std::swap(loaded, previous);
        loaded->blocks[loaded->count++] = block;
        return;
    }
    Depot& depot = g_depots[c];
    std::lock_guard<std::mutex> lock(depot.mutex);
    if (previous) {
        // `previous` is full here: it goes to the threads that allocate.
        previous->next = depot.full;
        depot.full = previous;
        ++depot.fullCount;
    }
    previous = loaded;
    loaded = takeEmpty(depot);
    loaded->blocks[loaded->count++] = block;
}

} // namespace vyx::blockpool
