#include "ListsTestSupport.h"

using namespace librarian;
using namespace librarian::liststest;

namespace {

using SQL = CraylistsQueries::SQL;
using Model = CraylistsDatabaseModel;
using Rows = std::vector<std::shared_ptr<CraylistsMappingClass>>;

class ListTreeEditingTest : public ListsFixture
{
protected:
    long long add(const std::string& title, long long parent = 0, long long next = 0, bool visible = false,
        const std::string& alias = "")
    {
        return Model::addList(connection, title, parent, next, visible, alias);
    }
    std::vector<std::string> titles(const std::vector<long long>& ids)
    {
        std::vector<std::string> result;
        for (long long id : ids)
            result.push_back(SQL::getTitle(connection, id, "").value_or("?"));
        return result;
    }
    static std::vector<std::string> titles(const Rows& rows)
    {
        std::vector<std::string> result;
        for (const auto& row : rows)
            result.push_back(row->title().getValue());
        return result;
    }
};

std::shared_ptr<CraylistsMappingClass> row(const std::string& title, long long id, long long next)
{
    auto r = std::make_shared<CraylistsMappingClass>();
    r->title().setValue(title);
    r->id().setValue(id);
    r->nextListId().setValue(next);
    return r;
}

} // namespace

TEST_F(ListTreeEditingTest, ListsAreAddedByPathAndBeforeSiblings)
{
    const long long c = Model::addListByPath(connection, "A;B;C;", true, "");
    EXPECT_EQ(SQL::findPathById(connection, c, ""), "A;B;C;");
    EXPECT_EQ(Model::findCraylistPathById(connection, c), (std::vector<std::string> { "A", "B", "C" }));
    EXPECT_EQ(Model::findIdByPath(connection, "A;B;C;"), c);
    EXPECT_EQ(Model::findIdByPath(connection, "A;B;C"), -1);
    const long long a = SQL::findIdByParentAndTitle(connection, "A", 0, "");
    const long long b = SQL::findParentCraylistId(connection, c, "");
    EXPECT_EQ(SQL::findParentCraylistId(connection, b, ""), a);
    // An existing ancestor is reused.
    Model::addListByPath(connection, "A;D", false, "");
    EXPECT_EQ(titles(SQL::findOrderedChildren(connection, a, "")), (std::vector<std::string> { "B", "D" }));

    const long long x = add("X");
    add("beforeX", 0, x);
    add("first", 0, a);
    EXPECT_EQ(titles(SQL::getAllRootListsIds(connection, "")), (std::vector<std::string> { "first", "A", "beforeX", "X" }));
    EXPECT_EQ(titles(SQL::findOrderedChildren(connection, 0, "")), (std::vector<std::string> { "first", "A", "beforeX", "X" }));
    // The whole tree in one walk: each parent's children from the last to the first.
    SQL::OrderedListMap map;
    ASSERT_EQ(Model::returnAllOrderedCraylists(connection, map), Success);
    EXPECT_EQ(titles(map[0]), (std::vector<std::string> { "X", "beforeX", "A", "first" }));
    EXPECT_EQ(titles(map[a]), (std::vector<std::string> { "D", "B" }));
    EXPECT_EQ(titles(map[b]), (std::vector<std::string> { "C" }));
    expectValid("after adding");

    EXPECT_EQ(SQL::returnAllSubPathsOfPath(connection, "A;", ""), (std::vector<std::string> { "A;B;", "A;D;", "A;B;C;" }));
    EXPECT_TRUE(SQL::doesListOrParentExist(connection, "A;B;C;Missing;", ""));
    EXPECT_EQ(SQL::returnAllParents(connection, c, "").size(), 2u);
    EXPECT_EQ(SQL::returnAllChildRecursive(connection, a, "").size(), 3u);
    EXPECT_EQ(SQL::returnAllParentsAndChildren(connection, b, "").size(), 2u);
    EXPECT_TRUE(SQL::returnAllParents(connection, a, "").empty());
    EXPECT_EQ(SQL::findParentCraylistId(connection, 0, ""), 0);
    try {
        SQL::findParentCraylistId(connection, 999, "");
        ADD_FAILURE() << "no exception";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, ListNotFound);
        EXPECT_STREQ(e.what(), "Can't find playlist by id 999");
    }
}

// A path is titles joined by ";": an empty title or one holding ";" would give two lists one path.
TEST_F(ListTreeEditingTest, TitlesThatBreakPathsAreRefused)
{
    const long long a = add("A");
    for (const std::string title : { "", "x;y", ";" }) {
        try {
            add(title);
            ADD_FAILURE() << "added '" << title << "'";
        } catch (const exception& e) {
            EXPECT_EQ(e.code, InvalidListPath) << title;
        }
        EXPECT_EQ(Model::renameList(connection, a, title, ""), InvalidListPath) << title;
        EXPECT_THROW(SQL::addCraylistInheritParentPersisted(connection, title, 0, 0, ""), exception);
    }
    EXPECT_THROW(Model::addListByPath(connection, ";;", true, ""), exception);
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM Playlist"), "1");
    EXPECT_EQ(*SQL::getTitle(connection, a, ""), "A");
    // Aliases are written into SQL: only "", "main" and "dbN" pass.
    EXPECT_THROW(SQL::getTitle(connection, a, "main; DROP TABLE Playlist"), exception);
    EXPECT_THROW(add("Y", 0, 0, false, "x"), exception);
}

