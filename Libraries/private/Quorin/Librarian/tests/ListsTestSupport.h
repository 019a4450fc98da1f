#pragma once

// Real library database files for the list tests: a main file made by the library's own schema
// steps with a second one attached as "db1" from the start, and one checker of every invariant
// the list tables keep, run after each step.

#include "TablesTestSupport.h"

#include "Librarian/Craylists.h"
#include "Librarian/Exception.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace librarian::liststest {

using namespace librarian::tablestest;

// Every broken rule of the list tables of database `alias` ("main", "db1", ...), one text each:
// sibling chains (one tail per parent, links within the parent, every sibling reachable), no
// parent loops or orphans, entry chains likewise, no marker left, and membership (a list's parent
// holds each of its tracks; a weak entry counts exactly the children that hold its track).
inline std::vector<std::string> listInvariantViolations(DatabaseConnectionInterface& c, const std::string& alias)
{
    const std::string p = alias + ".";
    const std::string lists = p + "Playlist";
    const std::string entries = p + "PlaylistEntity";
    const std::string bound = "(SELECT COUNT(*) + 1 FROM " + lists + ")";
    const std::string entryBound = "(SELECT COUNT(*) + 1 FROM " + entries + ")";
    const std::vector<std::pair<std::string, std::string>> checks = {
        { "list marker", "SELECT id FROM " + lists + " WHERE nextListId < 0 OR parentListId < 0 OR nextListId IS NULL"
              + " OR parentListId IS NULL" },
        { "parent without one tail",
            "SELECT parentListId FROM " + lists + " GROUP BY parentListId HAVING SUM(nextListId = 0) <> 1" },
        { "sibling link leaves its parent",
            "SELECT a.id FROM " + lists + " a WHERE a.nextListId > 0 AND NOT EXISTS (SELECT 1 FROM " + lists
                + " b WHERE b.id = a.nextListId AND b.parentListId = a.parentListId)" },
        { "sibling not reachable",
            "WITH RECURSIVE W(id, parent, n) AS (SELECT id, parentListId, 1 FROM " + lists
                + " WHERE nextListId = 0 UNION SELECT c.id, c.parentListId, w.n + 1 FROM " + lists
                + " c JOIN W w ON c.nextListId = w.id AND c.parentListId = w.parent WHERE w.n < " + bound
                + ") SELECT g.parentListId FROM (SELECT parentListId, COUNT(*) AS n FROM " + lists
                + " GROUP BY parentListId) g WHERE g.n <> (SELECT COUNT(DISTINCT id) FROM W WHERE W.parent = "
                  "g.parentListId)" },
        { "list not under the root",
            "WITH RECURSIVE U(id, parent, n) AS (SELECT id, parentListId, 0 FROM " + lists
                + " UNION ALL SELECT u.id, l.parentListId, u.n + 1 FROM U u JOIN " + lists
                + " l ON l.id = u.parent WHERE u.n < " + bound + ") SELECT id FROM U GROUP BY id HAVING SUM(parent = 0) = 0" },
        { "entry marker", "SELECT id FROM " + entries + " WHERE nextEntityId < 0 OR trackId <= 0 OR nextEntityId IS NULL"
              + " OR trackId IS NULL OR membershipReference IS NULL OR membershipReference < 0" },
        { "entry of a missing list",
            "SELECT id FROM " + entries + " e WHERE NOT EXISTS (SELECT 1 FROM " + lists + " l WHERE l.id = e.listId)" },
        { "list without one tail entry",
            "SELECT listId FROM " + entries + " GROUP BY listId HAVING SUM(nextEntityId = 0) <> 1" },
        { "entry link leaves its list",
            "SELECT a.id FROM " + entries + " a WHERE a.nextEntityId > 0 AND NOT EXISTS (SELECT 1 FROM " + entries
                + " b WHERE b.id = a.nextEntityId AND b.listId = a.listId)" },
        { "entry linked twice",
            "SELECT listId, nextEntityId FROM " + entries + " GROUP BY listId, nextEntityId HAVING COUNT(*) > 1" },
        { "entry not reachable",
            "WITH RECURSIVE W(id, list, n) AS (SELECT id, listId, 1 FROM " + entries
                + " WHERE nextEntityId = 0 UNION SELECT c.id, c.listId, w.n + 1 FROM " + entries
                + " c JOIN W w ON c.nextEntityId = w.id AND c.listId = w.list WHERE w.n < " + entryBound
                + ") SELECT g.listId FROM (SELECT listId, COUNT(*) AS n FROM " + entries
                + " GROUP BY listId) g WHERE g.n <> (SELECT COUNT(DISTINCT id) FROM W WHERE W.list = g.listId)" },
        { "parent misses a child's track",
            "SELECT e.id FROM " + entries + " e JOIN " + lists + " l ON l.id = e.listId WHERE l.parentListId <> 0"
                + " AND NOT EXISTS (SELECT 1 FROM " + entries + " q WHERE q.listId = l.parentListId"
                + " AND q.trackId = e.trackId AND q.databaseUuid = e.databaseUuid)" },
        { "weak count differs from the children holding the track",
            "SELECT e.id FROM " + entries + " e WHERE e.membershipReference > 0 AND e.membershipReference <> (SELECT"
                + " COUNT(*) FROM " + entries + " q JOIN " + lists + " l ON l.id = q.listId WHERE l.parentListId ="
                + " e.listId AND q.trackId = e.trackId AND q.databaseUuid = e.databaseUuid)" },
    };
    std::vector<std::string> violations;
    for (const auto& [name, sql] : checks) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(c.getConnection(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            violations.push_back(name + ": cannot prepare: " + sqlite3_errmsg(c.getConnection()));
            continue;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            violations.push_back(alias + " " + name + ": " + (text ? reinterpret_cast<const char*>(text) : "NULL"));
        }
        sqlite3_finalize(statement);
    }
    return violations;
}

