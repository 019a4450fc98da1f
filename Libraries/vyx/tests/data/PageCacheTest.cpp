#include "vyx/PageCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using vyxUtils::IPageFiller;
using vyxUtils::PageCache;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

void expectPageHoldsKey(const PageCache::PagePtr& page, const PageCache::Key& key)
{
    ASSERT_TRUE(page);
    EXPECT_EQ(PageCache::getPageKey(page), key);
    std::uint64_t stored[2];
    std::memcpy(stored, PageCache::getPageContent(page), sizeof stored);
    EXPECT_EQ(stored[0], key.first);
    EXPECT_EQ(stored[1], key.second);
}

// Writes the key into the first bytes of the page and reports the configured result.
class KeyFiller : public IPageFiller
{
public:
    explicit KeyFiller(PageCache::PageRequestResult outcome = 1)
        : m_outcome(outcome)
    { }

    void fillPage(PageCache::TPage* page, PageCache::PageRequestResult& result) override
    {
        ++calls;
        const PageCache::Key key = PageCache::getPageKey(page);
        unsigned char* content = PageCache::getPageContent(page);
        std::memset(content, 0xEE, PageCache::kPageSize);
        std::memcpy(content, &key.first, 8);
        std::memcpy(content + 8, &key.second, 8);
        result = m_outcome;
    }

    std::atomic<int> calls { 0 };

private:
    PageCache::PageRequestResult m_outcome;
};

// Blocks inside the fill until released, so that other requests arrive while it runs.
class BlockingFiller : public KeyFiller
{
public:
    using KeyFiller::KeyFiller;

    void fillPage(PageCache::TPage* page, PageCache::PageRequestResult& result) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_started = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        }
        KeyFiller::fillPage(page, result);
    }

    bool waitUntilStarted()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_started; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_released = false;
};

// A request that must be answered without a fill of its own.
class ForbiddenFiller : public IPageFiller
{
public:
    void fillPage(PageCache::TPage*, PageCache::PageRequestResult& result) override
    {
        ADD_FAILURE() << "a waiting request filled the page itself";
        result = 0;
    }
};

pid_t currentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