TEST_F(ListTreeEditingTest, RenamingAndFlags)
{
    const long long a = add("A");
    const long long b = add("B");
    exec(*connection, "UPDATE Playlist SET lastEditTime = '2000-01-01 00:00:00'");
    EXPECT_NE(Model::renameList(connection, b, "A", ""), Success);
    EXPECT_EQ(*SQL::getTitle(connection, b, ""), "B");
    EXPECT_EQ(*SQL::getLastEditTime(connection, b, ""), "2000-01-01 00:00:00");
    EXPECT_EQ(Model::renameList(connection, b, "B2", ""), Success);
    EXPECT_EQ(*SQL::getTitle(connection, b, ""), "B2");
    EXPECT_NE(*SQL::getLastEditTime(connection, b, ""), "2000-01-01 00:00:00");

    // Inheriting flags: under a visible parent the child is visible; at the root it is visible and
    // exported rather than NULL.
    SQL::setIsPersistedAndExported(connection, a, true, "");
    SQL::addCraylistInheritParentPersisted(connection, "child", a, 0, "");
    const long long child = SQL::findIdByParentAndTitle(connection, "child", a, "");
    EXPECT_EQ(SQL::getIsPersisted(connection, child, ""), std::optional<bool>(true));
    SQL::addCraylistInheritParentPersisted(connection, "root", 0, 0, "");
    const long long root = SQL::findIdByParentAndTitle(connection, "root", 0, "");
    EXPECT_EQ(SQL::getIsPersisted(connection, root, ""), std::optional<bool>(true));
    EXPECT_EQ(single(*connection, "SELECT isExplicitlyExported FROM Playlist WHERE id = " + std::to_string(root)), "1");

    SQL::setIsPersistedAndExported(connection, "A;", false, "");
    EXPECT_EQ(SQL::getIsPersisted(connection, child, ""), std::optional<bool>(false));
    SQL::setAllParentsPersisted(connection, child, "");
    EXPECT_EQ(SQL::getIsPersisted(connection, a, ""), std::optional<bool>(true));
    EXPECT_EQ(single(*connection, "SELECT isExplicitlyExported FROM Playlist WHERE id = " + std::to_string(a)), "0");
    EXPECT_FALSE(SQL::getTitle(connection, 999, "").has_value());
}

TEST_F(ListTreeEditingTest, MapSortOrdersAChainAndRefusesBrokenOnes)
{
    struct Case
    {
        const char* name;
        Rows input;
        int code;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        { "single", { row("A", 1, 7) }, Success, { "A" } },
        { "chain given in any order", { row("B", 2, 3), row("C", 3, 0), row("A", 1, 2) }, Success, { "A", "B", "C" } },
        { "two tails", { row("A", 1, 0), row("B", 2, 0) }, SelfReferencingEntity, { "A", "B" } },
        { "no tail", { row("A", 1, 2), row("B", 2, 1) }, SelfReferencingEntity, { "A", "B" } },
        { "missing link", { row("A", 1, 0), row("B", 2, 1), row("C", 3, 90), row("D", 4, 91) }, SelfReferencingEntity,
            { "A", "B", "C", "D" } },
        { "repeated link", { row("A", 1, 0), row("B", 2, 1), row("C", 3, 1) }, SelfReferencingEntity, { "A", "B", "C" } },
        { "self link", { row("A", 1, 0), row("B", 2, 2) }, SelfReferencingEntity, { "A", "B" } },
    };
    for (const Case& c : cases) {
        Rows sorted;
        EXPECT_EQ(Model::mapSort(c.input, sorted), c.code) << c.name;
        EXPECT_EQ(titles(sorted), c.order) << c.name;
    }
}

