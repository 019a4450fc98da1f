#include "NetworkFileSharing/vyxSparseBitArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

vyxSparseBitArray make(const Ranges& ranges)
{
    vyxSparseBitArray set;
    for (const auto& [first, last] : ranges) {
        for (uint64_t n = first; n <= last; ++n) {
            set.setBit(n);
        }
    }
    return set;
}

Ranges rangesOf(const vyxSparseBitArray& set)
{
    Ranges out;
    for (const auto& r : set.rangesCopy()) {
        out.emplace_back(r.first, r.last);
    }
    return out;
}

struct Case
{
    const char* name;
    Ranges start;
    std::function<void(vyxSparseBitArray&)> change;
    Ranges expected;
};

} // namespace

TEST(SparseBitArray, OperationsKeepRangesSortedDisjointAndMerged)
{
    const std::vector<Case> cases = {
        { "5, 7, 6 merge", {}, [](auto& s) { s.setBit(5), s.setBit(7), s.setBit(6); }, { { 5, 7 } } },
        { "4 extends [5,7]", { { 5, 7 } }, [](auto& s) { s.setBit(4); }, { { 4, 7 } } },
        { "6 again", { { 5, 7 } }, [](auto& s) { s.setBit(6); }, { { 5, 7 } } },
        { "0 before [1,3]", { { 1, 3 } }, [](auto& s) { s.setBit(0); }, { { 0, 3 } } },
        { "0 in [0,3]", { { 0, 3 } }, [](auto& s) { s.setBit(0); }, { { 0, 3 } } },
        { "gap kept", { { 1, 1 } }, [](auto& s) { s.setBit(3); }, { { 1, 1 }, { 3, 3 } } },
        { "insert before", { { 10, 12 } }, [](auto& s) { s.setBit(3); }, { { 3, 3 }, { 10, 12 } } },
        { "clear only", { { 5, 5 } }, [](auto& s) { s.clearBit(5); }, {} },
        { "clear middle", { { 3, 9 } }, [](auto& s) { s.clearBit(5); }, { { 3, 4 }, { 6, 9 } } },
        { "clear first", { { 5, 9 } }, [](auto& s) { s.clearBit(5); }, { { 6, 9 } } },
        { "clear last", { { 3, 5 } }, [](auto& s) { s.clearBit(5); }, { { 3, 4 } } },
        { "clear absent", { { 3, 5 } }, [](auto& s) { s.clearBit(7); }, { { 3, 5 } } },
        { "clearRange across", { { 1, 5 }, { 7, 8 }, { 10, 20 } },
            [](auto& s) {
                s.clearRange({ 4, 12 });
            },
            { { 1, 3 }, { 13, 20 } } },
        { "clearRange inside", { { 0, 9 } },
            [](auto& s) {
                s.clearRange({ 2, 3 });
            },
            { { 0, 1 }, { 4, 9 } } },
    };
    for (const Case& c : cases) {
        vyxSparseBitArray set = make(c.start);
        c.change(set);
        EXPECT_EQ(rangesOf(set), c.expected) << c.name;
    }
}

TEST(SparseBitArray, TakeFirstTestBitCountAndCopies)
{
    vyxSparseBitArray set = make({ { 2, 2 }, { 5, 6 } });
    EXPECT_EQ(set.count(), 3u);
    EXPECT_TRUE(set.testBit(5));
    EXPECT_FALSE(set.testBit(4));
    const vyxSparseBitArray copy = set;
    EXPECT_EQ(set.takeFirst(), 2u);
    EXPECT_EQ(rangesOf(set), (Ranges { { 5, 6 } }));
    EXPECT_EQ(set.takeFirst(), 5u);
    EXPECT_EQ(rangesOf(set), (Ranges { { 6, 6 } }));
    EXPECT_EQ(rangesOf(copy), (Ranges { { 2, 2 }, { 5, 6 } }));
}
