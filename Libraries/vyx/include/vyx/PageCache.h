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
        // Outside holders only; the cache's own lists hold no count. The kFilledBit of the same
        // word says whether the page is among the filled pages, so that the cache counts its
        // held filled pages as holders come and go instead of walking the pages.
        std::atomic<std::int32_t> refCount { 0 };
        unsigned char content[kPageSize] = {};
        Key key { 0, 0 };
        PageCache* owner = nullptr;

        static constexpr std::int32_t kFilledBit = 1 << 30;
        static constexpr std::int32_t kCountMask = kFilledBit - 1;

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
            if ((before & kCountMask) == 1 && (before & kFilledBit) != 0)
                owner->m_usedPages.fetch_sub(1, std::memory_order_relaxed);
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

    using FilledMap = std::unordered_map<Key, std::uint32_t, KeyHash>;

    // The filled pages, the caller holds the lock. A page is found by key through the map and by
    // position through m_filledOrder, so a random pick costs the same at any size.
    TPage* findFilled(const Key& key) const;
    bool addFilled(const Key& key, TPage* page);
    TPage* removeFilled(FilledMap::iterator entry);
    void recycleReleasedPages();
    void retirePage(TPage* page);

    const std::uint32_t m_capacity;
    std::deque<TPage> m_pages;
    // Key to position in m_filledOrder.
    FilledMap m_filledPages;
    // The filled pages in an order the replacement walks: insertion order, a removed page's place
    // taken by the last one. The key is kept here too, so that moving an entry does not touch
    // its page.
    struct FilledSlot
    {
        TPage* page;
        Key key;
    };
    std::vector<FilledSlot> m_filledOrder;
    std::deque<TPage*> m_clearedPages;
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
    // Pages thrown away while someone still held them; they join the cleared pages once free.
    std::vector<TPage*> m_releasePending;
    // Filled pages with at least one holder.
    std::atomic<std::int32_t> m_usedPages { 0 };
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
