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

    const auto filled = m_filledPages.find(key);
    if (filled != m_filledPages.end()) {
        ++m_hits;
        result = 1;
        return PagePtr(filled->second);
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
    if (fill->cleared || !m_filledPages.emplace(key, page.get()).second) {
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
    const auto filled = m_filledPages.find(key);
    if (filled == m_filledPages.end())
        return {};
    return PagePtr(filled->second);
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
    TPage* const page = filled->second;
    m_filledPages.erase(filled);
    retirePage(page);
}

void PageCache::clearPage(const PagePtr& page)
{
    if (page)
        clearPage(page->key);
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
    return PagePtr(&m_pages.back());
}

PageCache::PagePtr PageCache::getPageToReplace()
{
    if (m_filledPages.empty())
        return {};
    const double u = m_distribution(m_generator);
    const auto n = static_cast<std::size_t>(static_cast<double>(m_filledPages.size()) * u);

    auto start = m_filledPages.begin();
    std::advance(start, std::min(n, m_filledPages.size() - 1));
    auto victim
        = std::find_if(start, m_filledPages.end(), [](const auto& entry) { return getRefCount(entry.second) == 0; });
    if (victim == m_filledPages.end()) {
        victim = std::find_if(m_filledPages.begin(), m_filledPages.end(),
            [](const auto& entry) { return getRefCount(entry.second) == 0; });
        if (victim == m_filledPages.end())
            return {};
    }
    TPage* const page = victim->second;
    m_filledPages.erase(victim);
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
    const auto usedPages = std::count_if(
        m_filledPages.begin(), m_filledPages.end(), [](const auto& entry) { return getRefCount(entry.second) > 0; });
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
