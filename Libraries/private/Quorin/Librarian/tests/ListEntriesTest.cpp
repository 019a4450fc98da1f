#include "ListsTestSupport.h"

#include "Librarian/Track.h"

using namespace librarian;
using namespace librarian::liststest;

namespace {

using Lists = CraylistsQueries::SQL;
using SQL = CraylistEntitiesQueries::SQL;
using Model = CraylistEntitiesDatabaseModel;
using Tracks = std::vector<Identifier<Track>>;

Identifier<Track> t(long long id, const std::string& uuid = "u1")
{
    return Identifier<Track>(Id<Track>(id), Uuid(uuid));
}

class ListEntriesTest : public ListsFixture
{
protected:
    long long add(const std::string& title, long long parent = 0, const std::string& alias = "")
    {
        return CraylistsDatabaseModel::addList(connection, title, parent, 0, false, alias);
    }
    std::vector<long long> order(long long list, const std::string& alias = "")
    {
        std::vector<long long> ids;
        for (const auto& track : SQL::returnOrderedTracksForList(connection, list, alias))
            ids.push_back(track.getId().get());
        return ids;
    }
    std::string reference(long long list, long long track, const std::string& alias = "main")
    {
        return single(*connection,
            "SELECT membershipReference FROM " + alias + ".PlaylistEntity WHERE listId = " + std::to_string(list)
                + " AND trackId = " + std::to_string(track));
    }
};

} // namespace

TEST_F(ListEntriesTest, AddingDropsDuplicatesInsertsBeforeATrackAndReachesEveryAncestor)
{
    const long long root = add("R");
    const long long a = add("A", root);
    const long long b = add("B", a);
    EXPECT_EQ(Model::addTrackGroupToListDroppingDuplicates(connection, b, { t(1), t(2), t(1), t(3) }, {}, "", ""), 3);
    EXPECT_EQ(order(b), (std::vector<long long> { 1, 2, 3 }));
    EXPECT_EQ(order(root), (std::vector<long long> { 1, 2, 3 }));
    EXPECT_EQ(reference(a, 2), "1");
    expectValid("after the first add");
    // Tracks the list holds stay where they are and become strong; new ones go before 3.
    EXPECT_EQ(Model::addTrackGroupToListDroppingDuplicates(connection, a, { t(2), t(4), t(5) }, t(3), "", ""), 2);
    EXPECT_EQ(order(a), (std::vector<long long> { 1, 2, 4, 5, 3 }));
    EXPECT_EQ(reference(a, 2), "0");
    EXPECT_EQ(reference(root, 4), "1");
    expectValid("after inserting before a track");
    // Insert before the head, and a track of another database.
    EXPECT_EQ(Model::addTrackGroupToListDroppingDuplicates(connection, b, { t(9, "u2") }, t(1), "", ""), 1);
    EXPECT_EQ(order(b), (std::vector<long long> { 9, 1, 2, 3 }));
    // A second child holding the same track counts one more reference in the parent.
    const long long c = add("C", a);
    Model::addTrackGroupToListDroppingDuplicates(connection, c, { t(1) }, {}, "", "");
    EXPECT_EQ(reference(a, 1), "2");
    EXPECT_EQ(reference(root, 1), "1");
    expectValid("after the second child");
    // An insertion point the list does not hold is refused before any change.
    EXPECT_THROW(Model::addTrackGroupToListDroppingDuplicates(connection, c, { t(7) }, t(99), "", ""), exception);
    EXPECT_EQ(order(c), (std::vector<long long> { 1 }));
    EXPECT_EQ(Model::addTrackGroupToListDroppingDuplicates(connection, c, {}, {}, "", ""), 0);
    // The list belongs to the database of u1: adding one of its tracks makes it and its ancestors visible.
    Model::addTrackGroupToListDroppingDuplicates(connection, c, { t(8) }, {}, "", "u1");
    EXPECT_EQ(Lists::getIsPersisted(connection, root, ""), std::optional<bool>(true));
}

