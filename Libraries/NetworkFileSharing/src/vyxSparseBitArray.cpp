#include "NetworkFileSharing/vyxSparseBitArray.h"

vyxSparseBitArray::vyxSparseBitArray(const vyxSparseBitArray& other)
    : m_ranges(other.rangesCopy())
{ }

vyxSparseBitArray& vyxSparseBitArray::operator=(const vyxSparseBitArray& other)
{
    if (this != &other) {
        std::list<Range> copy = other.rangesCopy();
        std::lock_guard lock(m_mutex);
        m_ranges.swap(copy);
    }
    return *this;
}

void vyxSparseBitArray::setBit(uint64_t x)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it) {
        Range& r = *it;
        // x touches or lies in [first, last]; no number lies below 0.
        const bool touches = (r.first == 0 || r.first - 1 <= x) && (r.last == UINT64_MAX || x <= r.last + 1);
        if (touches) {
            if (x < r.first) {
                r.first = x;
            } else if (x > r.last) {
                r.last = x;
                auto next = std::next(it);
                if (next != m_ranges.end() && next->first == x + 1) {
                    r.last = next->last;
                    m_ranges.erase(next);
                }
            }
            return;
        }
        if (x < r.first) {
            m_ranges.insert(it, Range { x, x });
            return;
        }
    }
    m_ranges.push_back(Range { x, x });
}

void vyxSparseBitArray::clearBit(uint64_t x)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it) {
        if (it->first <= x && x <= it->last) {
            if (it->first == it->last) {
                m_ranges.erase(it);
            } else if (x == it->first) {
                it->first = x + 1;
            } else if (x == it->last) {
                it->last = x - 1;
            } else {
                const Range left { it->first, x - 1 };
                it->first = x + 1;
                m_ranges.insert(it, left);
            }
            return;
        }
    }
}

void vyxSparseBitArray::clearRange(const Range& range)
{
    const uint64_t lo = range.first;
    const uint64_t hi = range.last;
    if (lo > hi) {
        return;
    }
    std::lock_guard lock(m_mutex);
    for (auto it = m_ranges.begin(); it != m_ranges.end();) {
        const uint64_t s = it->first;
        const uint64_t e = it->last;
        if (e < lo || s > hi) {
            ++it;
        } else if (lo <= s && e <= hi) {
            it = m_ranges.erase(it);
        } else if (lo <= s) {
            it->first = hi + 1;
            ++it;
        } else if (e <= hi) {
            it->last = lo - 1;
            ++it;
        } else {
            m_ranges.insert(it, Range { s, lo - 1 });
            it->first = hi + 1;
            ++it;
        }
    }
}

bool vyxSparseBitArray::testBit(uint64_t x) const
{
    std::lock_guard lock(m_mutex);
    for (const Range& r : m_ranges) {
        if (r.first <= x && x <= r.last) {
            return true;
        }
    }
    return false;
}

uint64_t vyxSparseBitArray::takeFirst()
{
    std::lock_guard lock(m_mutex);
    Range& r = m_ranges.front();
    const uint64_t value = r.first;
    if (r.first == r.last) {
        m_ranges.pop_front();
    } else {
        ++r.first;
    }
    return value;
}

int vyxSparseBitArray::rangeCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_ranges.size());
}

void vyxSparseBitArray::clear()
{
    std::lock_guard lock(m_mutex);
    m_ranges.clear();
}

uint64_t vyxSparseBitArray::count() const
{
    std::lock_guard lock(m_mutex);
    uint64_t total = 0;
    for (const Range& r : m_ranges) {
        total += r.last - r.first + 1;
    }
    return total;
}

std::list<vyxSparseBitArray::Range> vyxSparseBitArray::rangesCopy() const
{
    std::lock_guard lock(m_mutex);
    return m_ranges;
}

void vyxSparseBitArray::assignRanges(std::list<Range> ranges)
{
    std::lock_guard lock(m_mutex);
    m_ranges.swap(ranges);
}
