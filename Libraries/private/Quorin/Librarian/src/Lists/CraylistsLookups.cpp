#include "Librarian/Craylists.h"
#include "Librarian/Exception.h"
#include "Librarian/ListQueryHelpers.h"
#include "Librarian/StatementInterface.h"
#include "ListSql.h"

#include <mutex>
#include <unordered_map>
#include <vyx/PathUtils.h>

namespace librarian {

using namespace lists;
using Kind = DatabaseConnectionInterface::EStatementType;
using Rows = std::vector<std::shared_ptr<CraylistsMappingClass>>;

namespace {

constexpr Kind kind(int value)
{
    return static_cast<Kind>(value);
}

template<typename T>
std::optional<T> firstValue(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<SqlValue>& values)
{
    auto statement = connection.prepareStatement(sql);
    for (auto& row : fetchRows<T>(*statement, values))
        return std::get<0>(row);
    return std::nullopt;
}

std::optional<long long> firstCachedId(DatabaseConnectionInterface& connection, const std::string& key, Kind k,
    const std::string& sql, const std::vector<SqlValue>& values)
{
    auto statement = connection.getOrCreateCachedStatement(key, k, sql);
    for (auto& row : fetchRows<long long>(*statement, values))
        if (std::get<0>(row))
            return std::get<0>(row);
    return std::nullopt;
}

std::vector<long long> ids(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<SqlValue>& values)
{
    return queryIntegers(connection, sql, values);
}

std::vector<std::string> texts(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<SqlValue>& values)
{
    std::vector<std::string> result;
    auto statement = connection.prepareStatement(sql);
    for (auto& row : fetchRows<std::string>(*statement, values))
        if (std::get<0>(row))
            result.push_back(*std::get<0>(row));
    return result;
}

std::string aliasOrMain(const std::string& alias)
{
    checkAlias(alias);
    return alias.empty() ? std::string("main") : alias;
}

} // namespace

// ---- single-column reads ----

std::optional<std::string> CraylistsQueries::SQL::getTitle(const Connection& c, long long listId, const std::string& alias)
{
    return firstValue<std::string>(*c, "SELECT title FROM " + prefixOf(alias) + "Playlist WHERE id = ?", { listId });
}

std::optional<long long> CraylistsQueries::SQL::getParentCraylistId(
    const Connection& c, long long listId, const std::string& alias)
{
    return firstValue<long long>(*c, "SELECT parentListId FROM " + prefixOf(alias) + "Playlist WHERE id = ?", { listId });
}

std::optional<long long> CraylistsQueries::SQL::getNextCraylistId(const Connection& c, long long listId, const std::string& alias)
{
    return firstValue<long long>(*c, "SELECT nextListId FROM " + prefixOf(alias) + "Playlist WHERE id = ?", { listId });
}

std::optional<std::string> CraylistsQueries::SQL::getLastEditTime(
    const Connection& c, long long listId, const std::string& alias)
{
    return firstValue<std::string>(*c, "SELECT lastEditTime FROM " + prefixOf(alias) + "Playlist WHERE id = ?", { listId });
}

std::optional<bool> CraylistsQueries::SQL::getIsPersisted(const Connection& c, long long listId, const std::string& alias)
{
    return firstValue<bool>(*c, "SELECT isPersisted FROM " + prefixOf(alias) + "Playlist WHERE id = ?", { listId });
}

long long CraylistsQueries::SQL::findParentCraylistId(const Connection& c, long long listId, const std::string& alias)
{
    if (listId == 0)
        return 0;
    const auto id = firstCachedId(*c, alias + "Playlist", kind(80),
        "SELECT parentListId FROM " + prefixOf(alias) + "Playlist WHERE id = ?", { listId });
    if (!id)
        throw exception(ListNotFound, "Can't find playlist by id " + std::to_string(listId));
    return *id;
}

long long CraylistsDatabaseModel::findParentId(const Connection& c, long long listId, const std::string& alias)
{
    return CraylistsQueries::SQL::findParentCraylistId(c, listId, alias);
}

long long CraylistsQueries::SQL::findNextCraylistId(const Connection& c, long long listId, const std::string& alias)
{
    const auto id = firstCachedId(*c, "Playlist" + alias, kind(88),
        "SELECT nextListId FROM " + prefixOf(alias) + "Playlist WHERE id = ?", { listId });
    if (!id)
        throw exception(ListNotFound, "Can't find playlist by id " + std::to_string(listId));
    return *id;
}

// ---- ordered listing ----

int CraylistsQueries::SQL::findOrderedLists(
    Connection c, bool visibility, OrderedListMap& map, const std::vector<std::string>& aliases)
{
    std::string key = "Playlist";
    for (const std::string& alias : aliases) {
        checkAlias(alias);
        key += alias;
    }
    const Kind k = !visibility ? kind(89) : aliases.empty() ? kind(90) : kind(91);
    CraylistsMappingClass sample;
    std::shared_ptr<StatementInterface> statement;
    const EErrorCode code = getStatement(c, key, k, statement, [&](std::stringstream& sql) {
        linkedIdCteSqlBuilder(sql, CraylistsMappingClass::kTableName, CraylistsMappingClass::kColumnNameId,
            CraylistsMappingClass::kColumnNameNextListId, 0,
            { &sample.id(), &sample.title(), &sample.parentListId(), &sample.isPersisted(),
                &sample.isExplicitlyExported() },
            "", false, "", false, visibility, aliases);
    });
    if (code != Success)
        return code;
    for (auto& [id, title, parent, persisted, exported] :
        fetchRows<long long, std::string, long long, bool, bool>(*statement, {})) {
        if (!id || !title || !parent || !persisted || !exported)
            continue;
        auto row = std::make_shared<CraylistsMappingClass>();
        row->id().setValue(*id);
        row->title().setValue(*title);
        row->parentListId().setValue(*parent);
        row->isPersisted().setValue(*persisted);
        row->isExplicitlyExported().setValue(*exported);
        map[*parent].push_back(row);
    }
    return Success;
}

int CraylistsQueries::SQL::findAllOrderedLists(const Connection& c, OrderedListMap& map)
{
    return findOrderedLists(c, false, map, {});
}

int CraylistsDatabaseModel::returnAllOrderedCraylists(const Connection& c, OrderedListMap& map)
{
    return CraylistsQueries::SQL::findOrderedLists(c, false, map, {});
}

int CraylistsDatabaseModel::returnVisibleOrderedCraylists(
    const Connection& c, OrderedListMap& map, const std::vector<std::string>& aliases)
{
    return CraylistsQueries::SQL::findOrderedLists(c, true, map, aliases);
}

std::vector<long long> CraylistsQueries::SQL::findOrderedChildren(
    const Connection& c, long long parentId, const std::string& alias)
{
    const std::string table = prefixOf(alias) + "Playlist";
    CraylistsMappingClass sample;
    std::shared_ptr<StatementInterface> statement;
    const EErrorCode code = getStatement(c, "Playlist" + alias, kind(72), statement, [&](std::stringstream& sql) {
        linkedIdCteSqlBuilder(sql, table, "id", "nextListId", 0, { &sample.id() }, "parentListId", false, "", true,
            false, {});
    });
    if (code != Success)
        throw exception(code, "");
    std::vector<long long> result;
    for (auto& [id] : fetchRows<long long>(*statement, { parentId }))
        if (id)
            result.push_back(*id);
    if (static_cast<long long>(result.size())
        != queryInteger(*c, "SELECT COUNT(*) FROM " + table + " WHERE parentListId = ?", { parentId }))
        checkChain(*c, table, "nextListId", "parentListId", parentId);
    return result;
}

int CraylistsDatabaseModel::mapSort(const Rows& siblings, Rows& sorted)
{
    if (siblings.size() < 2) {
        sorted = siblings;
        return Success;
    }
    // Every row is reached exactly once from the one tail; a missing link, a repeated link or a
    // second tail is a broken chain, reported with the rows in input order.
    std::unordered_map<long long, size_t> byNext;
    Rows out;
    long long current = 0;
    bool tailFound = false;
    bool broken = false;
    for (size_t i = 0; i < siblings.size(); ++i) {
        const long long next = siblings[i]->nextListId().getValue();
        if (next != 0) {
            if (!byNext.emplace(next, i).second)
                broken = true;
        } else if (!tailFound) {
            tailFound = true;
            out.push_back(siblings[i]);
            current = siblings[i]->id().getValue();
        } else {
            broken = true;
        }
    }
    if (!tailFound)
        broken = true;
    for (size_t step = 1; !broken && step < siblings.size(); ++step) {
        const auto found = byNext.find(current);
        if (found == byNext.end() || siblings[found->second]->id().getValue() == current) {
            broken = true;
            break;
        }
        out.push_back(siblings[found->second]);
        current = siblings[found->second]->id().getValue();
    }
    if (broken) {
        sorted = siblings;
        return SelfReferencingEntity;
    }
    sorted.assign(out.rbegin(), out.rend());
    return Success;
}

int CraylistsDatabaseModel::findChildrenList(
    const Connection& c, long long parentId, Rows& children, const std::string& alias)
{
    checkAlias(alias);
    CraylistsMappingClass sample;
    Rows found;
    const EErrorCode code = CraylistsMappingClass::findWhere(
        *c, { { sample.parentListId(), Equal, SqlValue(parentId) } }, {}, found, alias);
    if (code != Success)
        return code;
    const auto database = c->getDatabase();
    for (auto& row : found)
        row->setDatabase(database);
    return mapSort(found, children);
}

int CraylistsDatabaseModel::findAll(const Connection& c, Rows& rows)
{
    return CraylistsMappingClass::findWhere(*c, {}, {}, rows);
}

std::shared_ptr<CraylistsMappingClass> CraylistsDatabaseModel::findCraylistByName(
    const Connection& c, long long parentId, const std::string& title, const std::string& alias)
{
    checkAlias(alias);
    CraylistsMappingClass sample;
    Rows found;
    if (CraylistsMappingClass::findWhere(*c,
            { { sample.parentListId(), Equal, SqlValue(parentId) }, { sample.title(), Equal, SqlValue(title) } }, {},
            found, alias)
            != Success
        || found.size() != 1)
        return nullptr;
    return found.front();
}

// ---- titles ----

long long CraylistsQueries::SQL::findIdByParentAndTitle(
    const Connection& c, const std::string& title, long long parentId, const std::string& alias)
{
    return queryInteger(*c, "SELECT id FROM " + mainPrefixOf(alias) + "Playlist WHERE title = ? AND parentListId = ?",
        { title, parentId }, 0);
}

bool CraylistsQueries::SQL::nameExistInChildren(
    const Connection& c, long long parentId, const std::string& title, const std::string& alias)
{
    std::shared_ptr<StatementInterface> statement = c->getStatementFor("Playlist" + alias, kind(85));
    if (!statement) {
        const std::string sql = "SELECT id FROM " + prefixOf(alias) + "Playlist WHERE parentListId = ?  AND title = ? ";
        const EErrorCode code = c->prepareStatement(sql, statement);
        if (code != Success)
            throw exception(code, "couldn't generate query");
        c->setStatementFor("Playlist" + alias, kind(85), statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    EErrorCode code = statement->bindValue(SqlValue(parentId), 1);
    if (code == Success)
        code = statement->bindValue(SqlValue(title), 2);
    if (code != Success)
        throw exception(code, "couldn't bind values to query");
    code = statement->executeForNextResult();
    if (code == Success)
        return true;
    if (code == NoMoreRows)
        return false;
    throw exception(code, "query failed seeking name");
}

std::optional<long long> CraylistsQueries::SQL::findListInParentWithMatchingName(const Connection& c,
    long long parentId, long long listId, const std::vector<ExtraCondition>& conditions,
    const std::vector<std::string>& aliases)
{
    std::string sql;
    std::vector<SqlValue> values;
    for (const std::string& alias : aliases) {
        const std::string a = aliasOrMain(alias);
        if (!sql.empty())
            sql += "UNION ALL ";
        sql += "SELECT id FROM " + a + ".Playlist \nWHERE parentListId = ? \n  AND title = (SELECT title FROM " + a
            + ".Playlist WHERE id = ?) \n";
        values.push_back(parentId);
        values.push_back(listId);
        for (const auto& [column, value] : conditions) {
            sql += "  AND " + column->getColumnName() + " = ? \n";
            values.push_back(value);
        }
    }
    auto rows = fetchRows<long long>(*c->prepareStatement(sql), values);
    if (rows.size() != aliases.size() || rows.empty())
        return std::nullopt;
    return std::get<0>(rows.front());
}

std::optional<long long> CraylistsDatabaseModel::findListInParentWithMatchingNameAndIsPersitedFalse(
    const Connection& c, long long parentId, long long listId, const std::vector<std::string>& aliases)
{
    CraylistsMappingClass sample;
    return CraylistsQueries::SQL::findListInParentWithMatchingName(
        c, parentId, listId, { { &sample.isPersisted(), SqlValue(false) } }, aliases);
}

std::string CraylistsQueries::SQL::findNextValidTitle(const Connection& c, const std::string& defaultTitle,
    long long parentId, bool persistedOnly, const std::vector<std::string>& aliases)
{
    std::string unionAll;
    for (const std::string& alias : aliases) {
        if (!unionAll.empty())
            unionAll += "UNION ";
        unionAll += "SELECT id, title, parentListId, isPersisted FROM " + aliasOrMain(alias) + ".Playlist ";
    }
    const std::string persisted = persistedOnly ? "AND CraylistsPersist.isPersisted > 0 " : "";
    const std::string sql = "WITH RECURSIVE defaultTitle AS (SELECT ? as title, ? as parentId), UnionAllCraylists AS ( "
        + unionAll
        + "), CraylistsPersist AS ( SELECT id, title, parentListId, SUM(isPersisted) as isPersisted FROM "
          "UnionAllCraylists GROUP BY id, title, parentListId ), OrderedList AS ( SELECT 2 as suffix FROM "
          "CraylistsPersist, defaultTitle WHERE CraylistsPersist.title = defaultTitle.title AND "
          "CraylistsPersist.parentListId = defaultTitle.parentId "
        + persisted
        + "UNION ALL SELECT suffix + 1 FROM CraylistsPersist, defaultTitle INNER JOIN OrderedList ON "
          "CraylistsPersist.title = (defaultTitle.title || ' ' || suffix) AND CraylistsPersist.parentListId = "
          "defaultTitle.parentId "
        + persisted + ") SELECT title || IFNULL(' ' || MAX(suffix), '') FROM defaultTitle LEFT JOIN OrderedList";
    const auto found = texts(*c, sql, { defaultTitle, parentId });
    if (found.empty())
        throw exception(NoMoreRows, "Can't find next valid title in parent list id " + std::to_string(parentId)
                + " with default title " + defaultTitle);
    return found.front();
}

// ---- paths and relatives ----

long long CraylistsQueries::SQL::findIdByPath(const Connection& c, const std::string& path, const std::string& alias)
{
    checkParentsReachRoot(*c, prefixOf(alias));
    const auto id = firstCachedId(*c, "Playlist" + alias, kind(130),
        "SELECT id FROM " + prefixOf(alias) + "PlaylistPath WHERE path = ? ", { path });
    return id ? *id : -1;
}

long long CraylistsDatabaseModel::findIdByPath(const Connection& c, const std::string& path)
{
    return CraylistsQueries::SQL::findIdByPath(c, path, "");
}

std::string CraylistsQueries::SQL::findPathById(const Connection& c, long long listId, const std::string& alias)
{
    checkParentsReachRoot(*c, prefixOf(alias));
    auto statement = c->getOrCreateCachedStatement(
        "Playlist" + alias, kind(129), "SELECT path FROM " + prefixOf(alias) + "PlaylistPath WHERE id = ? ");
    for (auto& [path] : fetchRows<std::string>(*statement, { listId }))
        if (path)
            return *path;
    throw exception(ListNotFound, "Can't find playlist id " + std::to_string(listId));
}

std::string CraylistsDatabaseModel::findPathById(const Connection& c, long long listId)
{
    return CraylistsQueries::SQL::findPathById(c, listId, "");
}

std::vector<std::string> CraylistsDatabaseModel::findCraylistPathById(const Connection& c, long long listId)
{
    return vyxUtils::path::splitPath(findPathById(c, listId));
}

std::vector<long long> CraylistsQueries::SQL::getAllRootListsIds(const Connection& c, const std::string& alias)
{
    checkParentsReachRoot(*c, prefixOf(alias));
    const std::string p = prefixOf(alias);
    return ids(*c, "SELECT id FROM " + p + "Playlist JOIN " + p
            + "PlaylistPath USING (id) WHERE parentListId = 0 ORDER BY position DESC",
        {});
}

bool CraylistsQueries::SQL::doesListOrParentExist(const Connection& c, const std::string& path, const std::string& alias)
{
    checkParentsReachRoot(*c, mainPrefixOf(alias));
    const std::string p = mainPrefixOf(alias);
    return queryInteger(*c,
               "SELECT MAX( (INSTR(?, path) == 1) ) FROM " + p + "PlaylistPath JOIN " + p
                   + "Playlist USING (id) WHERE isPersisted = 1",
               { path }, 0)
        == 1;
}

std::vector<std::string> CraylistsQueries::SQL::returnAllSubPathsOfPath(
    const Connection& c, const std::string& path, const std::string& alias)
{
    checkParentsReachRoot(*c, mainPrefixOf(alias));
    return texts(*c,
        "SELECT path FROM " + mainPrefixOf(alias)
            + "PlaylistPath WHERE ( INSTR( path, ?) == 1 AND ? != path) ORDER BY position DESC",
        { path, path });
}

std::vector<std::string> CraylistsQueries::SQL::returnAllPlaylistPath(const Connection& c)
{
    checkParentsReachRoot(*c, std::string());
    return texts(*c, "SELECT path FROM PlaylistPath ", {});
}


std::vector<long long> CraylistsQueries::SQL::returnAllParents(const Connection& c, long long listId, const std::string& alias)
{
    const std::string p = mainPrefixOf(alias);
    auto result = ids(*c, ancestorsCte(p) + "SELECT id FROM " + p + "Playlist WHERE id IN (SELECT id FROM Up) ", { listId });
    result.erase(std::remove(result.begin(), result.end(), listId), result.end());
    return result;
}

std::vector<long long> CraylistsQueries::SQL::returnAllChildRecursive(
    const Connection& c, long long listId, const std::string& alias)
{
    const std::string p = mainPrefixOf(alias);
    auto result = ids(*c, descendantsCte(p, false) + "SELECT id FROM " + p + "Playlist WHERE id IN (SELECT id FROM Down) ", { listId });
    result.erase(std::remove(result.begin(), result.end(), listId), result.end());
    return result;
}

std::vector<long long> CraylistsQueries::SQL::returnAllParentsAndChildren(
    const Connection& c, long long listId, const std::string& alias)
{
    std::vector<long long> result = returnAllParents(c, listId, alias);
    for (long long id : returnAllChildRecursive(c, listId, alias))
        if (std::find(result.begin(), result.end(), id) == result.end())
            result.push_back(id);
    return result;
}

} // namespace librarian