class ListsFixture : public TablesFixture
{
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        NewDatabaseSchema::restoreLibraryTables();
        mainDb = librarian->addDatabase(path("m.db"), MainDatabase);
        secondDb = librarian->addDatabase(path("d1.db"), MainDatabase);
        // Make the second file with its schema, then attach it to the main connection.
        open(secondDb);
        connection = std::shared_ptr<DatabaseConnectionSqlite>(open(mainDb).release());
        exec(*connection, "ATTACH DATABASE ? AS db1", { SqlValue(path("d1.db")) });
    }

    void TearDown() override { expectValid(); }

    // Adds a scoped failure for every broken invariant of both files.
    void expectValid(const std::string& where = {})
    {
        for (const std::string& alias : { std::string("main"), std::string("db1") }) {
            const auto violations = listInvariantViolations(*connection, alias);
            for (const auto& v : violations)
                ADD_FAILURE() << where << ": " << v;
        }
    }

    // Titles of the children of `parent` in sibling order (first to last).
    std::vector<std::string> children(long long parent, const std::string& alias = "main")
    {
        std::vector<std::string> result;
        for (const auto& row :
            rows(*connection,
                "WITH RECURSIVE W(id, title, n) AS (SELECT id, title, 1 FROM " + alias + ".Playlist WHERE parentListId = "
                    + std::to_string(parent) + " AND nextListId = 0 UNION ALL SELECT c.id, c.title, w.n + 1 FROM "
                    + alias + ".Playlist c JOIN W w ON c.nextListId = w.id WHERE w.n < 1000) SELECT title FROM W "
                      "ORDER BY n DESC"))
            result.push_back(row[0]);
        return result;
    }

    long long listId(const std::string& title, const std::string& alias = "main")
    {
        auto r = rows(*connection, "SELECT id FROM " + alias + ".Playlist WHERE title = '" + title + "'");
        return r.empty() ? -1 : std::stoll(r.front().front());
    }

    std::shared_ptr<TestDatabase> mainDb;
    std::shared_ptr<TestDatabase> secondDb;
    std::shared_ptr<DatabaseConnectionInterface> connection;
};

} // namespace librarian::liststest
