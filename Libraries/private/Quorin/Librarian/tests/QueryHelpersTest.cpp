#include "Librarian/QueryHelpers.h"
#include "Librarian/Track.h"

#include <gtest/gtest.h>

using namespace librarian;

namespace {
std::vector<Identifier<Track>> identifiers(size_t count)
{
    std::vector<Identifier<Track>> list;
    for (size_t i = 0; i < count; ++i)
        list.emplace_back(Id<Track>(static_cast<long long>(i)), Uuid("db"));
    return list;
}
} // namespace

TEST(QueryHelpersTest, IdentifiersAreCutIntoBatchesOfFiveHundredInOrder)
{
    const std::pair<size_t, std::vector<size_t>> cases[] = {
        { 0, { 0 } },
        { 1, { 1 } },
        { 500, { 500 } },
        { 501, { 500, 1 } },
        { 1000, { 500, 500 } },
        { 1234, { 500, 500, 234 } },
    };
    for (const auto& [count, sizes] : cases) {
        const auto batches = splitIdentifiersIntoBatches(identifiers(count));
        std::vector<size_t> got;
        long long next = 0;
        for (const auto& batch : batches) {
            got.push_back(batch.size());
            for (const auto& id : batch)
                EXPECT_EQ(id.getId().get(), next++);
        }
        EXPECT_EQ(got, sizes) << count;
    }
}

TEST(QueryHelpersTest, GroupingByDatabaseKeepsInputOrderWithinEach)
{
    const std::vector<Identifier<Track>> input = { { Id<Track>(1), Uuid("A") }, { Id<Track>(2), Uuid("B") },
        { Id<Track>(3), Uuid("A") }, { Id<Track>(0), Uuid("A") } };
    const auto groups = groupByDb(input);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.at("A"), (std::vector<Id<Track>> { Id<Track>(1), Id<Track>(3), Id<Track>(0) }));
    EXPECT_EQ(groups.at("B"), (std::vector<Id<Track>> { Id<Track>(2) }));
    EXPECT_TRUE(groupByDb({}).empty());
}

TEST(QueryHelpersTest, ColumnNamesOfListOnlyColumnsAndTrackColumns)
{
    const std::pair<ETrackColumn, const char*> cases[] = {
        { ListPosition, "entityId" },
        { StartTime, "startTime" },
        { Drive, "Track.originDatabaseUuid" },
        { PlayCount, "playCount" },
        { Title, "Track.title" },
        { Key, "Track.key" },
        { DateAdded, "Track.dateAdded" },
        { IsPlayed, "Track.isPlayed" },
        { ExplicitLyrics, "Track.explicitLyrics" },
    };
    for (const auto& [column, name] : cases)
        EXPECT_EQ(getColumnName(column), name) << column;
}

TEST(QueryHelpersTest, OrderTermsSkipIdsAndFoldTextCase)
{
    const auto terms = getOrderStrings(
        { { UnorderedId, Ascending }, { Artist, Descending }, { Bpm, Ascending }, { UnorderedIdToo, Descending },
            { DateAdded, Descending }, { Drive, Ascending } });
    EXPECT_EQ(terms,
        (std::vector<std::string> { "UPPER(Track.artist) DESC ", "Track.bpm ASC ", "Track.dateAdded DESC ",
            "UPPER(Track.originDatabaseUuid) ASC " }));
    EXPECT_TRUE(getOrderStrings({}).empty());
}
