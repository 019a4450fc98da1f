#include "vyx/PageCache.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

class ZeroFiller : public vyxUtils::IPageFiller
{
public:
    void fillPage(vyxUtils::PageCache::TPage* page, vyxUtils::PageCache::PageRequestResult& result) override
    {
        std::memset(vyxUtils::PageCache::getPageContent(page), 0, vyxUtils::PageCache::kPageSize);
        result = 1;
    }
};

constexpr std::uint64_t kPages = 1024;

vyxUtils::PageCache& warmCache()
{
    static vyxUtils::PageCache cache(kPages * vyxUtils::PageCache::kPageSize, 0);
    static const bool filled = [] {
        ZeroFiller filler;
        vyxUtils::PageCache::PageRequestResult result = 0;
        for (std::uint64_t page = 0; page < kPages; ++page)
            cache.getPage({ 1, page }, filler, result);
        return true;
    }();
    (void)filled;
    return cache;
}

} // namespace

// Requests for pages the cache already holds, from one or several threads.
static void BM_PageCacheHit(benchmark::State& state)
{
    vyxUtils::PageCache& cache = warmCache();
    ZeroFiller filler;
    vyxUtils::PageCache::PageRequestResult result = 0;
    std::uint64_t page = std::uint64_t(state.thread_index()) * 97;
    for (auto _ : state) {
        auto held = cache.getPage({ 1, page % kPages }, filler, result);
        benchmark::DoNotOptimize(held.get());
        ++page;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageCacheHit)->Threads(1)->Threads(4);

namespace {

// Fills nothing: the miss benchmark measures the cache's own work, not the copy of a page.
class NoCopyFiller : public vyxUtils::IPageFiller
{
public:
    void fillPage(vyxUtils::PageCache::TPage*, vyxUtils::PageCache::PageRequestResult& result) override { result = 1; }
};

} // namespace

// A request for a page the cache does not hold, in a full cache of range(0) pages of which the
// first range(1) percent are held by a reader: every miss replaces a page chosen at random
// among the others. Flat across sizes and shares held means a miss costs the same at the
// default size (128,000 pages) as in a small cache, however many pages readers hold.
static void BM_PageCacheMiss(benchmark::State& state)
{
    const auto pages = static_cast<std::uint64_t>(state.range(0));
    const auto heldPages = pages * static_cast<std::uint64_t>(state.range(1)) / 100;
    vyxUtils::PageCache cache(pages * vyxUtils::PageCache::kPageSize, 0);
    NoCopyFiller filler;
    vyxUtils::PageCache::PageRequestResult result = 0;
    std::vector<vyxUtils::PageCache::PagePtr> held;
    std::uint64_t key = 0;
    for (; key < pages; ++key) {
        auto page = cache.getPage({ 1, key }, filler, result);
        if (key < heldPages)
            held.push_back(std::move(page));
    }
    for (auto _ : state) {
        auto page = cache.getPage({ 1, key++ }, filler, result);
        benchmark::DoNotOptimize(page.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageCacheMiss)->ArgsProduct({ { 1024, 32 * 1024, 128 * 1024 }, { 0, 50, 90 } });