// R > A > {B, C}, t in B and C: taking t out of B leaves A and R showing it, and no clean-up
// deletes a crate that holds tracks.
TEST_F(ListEntriesTest, RemovingFromOneOfTwoSubCratesKeepsTheParentsShowingTheTrack)
{
    const long long r = add("R");
    const long long a = add("A", r);
    const long long b = add("B", a);
    const long long c = add("C", a);
    Model::addTrackGroupToListDroppingDuplicates(connection, b, { t(1), t(2) }, {}, "", "");
    Model::addTrackGroupToListDroppingDuplicates(connection, c, { t(1) }, {}, "", "");
    Model::removeTrackGroupFromList(connection, b, { t(1), t(2) }, "");
    expectValid("after removing from B");
    EXPECT_EQ(order(b), std::vector<long long> {});
    EXPECT_EQ(order(a), std::vector<long long> { 1 });
    EXPECT_EQ(order(r), std::vector<long long> { 1 });
    EXPECT_EQ(reference(a, 1), "1");
    EXPECT_EQ(CraylistsMappingClass::removeAllEmpty(connection), Success);
    EXPECT_EQ(children(a), std::vector<std::string> { "C" });
    EXPECT_EQ(order(c), std::vector<long long> { 1 });
    // A strong entry stops the walk up: R keeps its own copy.
    Model::addTrackGroupToListDroppingDuplicates(connection, r, { t(1) }, {}, "", "");
    Model::removeTrackGroupFromList(connection, c, { t(1) }, "");
    EXPECT_EQ(order(a), std::vector<long long> {});
    EXPECT_EQ(order(r), std::vector<long long> { 1 });
    EXPECT_EQ(reference(r, 1), "0");
    // Removing a track the list does not hold takes nothing off the ancestors.
    Model::addTrackGroupToListDroppingDuplicates(connection, c, { t(5) }, {}, "", "");
    Model::removeTrackGroupFromList(connection, add("D", a), { t(5) }, "");
    EXPECT_EQ(reference(a, 5), "1");
}

TEST_F(ListEntriesTest, RemovingAListTakesItsTracksOffTheAncestorsOnly)
{
    const long long r = add("R");
    const long long a = add("A", r);
    const long long b = add("B", a);
    const long long sub = add("Sub", b);
    const long long other = add("Other", a);
    Model::addTrackGroupToListDroppingDuplicates(connection, sub, { t(1), t(2) }, {}, "", "");
    Model::addTrackGroupToListDroppingDuplicates(connection, other, { t(2) }, {}, "", "");
    CraylistsDatabaseModel::removeList(connection, b, "");
    expectValid("after removing B");
    EXPECT_EQ(children(a), std::vector<std::string> { "Other" });
    EXPECT_EQ(order(a), std::vector<long long> { 2 });
    EXPECT_EQ(order(r), std::vector<long long> { 2 });
    // Emptying one list leaves the others' chains whole.
    Model::addTrackGroupToListDroppingDuplicates(connection, other, { t(3), t(4) }, {}, "", "");
    SQL::removeAllEntities(connection, r, "");
    EXPECT_EQ(order(other), (std::vector<long long> { 2, 3, 4 }));
    exec(*connection, "DELETE FROM PlaylistEntity WHERE listId <> " + std::to_string(other));
    SQL::removeTrackGroupFromAllList(connection, { t(3) }, "");
    EXPECT_EQ(order(other), (std::vector<long long> { 2, 4 }));
    // Emptying one list maintains no other list by design; the file is left without entries.
    exec(*connection, "DELETE FROM PlaylistEntity");
}

// More than one batch of tracks from two databases, in the attached file: one order, kept.
TEST_F(ListEntriesTest, ManyTracksFromTwoDatabasesKeepTheirOrderInTheAttachedFile)
{
    const long long list = add("Big", 0, "db1");
    Tracks tracks;
    for (int i = 1; i <= 1001; ++i)
        tracks.push_back(t(i, i % 2 ? "u1" : "u2"));
    EXPECT_EQ(Model::addTrackGroupToListDroppingDuplicates(connection, list, tracks, {}, "db1", ""), 1001);
    const Tracks ordered = SQL::returnOrderedTracksForList(connection, list, "db1");
    EXPECT_EQ(ordered, tracks);
    EXPECT_EQ(SQL::findTrackGroupIsMemberOfList(connection, list, tracks, "db1").size(), 1001u);
    Tracks some(tracks.begin() + 400, tracks.begin() + 900);
    Model::removeTrackGroupFromList(connection, list, some, "db1");
    EXPECT_EQ(SQL::returnOrderedTracksForList(connection, list, "db1").size(), 501u);
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM main.PlaylistEntity"), "0");
}

// An entry chain damaged on a drive is reported, never walked forever.
TEST_F(ListEntriesTest, BrokenEntryChainsGive143AndStayUntouched)
{
    const long long list = add("L", 0, "db1");
    Model::addTrackGroupToListDroppingDuplicates(connection, list, { t(1), t(2), t(3) }, {}, "db1", "");
    // Two tails and a loop.
    exec(*connection, "UPDATE db1.PlaylistEntity SET nextEntityId = 0 WHERE trackId = 1");
    exec(*connection, "UPDATE db1.PlaylistEntity SET nextEntityId = (SELECT id FROM db1.PlaylistEntity WHERE trackId = 2) WHERE trackId = 2");
    try {
        SQL::returnOrderedTracksForList(connection, list, "db1");
        ADD_FAILURE() << "no exception";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, SelfReferencingEntity);
    }
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM db1.PlaylistEntity"), "3");
    exec(*connection, "DELETE FROM db1.Playlist");
}
