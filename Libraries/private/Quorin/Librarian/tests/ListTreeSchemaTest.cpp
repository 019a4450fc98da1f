#include "ListsTestSupport.h"

#include "../src/Lists/CraylistsSchema.h"
#include "Librarian/Historylist.h"
#include "Librarian/Preparelist.h"

using namespace librarian;
using namespace librarian::liststest;

namespace {

class ListTreeSchemaTest : public ListsFixture
{
protected:
    // Inserts a list the way the editing operations do: in front of sibling `next` (0: last).
    long long insert(const std::string& title, long long parent, long long next, bool persisted = false,
        const std::string& alias = "main")
    {
        exec(*connection,
            "INSERT INTO " + alias
                + ".Playlist (title, parentListId, nextListId, isPersisted, isExplicitlyExported) VALUES (?, ?, ?, ?, 0)",
            { SqlValue(title), SqlValue(parent), SqlValue(next), SqlValue(persisted) });
        return connection->retrieveLastInsertedId();
    }
    void entry(long long list, long long track, long long next, int reference = 0)
    {
        exec(*connection,
            "INSERT INTO PlaylistEntity (listId, trackId, databaseUuid, nextEntityId, membershipReference) VALUES (?, "
            "?, 'u', ?, ?)",
            { SqlValue(list), SqlValue(track), SqlValue(next), SqlValue(reference) });
    }
    static std::vector<std::vector<std::string>> objects(DatabaseConnectionInterface& c, const std::string& where)
    {
        return rows(c, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND (" + where + ") ORDER BY rowid");
    }
    std::string persisted(const std::string& title) { return single(*connection, "SELECT isPersisted FROM Playlist WHERE title = '" + title + "'"); }
};

// SQLite stores a CREATE statement without its closing ";" and the blanks after its last token.
std::string stored(const char* text)
{
    std::string s(text);
    while (!s.empty() && (s.back() == ';' || s.back() == ' ' || s.back() == '\n'))
        s.pop_back();
    return s;
}

} // namespace

// A new file holds the list objects with exactly the stored texts, in creation order; history
// tables only in a history database, the prepare list only in a main database.
TEST_F(ListTreeSchemaTest, NewFilesHoldTheListObjectsByType)
{
    namespace s = lists::schema;
    const std::vector<std::vector<std::string>> tree = {
        { "table", "PlaylistEntity", stored(s::kCreatePlaylistEntityTable) },
        { "table", "Playlist", stored(s::kCreatePlaylistTable) },
        { "trigger", "trigger_before_insert_List", stored(s::kPlaylistTriggers[0]) },
        { "trigger", "trigger_after_insert_List", stored(s::kPlaylistTriggers[1]) },
        { "trigger", "trigger_after_delete_List", stored(s::kPlaylistTriggers[2]) },
        { "trigger", "trigger_after_update_isPersistParent", stored(s::kPlaylistTriggers[3]) },
        { "trigger", "trigger_after_update_isPersistChild", stored(s::kPlaylistTriggers[4]) },
        { "trigger", "trigger_after_insert_isPersist", stored(s::kPlaylistTriggers[5]) },
        { "view", "PlaylistPath", stored(s::kCreatePlaylistPathView) },
        { "view", "PlaylistAllParent", stored(s::kCreatePlaylistAllParentView) },
        { "view", "PlaylistAllChildren", stored(s::kCreatePlaylistAllChildrenView) },
        { "trigger", "trigger_before_delete_PlaylistEntity", stored(s::kCreatePlaylistEntityDeleteTrigger) },
    };
    const std::string mine = "name LIKE 'Playlist%' OR name LIKE '%List' OR name LIKE '%isPersist%' OR name LIKE "
                              "'%PlaylistEntity' OR tbl_name IN ('Historylist', 'HistorylistEntity', "
                              "'PreparelistEntity')";
    auto expectedMain = tree;
    expectedMain.push_back({ "table", "PreparelistEntity", stored(s::kCreatePreparelistEntityTable) });
    expectedMain.push_back({ "index", "index_PreparelistEntity_trackId", stored(s::kCreatePreparelistEntityIndex) });
    EXPECT_EQ(objects(*connection, mine), expectedMain);

    auto history = librarian->addDatabase(path("h.db"), HistoryDatabase);
    auto h = open(history);
    auto expectedHistory = tree;
    expectedHistory.push_back({ "table", "Historylist", stored(s::kCreateHistorylistTable) });
    expectedHistory.push_back({ "trigger", "trigger_after_update_Historylist", stored(s::kCreateHistorylistTrigger) });
    expectedHistory.push_back({ "table", "HistorylistEntity", stored(s::kCreateHistorylistEntityTable) });
    expectedHistory.push_back({ "index", "index_HistorylistEntity_listId", stored(s::kCreateHistorylistEntityListIdIndex) });
    expectedHistory.push_back({ "index", "index_HistorylistEntity_trackId", stored(s::kCreateHistorylistEntityTrackIdIndex) });
    EXPECT_EQ(objects(*h, mine), expectedHistory);

    // The texts the record mapping's insert and find build for these rows.
    CraylistsMappingClass row;
    row.title().setValue("Saved");
    row.parentListId().setValue(0);
    row.nextListId().setValue(0);
    ASSERT_EQ(row.save(*connection), Success);
    CraylistsMappingClass found;
    ASSERT_EQ(CraylistsMappingClass::findById(row.id().getValue(), *connection, found), Success);
    EXPECT_EQ(found.title().getValue(), "Saved");
    EXPECT_FALSE(found.isPersisted().getValue());
    EXPECT_EQ(found.getDatabase(), mainDb);
    CraylistsMappingClass missing;
    EXPECT_EQ(CraylistsMappingClass::findById(999, *connection, missing), NoMoreRows);
    EXPECT_EQ(missing.id().getValue(), 999);
}

TEST_F(ListTreeSchemaTest, StepsRunTwiceOnOneFileFail)
{
    EXPECT_THROW(CraylistsMappingClass::checkAndCreateSchema(*connection), exception);
    EXPECT_NE(CraylistsDatabaseModel::createTriggers(*connection), Success);
    EXPECT_NE(CraylistsDatabaseModel::createViews(*connection), Success);
    EXPECT_NE(CraylistEntitiesQueries::SQL::createDeleteTrigger(*connection), Success);
}

// The insert triggers place a new list in front of the sibling its nextListId names.
TEST_F(ListTreeSchemaTest, InsertTriggersLinkSiblings)
{
    const long long a = insert("A", 0, 0);
    const long long b = insert("B", 0, 0);
    const long long c = insert("C", 0, 0);
    EXPECT_EQ(children(0), (std::vector<std::string> { "A", "B", "C" }));
    insert("beforeB", 0, b);
    insert("first", 0, a);
    insert("last", 0, 0);
    EXPECT_EQ(children(0), (std::vector<std::string> { "first", "A", "beforeB", "B", "C", "last" }));
    insert("only", c, 0);
    EXPECT_EQ(children(c), (std::vector<std::string> { "only" }));
    expectValid("after inserts");
    // A clashing title among siblings fails and changes nothing; under another parent it works.
    EXPECT_NE(connection->executeQueryWithBindingsNoResult(
                  "INSERT INTO Playlist (title, parentListId, nextListId) VALUES ('A', 0, 0)", {}),
        Success);
    EXPECT_EQ(children(0), (std::vector<std::string> { "first", "A", "beforeB", "B", "C", "last" }));
    insert("A", c, 0);
}

// Deleting a list relinks its siblings and deletes its whole subtree with every entry: the
// library's SQLite keeps recursive triggers on.
TEST_F(ListTreeSchemaTest, DeletingAListDeletesItsSubtree)
{
    EXPECT_EQ(single(*connection, "PRAGMA recursive_triggers"), "1");
    const long long a = insert("A", 0, 0);
    const long long b = insert("B", a, 0);
    const long long c = insert("C", b, 0);
    const long long d = insert("D", c, 0);
    const long long x = insert("X", 0, 0);
    const long long y = insert("Y", 0, 0);
    entry(d, 1, 0);
    entry(c, 1, 0, 1);
    entry(b, 1, 0, 1);
    entry(a, 1, 0, 1);
    exec(*connection, "DELETE FROM Playlist WHERE id = ?", { SqlValue(a) });
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM Playlist"), "2");
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM PlaylistEntity"), "0");
    EXPECT_EQ(children(0), (std::vector<std::string> { "X", "Y" }));
    exec(*connection, "DELETE FROM Playlist WHERE id = ?", { SqlValue(x) });
    EXPECT_EQ(children(0), (std::vector<std::string> { "Y" }));
    (void)y;
}

TEST_F(ListTreeSchemaTest, VisibilityFollowsAncestorsAndDescendants)
{
    const long long root = insert("Root", 0, 0);
    const long long sub = insert("Sub", root, 0);
    const long long leaf = insert("Leaf", sub, 0);
    insert("Other", 0, 0);
    exec(*connection, "UPDATE Playlist SET isPersisted = 1 WHERE id = ?", { SqlValue(leaf) });
    EXPECT_EQ(persisted("Root") + persisted("Sub") + persisted("Leaf") + persisted("Other"), "1110");
    exec(*connection, "UPDATE Playlist SET isPersisted = 0 WHERE id = ?", { SqlValue(sub) });
    EXPECT_EQ(persisted("Root") + persisted("Sub") + persisted("Leaf"), "100");
    // A visible list inserted under an invisible parent makes the parent visible.
    insert("Shown", listId("Other"), 0, true);
    EXPECT_EQ(persisted("Other"), "1");
    // Paths join titles from the root with ";"; the root marker 0 is one of the parents.
    EXPECT_EQ(single(*connection, "SELECT path FROM PlaylistPath WHERE id = " + std::to_string(leaf)), "Root;Sub;Leaf;");
    EXPECT_EQ(single(*connection, "SELECT path FROM PlaylistPath WHERE id = " + std::to_string(root)), "Root;");
    EXPECT_EQ(rows(*connection, "SELECT parentListId FROM PlaylistAllParent WHERE id = " + std::to_string(root)),
        (std::vector<std::vector<std::string>> { { "0" } }));
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM PlaylistAllChildren WHERE id = " + std::to_string(root)), "2");
}

// The entry delete trigger closes the chain over a deleted entry; rows with negated track ids are
// left alone. Adjacent entries deleted by one statement keep one chain.
TEST_F(ListTreeSchemaTest, EntryDeleteTriggerClosesTheChain)
{
    const long long list = insert("L", 0, 0);
    for (int t = 200; t >= 1; --t)
        entry(list, t, t == 200 ? 0 : connection->retrieveLastInsertedId());
    // Entries were inserted tail first: entry id 201 - t holds track t, and t links to t + 1.
    exec(*connection, "DELETE FROM PlaylistEntity WHERE trackId BETWEEN 50 AND 149");
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM PlaylistEntity"), "100");
    EXPECT_EQ(single(*connection, "SELECT trackId FROM PlaylistEntity WHERE id = (SELECT nextEntityId FROM PlaylistEntity WHERE trackId = 49)"), "150");
    exec(*connection, "DELETE FROM PlaylistEntity WHERE trackId IN (1, 200)");
    EXPECT_EQ(single(*connection, "SELECT nextEntityId FROM PlaylistEntity WHERE trackId = 199"), "0");
    exec(*connection, "UPDATE PlaylistEntity SET trackId = -trackId WHERE trackId = 199");
    exec(*connection, "DELETE FROM PlaylistEntity WHERE trackId = -199");
    EXPECT_EQ(single(*connection, "SELECT nextEntityId FROM PlaylistEntity WHERE trackId = 198"), "2");
    exec(*connection, "DELETE FROM PlaylistEntity");
}

// "Empty" means no entry in the whole subtree: a crate whose grandchild holds a track stays with
// its ancestors; empty siblings go.
TEST_F(ListTreeSchemaTest, RemoveAllEmptyKeepsEveryListHoldingTracksInItsSubtree)
{
    const long long root = insert("R", 0, 0);
    const long long a = insert("A", root, 0);
    const long long b = insert("B", a, 0);
    insert("EmptySibling", a, 0);
    insert("EmptyRoot", 0, 0);
    // Only the grandchild's strong entry, without weak entries above: a file another program wrote.
    entry(b, 5, 0);
    EXPECT_EQ(CraylistsMappingClass::removeAllEmpty(connection), Success);
    EXPECT_EQ(children(0), (std::vector<std::string> { "R" }));
    EXPECT_EQ(children(a), (std::vector<std::string> { "B" }));
    exec(*connection, "DELETE FROM PlaylistEntity");
    EXPECT_EQ(CraylistsQueries::SQL::removeAllEmpty(connection), Success);
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM Playlist"), "0");
}
