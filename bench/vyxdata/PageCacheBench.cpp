#include "vyx/PageCache.h"

#include <benchmark/benchmark.h>

#include <cstring>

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
