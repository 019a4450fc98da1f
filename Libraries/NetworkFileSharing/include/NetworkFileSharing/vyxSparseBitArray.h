#pragma once

#include <cstdint>
#include <list>
#include <mutex>

// A set of block numbers (4096-byte blocks of a file) as a sorted list of closed ranges. Shared
// between the thread that receives messages and the threads that read or write the file, so it
// carries its own mutex; every operation holds it for its whole run.
class vyxSparseBitArray
{
public:
    struct Range
    {
        uint64_t first = 0;
        uint64_t last = 0;
        bool operator==(const Range& other) const { return first == other.first && last == other.last; }
    };

    vyxSparseBitArray() = default;
    // A copy has the same ranges and a mutex of its own.
    vyxSparseBitArray(const vyxSparseBitArray& other);
    vyxSparseBitArray& operator=(const vyxSparseBitArray& other);

    void setBit(uint64_t index);
    void clearBit(uint64_t index);
    void clearRange(const Range& range);
    bool testBit(uint64_t index) const;
    // Only on a set that is not empty.
    uint64_t takeFirst();
    int rangeCount() const;
    void clear();
    bool isEmpty() const { return rangeCount() == 0; }
    // How many numbers the set holds.
    uint64_t count() const;

    // The ranges in order. A set that only one thread sees may read them without the lock, as
    // the message writer does; everyone else takes a copy.
    const std::list<Range>& ranges() const { return m_ranges; }
    std::list<Range> rangesCopy() const;
    // Replaces the ranges by ones that already keep the order: ascending, disjoint, not
    // touching. The message reader checks them before.
    void assignRanges(std::list<Range> ranges);

    bool operator==(const vyxSparseBitArray& other) const { return rangesCopy() == other.rangesCopy(); }

private:
    std::list<Range> m_ranges;
    mutable std::mutex m_mutex;
};
