#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace vyxUtils {

class IPageFiller;

// A bounded cache of 4096-byte pages of file data keyed by two 64-bit numbers. Any thread may
// use it; fills run outside the cache's lock on the requesting thread, and concurrent requests
// for a key being filled wait for that one fill.
class PageCache
{
public:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    // 1: the page holds the key's data; 0: failure; -1: the data's source is unavailable.
    using PageRequestResult = std::int32_t;

    static constexpr std::uint32_t kPageSize = 4096;
    static constexpr std::chrono::milliseconds kPageFillRunoutTime { 1000 };

    struct TPage
    {
        // Outside holders only; the cache's own lists hold no count. Two flag bits share the
        // word: kFilledBit says whether the page is among the filled pages, so that the cache
        // counts its held filled pages as holders come and go instead of walking the pages;
        // kReleasedBit says the page waits in the cache's list of pages let go by their last
        // holder, so that it is listed once however often it is taken and let go.
        std::atomic<std::int32_t> refCount { 0 };

    private:
        friend class PageCache;

        // Where the page is; changed under the cache's lock only.
        enum class Place : std::uint8_t
        {
            Filling, // new, or taken for a fill
            Filled, // in the filled pages at `slot`
            Cleared, // in the cleared pages, ready to be filled again
            Retired, // thrown away while held: cleared once its last holder lets go
        };
        Place place = Place::Filling;
        // Position in the cache's filled order while filled.
        std::uint32_t slot = 0;
        // Next page in the list of released pages.
        TPage* nextReleased = nullptr;

    public:
        // The key and the cache's bookkeeping share the count's cache line: a miss in a large
        // cache touches pages at random, one line each.
        Key key { 0, 0 };
        PageCache* owner = nullptr;
        unsigned char content[kPageSize] = {};

        static constexpr std::int32_t kFilledBit = 1 << 30;
        static constexpr std::int32_t kReleasedBit = 1 << 29;
        static constexpr std::int32_t kCountMask = kReleasedBit - 1;

        friend void intrusive_ptr_add_ref(TPage* page) noexcept { page->addHolder(); }
        friend void intrusive_ptr_release(TPage* page) noexcept { page->releaseHolder(); }

    private:
        void addHolder() noexcept
        {
            const std::int32_t before = refCount.fetch_add(1, std::memory_order_relaxed);
            if ((before & kCountMask) == 0 && (before & kFilledBit) != 0)
                owner->m_usedPages.fetch_add(1, std::memory_order_relaxed);
        }
        void releaseHolder() noexcept
        {
            const std::int32_t before = refCount.fetch_sub(1, std::memory_order_acq_rel);
            if ((before & kCountMask) != 1)
                return;
            if ((before & kFilledBit) != 0)
                owner->m_usedPages.fetch_sub(1, std::memory_order_relaxed);
            // Any thread, without the cache's lock: the cache moves the page back among the
            // pages it may replace or reuse at its next miss. Already listed: nothing to do.
            if ((before & kReleasedBit) == 0
                && (refCount.fetch_or(kReleasedBit, std::memory_order_acq_rel) & kReleasedBit) == 0)
                owner->listReleased(this);
        }
    };
    using PagePtr = boost::intrusive_ptr<TPage>;

    PageCache(std::uint64_t sizeInBytes, int seed);
    ~PageCache();
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    static std::uint32_t pageSize() { return kPageSize; }

    static const Key& getPageKey(const TPage* page) { return page->key; }
    static const Key& getPageKey(const PagePtr& page) { return page->key; }
    static unsigned char* getPageContent(TPage* page) { return page->content; }
    static unsigned char* getPageContent(const PagePtr& page) { return page->content; }
    static std::int32_t getRefCount(const TPage* page)
    {
        return page->refCount.load(std::memory_order_acquire) & TPage::kCountMask;
    }

    // Any thread. Returns the page of the key, filling it through the filler when the cache does
    // not hold it. Empty with a result other than 1 when no page could be had or the fill failed;
    // a page whose fill failed is never kept for later requests.
    PagePtr getPage(const Key& key, IPageFiller& filler, PageRequestResult& result);

    // Any thread. The filled page of the key, without filling.
    PagePtr findInCache(const Key& key);

    // Any thread. Throws the key's page away; a page still held by someone is reused only after
    // its last holder has let go of it.
    void clearPage(const Key& key);
    void clearPage(const PagePtr& page);

    // Any thread. The statistics report; resets the fails, misses, wait-for-fill and hits counters.
    // Costs the same whatever the number of pages.
    std::string getStatistics();

private:
    // The steps of finding a page to fill; the caller holds the lock.
    PagePtr getNewPage();
    PagePtr getPageToReplace();
    PagePtr getPageToFill();

    struct KeyHash
    {
        std::size_t operator()(const Key& key) const noexcept;
    };
    // One running fill; waiters keep it to learn how the fill they waited for ended.
    struct Fill
    {
        bool done = false;
        PageRequestResult result = 0;
        // The key was thrown away while the fill ran: the data may predate the change.
        bool cleared = false;
    };

    // The filled pages, the caller holds the lock. A page is found by key through m_filledPages
    // and by position through m_filledOrder, whose first m_unheldCount entries are the pages
    // nobody held when last looked at: the replacement walks them first, so a pick costs the
    // same at any size and however many pages are held.
    TPage* findFilled(const Key& key) const;
    bool addFilled(const Key& key, TPage* page);
    TPage* removeFilled(TPage* page);
    void swapSlots(std::uint32_t a, std::uint32_t b);
    void markHeld(TPage* page);
    void markUnheld(TPage* page);
    // Pages thrown away or taken for a fill go through here, the caller holds the lock.
    void retirePage(TPage* page);

    // Any thread, lock-free: the page's last holder has let go of it.
    void listReleased(TPage* page) noexcept;
    // The caller holds the lock: the released pages become candidates for replacement or reuse.
    void takeReleasedPages();

    const std::uint32_t m_capacity;
    std::deque<TPage> m_pages;
    std::unordered_map<Key, TPage*, KeyHash> m_filledPages;
    // The filled pages in the order the replacement walks: those nobody holds, then the held
    // ones; each part in insertion order, a removed page's place taken by the last one.
    std::vector<TPage*> m_filledOrder;
    std::uint32_t m_unheldCount = 0;
    std::deque<TPage*> m_clearedPages;
    // Pages thrown away while someone still held them; they join the cleared pages once free.
    std::uint32_t m_retiredCount = 0;
    std::map<Key, std::shared_ptr<Fill>> m_keysBeingFilled;
    std::condition_variable m_fillDone;
    std::mt19937 m_generator;
    std::uniform_real_distribution<double> m_distribution { 0.0, 1.0 };
    std::mutex m_mutex;
    std::int32_t m_fails = 0;
    std::int32_t m_misses = 0;
    std::int32_t m_waitForFill = 0;
    std::int32_t m_hits = 0;
    std::int32_t m_replaceFallbacks = 0;
    // Filled pages with at least one holder.
    std::atomic<std::int32_t> m_usedPages { 0 };
    // Pages let go by their last holder since the last miss, linked through nextReleased.
    std::atomic<TPage*> m_released { nullptr };
};

class IPageFiller
{
public:
    // Requesting thread, without the cache's lock. Writes the data of the page's key into its
    // content and sets the result to 1 when the content is valid. Must not ask the cache for the
    // same key.
    virtual void fillPage(PageCache::TPage* page, PageCache::PageRequestResult& result) = 0;

protected:
    ~IPageFiller() = default;
};

} // namespace vyxUtils
