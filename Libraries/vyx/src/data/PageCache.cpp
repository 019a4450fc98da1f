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
            failed->place = TPage::Place::Cleared;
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
    TPage* const filled = findFilled(key);
    return PagePtr(filled);
}

void PageCache::clearPage(const Key& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto filling = m_keysBeingFilled.find(key);
    if (filling != m_keysBeingFilled.end())
        filling->second->cleared = true;
    if (TPage* const filled = findFilled(key))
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
    return filled == m_filledPages.end() ? nullptr : filled->second;
}

bool PageCache::addFilled(const Key& key, TPage* page)
{
    if (!m_filledPages.emplace(key, page).second)
        return false;
    page->place = TPage::Place::Filled;
    page->slot = static_cast<std::uint32_t>(m_filledOrder.size());
    m_filledOrder.push_back(page);
    const std::int32_t before = page->refCount.fetch_or(TPage::kFilledBit, std::memory_order_acq_rel);
    if ((before & TPage::kCountMask) != 0)
        m_usedPages.fetch_add(1, std::memory_order_relaxed);
    else
        markUnheld(page);
    // A page added held waits among the held ones until its last holder lists it as released.
    return true;
}

PageCache::TPage* PageCache::removeFilled(TPage* page)
{
    markHeld(page);
    const auto last = static_cast<std::uint32_t>(m_filledOrder.size() - 1);
    swapSlots(page->slot, last);
    m_filledOrder.pop_back();
    m_filledPages.erase(page->key);
    page->place = TPage::Place::Filling;
    const std::int32_t before = page->refCount.fetch_and(~TPage::kFilledBit, std::memory_order_acq_rel);
    if ((before & TPage::kCountMask) != 0)
        m_usedPages.fetch_sub(1, std::memory_order_relaxed);
    return page;
}

void PageCache::swapSlots(std::uint32_t a, std::uint32_t b)
{
    if (a == b)
        return;
    std::swap(m_filledOrder[a], m_filledOrder[b]);
    m_filledOrder[a]->slot = a;
    m_filledOrder[b]->slot = b;
}

void PageCache::markHeld(TPage* page)
{
    if (page->place != TPage::Place::Filled || page->slot >= m_unheldCount)
        return;
    // The last unheld page takes its place, so the unheld ones stay in one piece at the front.
    --m_unheldCount;
    swapSlots(page->slot, m_unheldCount);
}

void PageCache::markUnheld(TPage* page)
{
    if (page->place != TPage::Place::Filled || page->slot < m_unheldCount)
        return;
    swapSlots(page->slot, m_unheldCount);
    ++m_unheldCount;
}

void PageCache::retirePage(TPage* page)
{
    // Out of the filled pages nobody can take a new hold of the page, so its count only falls;
    // its last holder lists it as released.
    if (getRefCount(page) == 0) {
        page->place = TPage::Place::Cleared;
        m_clearedPages.push_back(page);
    } else {
        page->place = TPage::Place::Retired;
        ++m_retiredCount;
    }
}

void PageCache::listReleased(TPage* page) noexcept
{
    TPage* head = m_released.load(std::memory_order_relaxed);
    do {
        page->nextReleased = head;
    } while (!m_released.compare_exchange_weak(head, page, std::memory_order_release, std::memory_order_relaxed));
}

void PageCache::takeReleasedPages()
{
    TPage* page = m_released.exchange(nullptr, std::memory_order_acquire);
    while (page) {
        // Read before the bit is cleared: from then on a new last holder may list the page again.
        TPage* const next = page->nextReleased;
        const std::int32_t word = page->refCount.fetch_and(~TPage::kReleasedBit, std::memory_order_acq_rel);
        // Held again since: its next last holder lists it once more.
        if ((word & TPage::kCountMask) == 0) {
            if (page->place == TPage::Place::Filled) {
                markUnheld(page);
            } else if (page->place == TPage::Place::Retired) {
                --m_retiredCount;
                page->place = TPage::Place::Cleared;
                m_clearedPages.push_back(page);
            }
        }
        page = next;
    }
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

    // From the drawn position forward to the first page nobody holds, wrapping to the start:
    // the unheld pages come first, so that is the drawn one or, past them, the first one. A hit
    // does not move its page among the held ones, so that hits stay as cheap as a count; a page
    // found held here moves now, once per hold, and the next one takes its place.
    while (m_unheldCount != 0) {
        TPage* const victim = m_filledOrder[n < m_unheldCount ? n : 0];
        if (getRefCount(victim) == 0)
            return PagePtr(removeFilled(victim));
        markHeld(victim);
    }
    return {};
}

PageCache::PagePtr PageCache::getPageToFill()
{
    takeReleasedPages();
    if (!m_clearedPages.empty()) {
        TPage* const page = m_clearedPages.back();
        m_clearedPages.pop_back();
        page->place = TPage::Place::Filling;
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
         << "Cleared pages:" << (m_clearedPages.size() + m_retiredCount) << '\n'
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