// True once the thread sleeps in the kernel: a request for a key being filled sleeps on the
// cache's condition variable while the fill's own thread is parked in its filler.
bool waitUntilThreadSleeps(const std::atomic<pid_t>& threadId)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t tid = threadId.load();
        if (tid != 0) {
            std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

std::string statisticsLine(const std::string& statistics, const std::string& label)
{
    const auto at = statistics.find(label);
    if (at == std::string::npos)
        return {};
    const auto end = statistics.find('\n', at);
    return statistics.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

} // namespace

TEST(PageCacheTest, missFillsOnceThenHits)
{
    PageCache cache(16 * PageCache::kPageSize, 0);
    KeyFiller filler;
    PageCache::PageRequestResult result = -5;

    const PageCache::PagePtr first = cache.getPage({ 7, 3 }, filler, result);
    EXPECT_EQ(result, 1);
    expectPageHoldsKey(first, { 7, 3 });
    EXPECT_EQ(PageCache::getRefCount(first.get()), 1);

    result = -5;
    const PageCache::PagePtr second = cache.getPage({ 7, 3 }, filler, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(PageCache::getRefCount(first.get()), 2);
    EXPECT_EQ(filler.calls, 1);
    EXPECT_EQ(cache.findInCache({ 7, 3 }).get(), first.get());
    EXPECT_FALSE(cache.findInCache({ 7, 4 }));

    EXPECT_EQ(cache.getStatistics(),
        "Max Size/Pages:0mb / 16\n"
        "Allocated:1\n"
        "Filled pages:1\n"
        "Cleared pages:0\n"
        "Used pages:1\n"
        "Page replace fallbacks:0\n"
        "Page fails:0\n"
        "Page hits:1\n"
        "Page misses:1\n"
        "Page wait for fill:0");
}

TEST(PageCacheTest, replacesAnUnheldPageOnceFull)
{
    PageCache cache(2 * PageCache::kPageSize, 0);
    KeyFiller filler;
    PageCache::PageRequestResult result = 0;
    for (std::uint64_t page = 0; page < 3; ++page) {
        expectPageHoldsKey(cache.getPage({ 1, page }, filler, result), { 1, page });
        EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(filler.calls, 3);
    const std::string statistics = cache.getStatistics();
    EXPECT_EQ(statisticsLine(statistics, "Allocated:"), "Allocated:2");
    EXPECT_EQ(statisticsLine(statistics, "Filled pages:"), "Filled pages:2");
    EXPECT_TRUE(cache.findInCache({ 1, 2 }));
    EXPECT_NE(bool(cache.findInCache({ 1, 0 })), bool(cache.findInCache({ 1, 1 })));
}

// The page to replace is drawn at random and the walk goes forward from it to the first page
// nobody holds, wrapping to the start. The test draws the same number as the cache, from the
// same seed, and holds pages around the drawn position.
TEST(PageCacheTest, replacementSkipsHeldPagesAndWraps)
{
    constexpr std::uint64_t kCapacity = 8;
    auto drawnPosition = [](int seed) {
        std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
        std::uniform_real_distribution<double> distribution(0.0, 1.0);
        return static_cast<std::uint64_t>(static_cast<double>(kCapacity) * distribution(generator));
    };
    int seed = 0;
    while (drawnPosition(seed) < 1 || drawnPosition(seed) > kCapacity - 3)
        ++seed;
    const std::uint64_t drawn = drawnPosition(seed);

    std::vector<std::uint64_t> fromDrawnToEnd;
    for (std::uint64_t page = drawn; page < kCapacity; ++page)
        fromDrawnToEnd.push_back(page);
    std::vector<std::uint64_t> allButOneBeforeDrawn = fromDrawnToEnd;
    for (std::uint64_t page = 0; page + 1 < drawn; ++page)
        allButOneBeforeDrawn.push_back(page);

    struct Case
    {
        const char* name;
        std::vector<std::uint64_t> held;
        std::uint64_t replaced;
    };
    const Case cases[] = {
        { "drawn page free", {}, drawn },
        { "skips held pages", { drawn, drawn + 1 }, drawn + 2 },
        { "wraps to the start", fromDrawnToEnd, 0 },
        { "wraps and skips held pages at the start", allButOneBeforeDrawn, drawn - 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageCache cache(kCapacity * PageCache::kPageSize, seed);
        KeyFiller filler;
        PageCache::PageRequestResult result = 0;
        std::vector<PageCache::PagePtr> holds;
        for (std::uint64_t page = 0; page < kCapacity; ++page) {
            PageCache::PagePtr filled = cache.getPage({ 1, page }, filler, result);
            if (std::find(c.held.begin(), c.held.end(), page) != c.held.end())
                holds.push_back(filled);
        }
        expectPageHoldsKey(cache.getPage({ 2, 0 }, filler, result), { 2, 0 });
        for (std::uint64_t page = 0; page < kCapacity; ++page)
            EXPECT_EQ(bool(cache.findInCache({ 1, page })), page != c.replaced) << page;
        EXPECT_EQ(statisticsLine(cache.getStatistics(), "Used pages:"), "Used pages:" + std::to_string(c.held.size()));
    }
}

TEST(PageCacheTest, failsWhenEveryPageIsHeld)
{
    PageCache cache(PageCache::kPageSize, 0);
    KeyFiller filler;
    PageCache::PageRequestResult result = 0;
    const PageCache::PagePtr held = cache.getPage({ 1, 0 }, filler, result);
    ASSERT_TRUE(held);

    result = 1;
    EXPECT_FALSE(cache.getPage({ 1, 1 }, filler, result));
    EXPECT_EQ(result, 0);
    const std::string statistics = cache.getStatistics();
    EXPECT_EQ(statisticsLine(statistics, "Page fails:"), "Page fails:1");
    EXPECT_EQ(statisticsLine(statistics, "Used pages:"), "Used pages:1");
    expectPageHoldsKey(held, { 1, 0 });
}

TEST(PageCacheTest, clearedKeyIsRefilledIntoTheClearedPage)
{
    PageCache cache(3 * PageCache::kPageSize, 0);
    KeyFiller filler;
    PageCache::PageRequestResult result = 0;
    PageCache::TPage* firstPage = cache.getPage({ 1, 0 }, filler, result).get();
    cache.getPage({ 1, 1 }, filler, result);
    cache.clearPage({ 1, 0 });
    EXPECT_FALSE(cache.findInCache({ 1, 0 }));
    EXPECT_EQ(statisticsLine(cache.getStatistics(), "Cleared pages:"), "Cleared pages:1");

    const PageCache::PagePtr third = cache.getPage({ 1, 2 }, filler, result);
    EXPECT_EQ(third.get(), firstPage);
    EXPECT_EQ(statisticsLine(cache.getStatistics(), "Allocated:"), "Allocated:2");

    expectPageHoldsKey(cache.getPage({ 1, 0 }, filler, result), { 1, 0 });
    EXPECT_EQ(filler.calls, 4);

    cache.clearPage(third);
    EXPECT_FALSE(cache.findInCache({ 1, 2 }));
}

TEST(PageCacheTest, concurrentRequestsForOneKeyShareOneFill)
{
    PageCache cache(8 * PageCache::kPageSize, 0);
    BlockingFiller filler;
    PageCache::PagePtr filledPage;
    PageCache::PageRequestResult fillerResult = 0;
    std::thread filling([&] { filledPage = cache.getPage({ 9, 9 }, filler, fillerResult); });
    ASSERT_TRUE(filler.waitUntilStarted());

    constexpr int kWaiters = 4;
    std::vector<std::thread> waiters;
    std::vector<PageCache::PagePtr> pages(kWaiters);
    std::vector<PageCache::PageRequestResult> results(kWaiters, 0);
    std::vector<std::atomic<pid_t>> threadIds(kWaiters);
    ForbiddenFiller forbidden;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            threadIds[i] = currentThreadId();
            pages[i] = cache.getPage({ 9, 9 }, forbidden, results[i]);
        });
    }
    for (int i = 0; i < kWaiters; ++i)
        ASSERT_TRUE(waitUntilThreadSleeps(threadIds[i]));

    filler.release();
    filling.join();
    for (auto& waiter : waiters)
        waiter.join();

    EXPECT_EQ(filler.calls, 1);
    EXPECT_EQ(fillerResult, 1);
    for (int i = 0; i < kWaiters; ++i) {
        EXPECT_EQ(results[i], 1);
        EXPECT_EQ(pages[i].get(), filledPage.get());
    }
    EXPECT_EQ(PageCache::getRefCount(filledPage.get()), kWaiters + 1);
    const std::string statistics = cache.getStatistics();
    EXPECT_EQ(statisticsLine(statistics, "Page hits:"), "Page hits:" + std::to_string(kWaiters));
    EXPECT_EQ(statisticsLine(statistics, "Page misses:"), "Page misses:1");
}

TEST(PageCacheTest, failedFillIsNeverServed)
{
    for (const PageCache::PageRequestResult failure : { 0, -1 }) {
        SCOPED_TRACE(failure);
        PageCache cache(4 * PageCache::kPageSize, 0);
        KeyFiller failing(failure);
        PageCache::PageRequestResult result = 1;
        EXPECT_FALSE(cache.getPage({ 2, 5 }, failing, result));
        EXPECT_EQ(result, failure);
        EXPECT_FALSE(cache.findInCache({ 2, 5 }));
        const std::string statistics = cache.getStatistics();
        EXPECT_EQ(statisticsLine(statistics, "Filled pages:"), "Filled pages:0");
        EXPECT_EQ(statisticsLine(statistics, "Cleared pages:"), "Cleared pages:1");

        // The next request fills again, into the page the failed fill gave back.
        KeyFiller working;
        const PageCache::PagePtr page = cache.getPage({ 2, 5 }, working, result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(working.calls, 1);
        expectPageHoldsKey(page, { 2, 5 });
        EXPECT_EQ(statisticsLine(cache.getStatistics(), "Allocated:"), "Allocated:1");
    }
}

TEST(PageCacheTest, waitersOfAFailedFillGetItsFailure)
{
    PageCache cache(4 * PageCache::kPageSize, 0);
    BlockingFiller filler(-1);
    PageCache::PageRequestResult fillerResult = 1;
    PageCache::PagePtr fillerPage;
    std::thread filling([&] { fillerPage = cache.getPage({ 3, 1 }, filler, fillerResult); });
    ASSERT_TRUE(filler.waitUntilStarted());

    std::atomic<pid_t> waiterId { 0 };
    PageCache::PageRequestResult waiterResult = 1;
    PageCache::PagePtr waiterPage;
    ForbiddenFiller forbidden;
    std::thread waiter([&] {
        waiterId = currentThreadId();
        waiterPage = cache.getPage({ 3, 1 }, forbidden, waiterResult);
    });
    ASSERT_TRUE(waitUntilThreadSleeps(waiterId));
    filler.release();
    filling.join();
    waiter.join();

    EXPECT_EQ(fillerResult, -1);
    EXPECT_FALSE(fillerPage);
    EXPECT_EQ(waiterResult, -1);
    EXPECT_FALSE(waiterPage);
    EXPECT_FALSE(cache.findInCache({ 3, 1 }));
}

TEST(PageCacheTest, heldPageIsNotReusedUntilReleased)
{
    PageCache cache(PageCache::kPageSize, 0);
    KeyFiller filler;
    PageCache::PageRequestResult result = 0;
    PageCache::PagePtr held = cache.getPage({ 4, 0 }, filler, result);
    ASSERT_TRUE(held);

    cache.clearPage({ 4, 0 });
    EXPECT_FALSE(cache.findInCache({ 4, 0 }));
    EXPECT_EQ(statisticsLine(cache.getStatistics(), "Cleared pages:"), "Cleared pages:1");

    // The only page is still read by its holder: a new key must not overwrite it.
    result = 1;
    EXPECT_FALSE(cache.getPage({ 4, 1 }, filler, result));
    EXPECT_EQ(result, 0);
    expectPageHoldsKey(held, { 4, 0 });

    PageCache::TPage* const page = held.get();
    held.reset();
    const PageCache::PagePtr reused = cache.getPage({ 4, 1 }, filler, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(reused.get(), page);
    expectPageHoldsKey(reused, { 4, 1 });
    EXPECT_EQ(statisticsLine(cache.getStatistics(), "Allocated:"), "Allocated:1");
}

TEST(PageCacheTest, statisticsReportSizeAndResetCounters)
{
    PageCache cache(500 * kMiB, 0);
    EXPECT_EQ(cache.getStatistics().substr(0, 29), "Max Size/Pages:500mb / 128000");

    KeyFiller filler;
    PageCache::PageRequestResult result = 0;
    cache.getPage({ 1, 1 }, filler, result);
    cache.getPage({ 1, 1 }, filler, result);
    std::string statistics = cache.getStatistics();
    EXPECT_EQ(statisticsLine(statistics, "Page hits:"), "Page hits:1");
    EXPECT_EQ(statisticsLine(statistics, "Page misses:"), "Page misses:1");

    cache.getPage({ 1, 1 }, filler, result);
    statistics = cache.getStatistics();
    EXPECT_EQ(statisticsLine(statistics, "Page hits:"), "Page hits:1");
    EXPECT_EQ(statisticsLine(statistics, "Page misses:"), "Page misses:0");
    EXPECT_EQ(statistics.back(), '0');
    EXPECT_EQ(PageCache::pageSize(), 4096u);
}

TEST(PageCacheTest, throwingFillerEndsItsFill)
{
    struct ThrowingFiller : IPageFiller
    {
        void fillPage(PageCache::TPage*, PageCache::PageRequestResult&) override
        {
            throw std::runtime_error("peer gone");
        }
    } throwing;
    PageCache cache(2 * PageCache::kPageSize, 0);
    PageCache::PageRequestResult result = 1;
    EXPECT_THROW(cache.getPage({ 5, 0 }, throwing, result), std::runtime_error);
    EXPECT_EQ(result, 0);

    // The key is not left marked as being filled: the next request fills it at once.
    KeyFiller filler;
    expectPageHoldsKey(cache.getPage({ 5, 0 }, filler, result), { 5, 0 });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(statisticsLine(cache.getStatistics(), "Allocated:"), "Allocated:1");
}

TEST(PageCacheTest, pageClearedWhileBeingFilledIsNotKept)
{
    PageCache cache(4 * PageCache::kPageSize, 0);
    BlockingFiller filler;
    PageCache::PageRequestResult result = 0;
    PageCache::PagePtr page;
    std::thread filling([&] { page = cache.getPage({ 6, 2 }, filler, result); });
    ASSERT_TRUE(filler.waitUntilStarted());
    cache.clearPage({ 6, 2 });
    filler.release();
    filling.join();

    // The requester still gets what it asked for, but later requests fetch the data again.
    EXPECT_EQ(result, 1);
    expectPageHoldsKey(page, { 6, 2 });
    EXPECT_FALSE(cache.findInCache({ 6, 2 }));
    KeyFiller again;
    const PageCache::PagePtr refetched = cache.getPage({ 6, 2 }, again, result);
    EXPECT_EQ(again.calls, 1);
    EXPECT_NE(refetched.get(), page.get());

    // Once its holder lets go, the page is reused like any cleared page.
    PageCache::TPage* const released = page.get();
    page.reset();
    EXPECT_EQ(cache.getPage({ 6, 3 }, again, result).get(), released);
}

// Holds taken through hits and lookups keep a page from being replaced, and a page whose last
// holder lets go, on any thread, can be replaced again: whatever the random draw.
TEST(PageCacheTest, heldPagesAreSkippedAndReleasedOnesReturn)
{
    for (int seed = 0; seed < 16; ++seed) {
        SCOPED_TRACE(seed);
        PageCache cache(4 * PageCache::kPageSize, seed);
        KeyFiller filler;
        PageCache::PageRequestResult result = 0;
        for (std::uint64_t page = 0; page < 4; ++page)
            cache.getPage({ 1, page }, filler, result);

        std::vector<PageCache::PagePtr> holds { cache.getPage({ 1, 0 }, filler, result), cache.findInCache({ 1, 1 }),
            cache.getPage({ 1, 2 }, filler, result) };
        expectPageHoldsKey(cache.getPage({ 2, 0 }, filler, result), { 2, 0 });
        EXPECT_FALSE(cache.findInCache({ 1, 3 }));
        for (const PageCache::PagePtr& held : holds)
            EXPECT_EQ(cache.findInCache(PageCache::getPageKey(held)).get(), held.get());

        // All four held: nothing to replace.
        holds.push_back(cache.getPage({ 2, 0 }, filler, result));
        EXPECT_FALSE(cache.getPage({ 2, 1 }, filler, result));
        EXPECT_EQ(result, 0);

        // Let go of on another thread, the page is replaced at the next miss; the others stay.
        std::thread([&] { holds[1].reset(); }).join();
        expectPageHoldsKey(cache.getPage({ 2, 1 }, filler, result), { 2, 1 });
        EXPECT_FALSE(cache.findInCache({ 1, 1 }));
        for (const PageCache::PagePtr& held : holds) {
            if (held)
                expectPageHoldsKey(cache.findInCache(PageCache::getPageKey(held)), PageCache::getPageKey(held));
        }
    }
}

// Threads take and let go of pages of more keys than the cache has pages: a page is never
// refilled while someone holds it, and every page is reusable once all have let go.
TEST(PageCacheTest, heldPagesSurviveConcurrentMisses)
{
    constexpr std::uint64_t kCapacity = 16;
    constexpr int kThreads = 4;
    PageCache cache(kCapacity * PageCache::kPageSize, 0);
    std::atomic<int> faults { 0 };
    // Checks the key as well as the content: a refill would change both together.
    auto holds = [](const PageCache::PagePtr& page, const PageCache::Key& key) {
        std::uint64_t stored[2];
        std::memcpy(stored, PageCache::getPageContent(page), sizeof stored);
        return PageCache::getPageKey(page) == key && stored[0] == key.first && stored[1] == key.second;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            KeyFiller filler;
            std::mt19937 keys(static_cast<std::mt19937::result_type>(t));
            // Two held per thread plus one being filled stays below the capacity: no request fails.
            std::pair<PageCache::PagePtr, PageCache::Key> held[2];
            for (int i = 0; i < 3000; ++i) {
                const PageCache::Key key { 1, keys() % 64 };
                PageCache::PageRequestResult result = 0;
                PageCache::PagePtr page = cache.getPage(key, filler, result);
                if (result != 1 || !page || !holds(page, key))
                    ++faults;
                auto& slot = held[i % 2];
                if (slot.first && !holds(slot.first, slot.second))
                    ++faults;
                slot = { std::move(page), key };
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(statisticsLine(cache.getStatistics(), "Used pages:"), "Used pages:0");

    KeyFiller filler;
    std::vector<PageCache::PagePtr> all;
    for (std::uint64_t page = 0; page < kCapacity; ++page) {
        PageCache::PageRequestResult result = 0;
        all.push_back(cache.getPage({ 3, page }, filler, result));
        expectPageHoldsKey(all.back(), { 3, page });
    }
}