// Lists read from a drive are untrusted: loops and second tails give 143 or are cut, never a hang.
TEST_F(ListTreeEditingTest, BrokenChainsOnADriveAreReportedNotWalkedForever)
{
    const long long a = add("A", 0, 0, false, "db1");
    const long long b = add("B", 0, 0, false, "db1");
    add("C", 0, 0, false, "db1");
    EXPECT_EQ(titles(SQL::findOrderedChildren(connection, 0, "db1")).size(), 3u);
    // A loop between A and B beside the tail C.
    exec(*connection, "UPDATE db1.Playlist SET nextListId = -5 WHERE id = " + std::to_string(b));
    exec(*connection, "UPDATE db1.Playlist SET nextListId = " + std::to_string(b) + " WHERE id = " + std::to_string(a));
    exec(*connection, "UPDATE db1.Playlist SET nextListId = " + std::to_string(a) + " WHERE id = " + std::to_string(b));
    try {
        SQL::findOrderedChildren(connection, 0, "db1");
        ADD_FAILURE() << "no exception";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, SelfReferencingEntity);
    }
    Rows children;
    EXPECT_EQ(Model::findChildrenList(connection, 0, children, "db1"), SelfReferencingEntity);
    EXPECT_EQ(children.size(), 3u);
    // A parent loop: relatives end.
    exec(*connection, "UPDATE db1.Playlist SET parentListId = " + std::to_string(b) + " WHERE id = " + std::to_string(a));
    exec(*connection, "UPDATE db1.Playlist SET parentListId = " + std::to_string(a) + " WHERE id = " + std::to_string(b));
    EXPECT_EQ(SQL::returnAllParents(connection, a, "db1"), std::vector<long long> { b });
    EXPECT_EQ(SQL::returnAllChildRecursive(connection, a, "db1"), std::vector<long long> { b });
    exec(*connection, "DELETE FROM db1.Playlist");
}

TEST_F(ListTreeEditingTest, FreeTitlesAcrossDatabases)
{
    const std::vector<std::string> both = { "", "db1" };
    EXPECT_EQ(SQL::findNextValidTitle(connection, "New", 0, false, both), "New");
    add("New", 0, 0, false, "db1");
    EXPECT_EQ(SQL::findNextValidTitle(connection, "New", 0, false, both), "New 2");
    EXPECT_EQ(SQL::findNextValidTitle(connection, "New", 0, true, both), "New");
    add("New 2");
    EXPECT_EQ(SQL::findNextValidTitle(connection, "New", 0, false, both), "New 3");
    EXPECT_EQ(SQL::findNextValidTitle(connection, "New", 0, false, { "" }), "New");

    // After aggregation a list has one id in every database.
    exec(*connection, "INSERT INTO Playlist (id, title, parentListId, nextListId, isPersisted) VALUES (50, 'Same', 0, 0, 0)");
    exec(*connection, "INSERT INTO db1.Playlist (id, title, parentListId, nextListId, isPersisted) VALUES (50, 'Same', 0, 0, 0)");
    EXPECT_EQ(SQL::findListInParentWithMatchingName(connection, 0, 50, {}, both), std::optional<long long>(50));
    EXPECT_FALSE(SQL::findListInParentWithMatchingName(connection, 0, add("Only"), {}, both).has_value());
    EXPECT_EQ(Model::findListInParentWithMatchingNameAndIsPersitedFalse(connection, 0, 50, both),
        std::optional<long long>(50));
    SQL::setIsPersistedAndExported(connection, 50, true, "db1");
    EXPECT_FALSE(Model::findListInParentWithMatchingNameAndIsPersitedFalse(connection, 0, 50, both).has_value());
    EXPECT_TRUE(SQL::nameExistInChildren(connection, 0, "New", "db1"));
    EXPECT_FALSE(SQL::nameExistInChildren(connection, 0, "New 2", "db1"));
    EXPECT_NE(Model::findCraylistByName(connection, 0, "New", "db1"), nullptr);
    EXPECT_EQ(Model::findCraylistByName(connection, 0, "Nope", "db1"), nullptr);
}

TEST_F(ListTreeEditingTest, RemovingListsKeepsChainsAndNeverDeletesListsHoldingTracks)
{
    const long long a = add("A");
    const long long b = add("B");
    const long long c = add("C");
    const long long sub = add("Sub", b);
    const long long leaf = add("Leaf", sub);
    exec(*connection, "INSERT INTO PlaylistEntity (listId, trackId, databaseUuid, nextEntityId, membershipReference) "
                      "VALUES (" + std::to_string(leaf) + ", 1, 'u', 0, 0), (" + std::to_string(sub) + ", 1, 'u', 0, 1), ("
            + std::to_string(b) + ", 1, 'u', 0, 1)");
    // Only weak entries in B, and its subtree holds a track: nothing goes.
    EXPECT_EQ(SQL::deleteCraylistIfEmpty(connection, b, ""), Success);
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM Playlist"), "5");
    EXPECT_EQ(SQL::deleteCraylistIfEmpty(connection, a, ""), Success);
    EXPECT_EQ(children(0), (std::vector<std::string> { "B", "C" }));
    SQL::removeList(connection, b, "");
    EXPECT_EQ(children(0), (std::vector<std::string> { "C" }));
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM PlaylistEntity"), "0");
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM Playlist"), "1");
    add("D");
    add("E", c);
    EXPECT_EQ(Model::removeAllLists(connection), Success);
    EXPECT_EQ(single(*connection, "SELECT COUNT(*) FROM Playlist"), "0");
    EXPECT_EQ(Model::removeAllLists(nullptr), DatabaseUnavailable);
}
