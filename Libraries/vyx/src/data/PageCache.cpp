#include "vyx/PageCache.h"

#include <algorithm>
#include <sstream>

namespace vyxUtils {

std::size_t PageCache::KeyHash::operator()(const Key& key) const noexcept
{
    // Cantor pairing with 64-bit wrap-around.
    const std::uint64_t sum = key.first + key.second;
    const std::uint64_t pairing = sum * (sum + 1) / 2 + key.second;
    return static_cast<std::size_t>(pairing);
}

PageCache::PageCache(std::uint64_t sizeInBytes, int seed)
    : m_capacity(static_cast<std::uint32_t>(sizeInBytes >> 12))
    , m_generator(static_cast<std::mt19937::result_type>(seed))
{ }

PageCache::~PageCache() = default;

PageCache::PagePtr PageCache::getPage(const Key& key, IPageFiller& filler, PageRequestResult& result)
{
    std::unique_lock<std::mutex> lock(m_mutex);

    for (auto filling = m_keysBeingFilled.find(key); filling != m_keysBeingFilled.end();
         filling = m_keysBeingFilled.find(key)) {
        const std::shared_ptr<Fill> fill = filling->second;
        m_fillDone.wait_for(lock, kPageFillRunoutTime);
        ++m_waitForFill;
        if (fill->done && fill->result != 1) {
            // The fill this request waited for failed: its failure is the answer, not a page
            // holding whatever the filler left behind.
            result = fill->result;
            return {};
        }
    }

    if (TPage* const filled = findFilled(key)) {
        ++m_hits;
        result = 1;
        return PagePtr(filled);
    }

    ++m_misses;
    PagePtr page = getPageToFill();
    if (!page) {
        ++m_fails;
        result = 0;
        return {};
    }

    page->key = key;
    const auto fill = std::make_shared<Fill>();
    m_keysBeingFilled.emplace(key, fill);
    ++m_waitForFill;
    lock.unlock();

    auto endFill = [&] {
        lock.lock();
        --m_waitForFill;
        m_keysBeingFilled.erase(key);
        fill->done = true;
        fill->result = result;
        m_fillDone.notify_all();
        if (result != 1) {
            TPage* const failed = page.get();
            page.reset();
            m_clearedPages.push_back(failed);
        }
    };
    // A filler that forgets to set the result has not delivered valid data.
    result = 0;
    try {
        filler.fillPage(page.get(), result);
    } catch (...) {
        // Waiters must not wait for a fill that will never end.
        result = 0;
        endFill();
        throw;
    }
    endFill();
    if (result != 1)
        return {};
    if (fill->cleared || !addFilled(key, page.get())) {
        // Thrown away while it was being filled (its source changed), or another page already
        // holds the key: this one is handed out but never found again.
        retirePage(page.get());
    }
    return page;
}

PageCache::PagePtr PageCache::findInCache(const Key& key)
{
    // Under the lock: the map may be rehashing on another thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    return PagePtr(findFilled(key));
}

void PageCache::clearPage(const Key& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto filling = m_keysBeingFilled.find(key);
    if (filling != m_keysBeingFilled.end())
        filling->second->cleared = true;
    const auto filled = m_filledPages.find(key);
    if (filled == m_filledPages.end())
        return;
    retirePage(removeFilled(filled));
}

void PageCache::clearPage(const PagePtr& page)
{
    if (page)
        clearPage(page->key);
}

PageCache::TPage* PageCache::findFilled(const Key& key) const
{
    const auto filled = m_filledPages.find(key);
    return filled == m_filledPages.end() ? nullptr : m_filledOrder[filled->second].page;
}

bool PageCache::addFilled(const Key& key, TPage* page)
{
    const auto slot = static_cast<std::uint32_t>(m_filledOrder.size());
    if (!m_filledPages.emplace(key, slot).second)
        return false;
    m_filledOrder.push_back({ page, key });
    const std::int32_t before = page->refCount.fetch_or(TPage::kFilledBit, std::memory_order_relaxed);
    if ((before & TPage::kCountMask) != 0)
        m_usedPages.fetch_add(1, std::memory_order_relaxed);
    return true;
}

PageCache::TPage* PageCache::removeFilled(FilledMap::iterator entry)
{
    const std::uint32_t slot = entry->second;
    TPage* const page = m_filledOrder[slot].page;
    if (slot + 1 != m_filledOrder.size()) {
        m_filledOrder[slot] = m_filledOrder.back();
        m_filledPages.find(m_filledOrder[slot].key)->second = slot;
    }
    m_filledOrder.pop_back();
    m_filledPages.erase(entry);
    const std::int32_t before = page->refCount.fetch_and(~TPage::kFilledBit, std::memory_order_relaxed);
    if ((before & TPage::kCountMask) != 0)
        m_usedPages.fetch_sub(1, std::memory_order_relaxed);
    return page;
}

void PageCache::retirePage(TPage* page)
{
    // Out of the filled pages nobody can take a new hold of the page, so its count only falls.
    if (getRefCount(page) == 0)
        m_clearedPages.push_back(page);
    else
        m_releasePending.push_back(page);
}

void PageCache::recycleReleasedPages()
{
    auto stillHeld = std::stable_partition(
        m_releasePending.begin(), m_releasePending.end(), [](const TPage* page) { return getRefCount(page) > 0; });
    m_clearedPages.insert(m_clearedPages.end(), stillHeld, m_releasePending.end());
    m_releasePending.erase(stillHeld, m_releasePending.end());
}

PageCache::PagePtr PageCache::getNewPage()
{
    if (m_pages.size() >= m_capacity)
        return {};
    m_pages.emplace_back();
    m_pages.back().owner = this;
    return PagePtr(&m_pages.back());
}

PageCache::PagePtr PageCache::getPageToReplace()
{
    if (m_filledOrder.empty())
        return {};
    const double u = m_distribution(m_generator);
    const std::size_t size = m_filledOrder.size();
    const std::size_t n = std::min(static_cast<std::size_t>(static_cast<double>(size) * u), size - 1);

    // From the drawn position to the end, then once more from the start: the first page nobody
    // holds. Held pages are few, so this is a step or two.
    const auto unheld = [](const FilledSlot& filled) { return getRefCount(filled.page) == 0; };
    auto victim = std::find_if(m_filledOrder.begin() + static_cast<std::ptrdiff_t>(n), m_filledOrder.end(), unheld);
    if (victim == m_filledOrder.end()) {
        victim = std::find_if(m_filledOrder.begin(), m_filledOrder.end(), unheld);
        if (victim == m_filledOrder.end())
            return {};
    }
    TPage* const page = removeFilled(m_filledPages.find(victim->key));
    return PagePtr(page);
}

PageCache::PagePtr PageCache::getPageToFill()
{
    recycleReleasedPages();
    if (!m_clearedPages.empty()) {
        TPage* const page = m_clearedPages.back();
        m_clearedPages.pop_back();
        return PagePtr(page);
    }
    if (PagePtr page = getNewPage())
        return page;
    return getPageToReplace();
}

std::string PageCache::getStatistics()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int32_t usedPages = m_usedPages.load(std::memory_order_relaxed);
    std::ostringstream text;
    text << "Max Size/Pages:" << (m_capacity / 256) << "mb / " << m_capacity << '\n'
         << "Allocated:" << m_pages.size() << '\n'
         << "Filled pages:" << m_filledPages.size() << '\n'
         << "Cleared pages:" << (m_clearedPages.size() + m_releasePending.size()) << '\n'
         << "Used pages:" << usedPages << '\n'
         << "Page replace fallbacks:" << m_replaceFallbacks << '\n'
         << "Page fails:" << m_fails << '\n'
         << "Page hits:" << m_hits << '\n'
         << "Page misses:" << m_misses << '\n'
         << "Page wait for fill:" << m_waitForFill;
    m_fails = 0;
    m_misses = 0;
    m_waitForFill = 0;
    m_hits = 0;
    return text.str();
}

} // namespace vyxUtils
