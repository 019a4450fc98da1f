#include "Librarian/Craylists.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Transaction.h"
#include "ListSql.h"

#include <vyx/PathUtils.h>

namespace librarian {

using namespace lists;
using Kind = DatabaseConnectionInterface::EStatementType;

// ---- adding and renaming ----

void CraylistsQueries::SQL::addCraylist(const Connection& c, const std::string& title, long long parentId,
    long long nextId, bool visible, const std::string& alias)
{
    checkTitle(title);
    const std::string p = prefixOf(alias);
    if (visible)
        checkParentsReachRoot(*c, p);
    run(*c,
        "INSERT INTO " + p
            + "Playlist (id, title, parentListId, nextListId, isPersisted, isExplicitlyExported, lastEditTime)VALUES ( "
              "(SELECT IFNULL(MAX(id), 0) + 1 FROM "
            + p + "Playlist), ? , ? , ?, ?, ?, DATETIME('now') ) ",
        { title, parentId, nextId, visible, visible });
}

void CraylistsQueries::SQL::addCraylistInheritParentPersisted(
    const Connection& c, const std::string& title, long long parentId, long long nextId, const std::string& alias)
{
    checkTitle(title);
    const std::string p = prefixOf(alias);
    checkParentsReachRoot(*c, p);
    // Under the root there is no parent row: such a list is visible and exported (a NULL flag
    // would hide it and drop it from aggregation).
    run(*c,
        "INSERT INTO " + p
            + "Playlist \n(id, title, parentListId, nextListId, isPersisted, lastEditTime, isExplicitlyExported) \nVALUES "
              "\n( \n\t(SELECT IFNULL(MAX(id), 0) + 1 FROM "
            + p + "Playlist), \n\t?, \n\t?, \n\t?, \n\tCOALESCE((SELECT isPersisted FROM " + p
            + "Playlist WHERE id = ? ), 1), \n\tdatetime('now'), \n\tCOALESCE((SELECT isExplicitlyExported FROM " + p
            + "Playlist WHERE id = ? ), 1) \n) \n",
        { title, parentId, nextId, parentId, parentId });
}

void CraylistsQueries::SQL::setCraylistName(
    const Connection& c, long long listId, const std::string& title, const std::string& alias)
{
    checkTitle(title);
    runCached(*c, "Playlist" + alias, static_cast<Kind>(74),
        "UPDATE " + prefixOf(alias) + "Playlist SET title  = ? WHERE id = ? ", { title, listId });
}

void CraylistsQueries::SQL::setClistTimeNow(const Connection& c, long long listId, std::string alias)
{
    runCached(*c, "Playlist" + alias, static_cast<Kind>(71),
        "UPDATE " + prefixOf(alias) + "Playlist SET lastEditTime = DATETIME('now') WHERE id = ? ", { listId });
}

void CraylistsQueries::SQL::setIsPersistedAndExported(
    const Connection& c, long long listId, bool flag, const std::string& alias)
{
    checkParentsReachRoot(*c, prefixOf(alias));
    run(*c, "UPDATE " + prefixOf(alias) + "Playlist SET isPersisted = ?, isExplicitlyExported = ? WHERE id = ? ",
        { flag, flag, listId });
}

void CraylistsQueries::SQL::setIsPersistedAndExported(
    const Connection& c, const std::string& path, bool flag, const std::string& alias)
{
    checkParentsReachRoot(*c, prefixOf(alias));
    const std::string p = prefixOf(alias);
    run(*c,
        "UPDATE " + p + "Playlist SET isPersisted = ?, isExplicitlyExported = ? \nWHERE id in (SELECT PlaylistPath.id FROM "
            + p + "PlaylistPath WHERE path = ?)",
        { flag, flag, path });
}

void CraylistsQueries::SQL::setAllParentsPersisted(const Connection& c, long long listId, const std::string& alias)
{
    const std::string t = prefixOf(alias) + "Playlist";
    checkParentsReachRoot(*c, prefixOf(alias));
    // Bounded by the number of lists: a parent loop on a damaged file ends.
    run(*c,
        "WITH RECURSIVE OrderedList AS ( SELECT id, parentListId, 1 AS n FROM " + t
            + " WHERE id = ? UNION ALL SELECT c.id, c.parentListId, o.n + 1 FROM " + t
            + " c INNER JOIN OrderedList o ON c.id = o.parentListId WHERE o.n < (SELECT COUNT(*) FROM " + t
            + ")) UPDATE " + t + " SET isPersisted = ?WHERE id IN (SELECT id FROM OrderedList);",
        { listId, true });
}

long long CraylistsDatabaseModel::addList(const Connection& c, const std::string& title, long long parentId,
    long long nextId, bool visible, const std::string& alias)
{
    CraylistsQueries::SQL::addCraylist(c, title, parentId, nextId, visible, alias);
    return c->retrieveLastInsertedId();
}

long long CraylistsDatabaseModel::addListByPath(
    Connection c, const std::string& path, bool visible, const std::string& alias)
{
    const std::vector<std::string> parts = vyxUtils::path::splitPath(path);
    if (parts.empty())
        throw exception(InvalidListPath, "A list path names no list");
    long long parent = 0;
    if (parts.size() > 1) {
        std::string parentPath;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            parentPath += parts[i] + ";";
        parent = CraylistsQueries::SQL::findIdByPath(c, parentPath, alias);
        if (parent == -1)
            parent = addListByPath(c, parentPath, visible, alias);
    }
    CraylistsQueries::SQL::addCraylist(c, parts.back(), parent, 0, visible, alias);
    return c->retrieveLastInsertedId();
}

int CraylistsDatabaseModel::renameList(
    const Connection& c, long long listId, const std::string& title, const std::string& alias)
{
    try {
        CraylistsQueries::SQL::setCraylistName(c, listId, title, alias);
        CraylistsQueries::SQL::setClistTimeNow(c, listId, alias);
    } catch (const exception& e) {
        return e.code;
    }
    return Success;
}

// ---- removing ----

namespace {
// Every entry of the list and its subtree gets a negated track id first: the delete trigger then
// leaves them alone instead of relinking each deleted row through the whole chain.
void negateSubtreeEntries(DatabaseConnectionInterface& c, long long listId, const std::string& p)
{
    run(c,
        descendantsCte(p, true) + "UPDATE " + p
            + "PlaylistEntity SET trackId = -(trackId) WHERE trackId > 0 AND listId IN (SELECT id FROM Down)",
        { listId });
}
} // namespace

void CraylistsQueries::SQL::removeList(const Connection& c, long long listId, const std::string& alias)
{
    const std::string p = prefixOf(alias);
    RollbackTransaction transaction(c);
    negateSubtreeEntries(*c, listId, p);
    runCached(*c, "Playlist" + alias, static_cast<Kind>(76), "DELETE FROM " + p + "Playlist WHERE id = ? ", { listId });
    transaction.commit();
    c->dataWasRemoved();
}

int CraylistsQueries::SQL::deleteCraylistIfEmpty(const Connection& c, long long listId, const std::string& alias)
{
    const std::string p = prefixOf(alias);
    // Empty means no entry anywhere in the subtree, whatever the weak entries above say.
    auto statement = c->prepareStatement(descendantsCte(p, true) + "\nDELETE FROM " + p + "Playlist \nWHERE id = ? \nAND NOT EXISTS \n( \n  SELECT 1 AS CraylistInUse \n  FROM " + p
        + "PlaylistEntity \n  WHERE PlaylistEntity.listId IN (SELECT id FROM Down) \n)");
    std::lock_guard<StatementInterface> lock(*statement);
    EErrorCode code = statement->bindValue(SqlValue(listId), 1);
    if (code == Success)
        code = statement->bindValue(SqlValue(listId), 2);
    return code == Success ? statement->executeForNoResult() : code;
}

int CraylistsDatabaseModel::removeAllLists(Connection c)
{
    if (!c)
        return DatabaseUnavailable;
    try {
        RollbackTransaction transaction(c);
        for (const std::string& sql : { std::string("UPDATE PlaylistEntity SET trackId = -(trackId) WHERE trackId > 0"),
                 "DELETE FROM " + CraylistEntitiesMappingClass::kTableName,
                 "DELETE FROM " + CraylistsMappingClass::kTableName }) {
            std::shared_ptr<StatementInterface> statement;
            EErrorCode code = c->prepareStatement(sql, statement);
            if (code == Success) {
                std::lock_guard<StatementInterface> lock(*statement);
                code = statement->executeForNoResult();
            }
            if (code != Success)
                return code;
        }
        transaction.commit();
    } catch (const exception& e) {
        return e.code;
    }
    c->dataWasRemoved();
    return Success;
}

} // namespace librarian
