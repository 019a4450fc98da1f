#include "Librarian/ListQueryHelpers.h"

#include "Librarian/Exception.h"
#include "Librarian/MappingClass.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Value.h"
#include "ListSql.h"

#include <mutex>

namespace librarian {

EErrorCode getStatement(std::shared_ptr<DatabaseConnectionInterface> connection, const std::string& key,
    DatabaseConnectionInterface::EStatementType kind, std::shared_ptr<StatementInterface>& statement,
    const SqlBuilder& builder)
{
    statement = connection->getStatementFor(key, kind);
    if (statement)
        return Success;
    std::stringstream sql;
    builder(sql);
    const EErrorCode code = connection->prepareStatement(sql.str(), statement);
    if (code != Success) {
        statement.reset();
        return code;
    }
    connection->setStatementFor(key, kind, statement);
    return Success;
}

namespace {
void writeVisibleLists(std::stringstream& sql, const std::string& alias)
{
    sql << ", \n"
        << alias << "_VisibleCraylists (parentId, childId) AS  \n"
        << "(  \n"
        << "\tSELECT  \n"
        << "\t\tparentListId,  \n"
        << "\t\tid  \n"
        << "\tFROM  \n"
        << "\t\t" << alias << ".Playlist \n"
        << "\tWHERE isPersisted = 1  \n"
        << "\tUNION ALL  \n"
        << "\tSELECT  \n"
        << "\t\tparentListId,  \n"
        << "\t\tid  \n"
        << "\tFROM " << alias << ".Playlist \n"
        << "\tJOIN " << alias << "_VisibleCraylists ON " << alias << "_VisibleCraylists.parentId = " << alias
        << ".Playlist.id  \n"
        << ") \n";
}
} // namespace

void linkedIdCteSqlBuilder(std::stringstream& sql, const std::string& table, const std::string& idColumn,
    const std::string& linkColumn, long long terminal, const std::vector<const ValueBase*>& columns,
    const std::string& listColumn, bool withRowNumber, const std::string& prefix, bool withPosition,
    bool withVisibility, const std::vector<std::string>& aliases)
{
    // Position is always carried: it bounds the walk by the table's row count.
    sql << "WITH RECURSIVE OrderedList AS (\n\tSELECT " << idColumn;
    for (const ValueBase* column : columns)
        sql << ", " << column->getColumnName();
    sql << ", 1 AS Position FROM " << table << " \n\tWHERE " << linkColumn << " = " << terminal << " ";
    if (!listColumn.empty())
        sql << "AND " << listColumn << " = ? ";
    sql << "\n\tUNION ALL \n\tSELECT c." << idColumn;
    for (const ValueBase* column : columns)
        sql << ", c." << column->getColumnName();
    sql << ", l.Position + 1 FROM " << table << " c\n\tINNER JOIN OrderedList l ON c." << linkColumn << " = l."
        << idColumn << " ";
    sql << "\n\tWHERE l.Position < (SELECT COUNT(*) FROM " << table << ") \n)";
    std::vector<std::string> visibleIn;
    if (withVisibility) {
        for (const std::string& alias : aliases) {
            lists::checkAlias(alias);
            visibleIn.push_back(alias.empty() ? std::string("main") : alias);
        }
        if (visibleIn.empty())
            visibleIn.push_back("main");
        for (const std::string& alias : visibleIn)
            writeVisibleLists(sql, alias);
    }
    const std::string rowPrefix = prefix.empty() ? std::string() : prefix + ".";
    sql << "\nSELECT ";
    bool first = true;
    for (const ValueBase* column : columns) {
        sql << (first ? "" : ", ") << rowPrefix << column->getColumnName();
        first = false;
    }
    if (withRowNumber && withPosition)
        sql << ", ROW_NUMBER() OVER (ORDER BY Position DESC) AS trackNumber";
    for (const std::string& alias : visibleIn)
        sql << ",\n\tCOALESCE(EXISTS(SELECT 1 FROM " << alias << "_VisibleCraylists WHERE " << alias
            << "_VisibleCraylists.childId = id ), 0) as " << alias << "_isVisibleCraylist";
    sql << "\nFROM OrderedList " << prefix << " ";
    if (!visibleIn.empty()) {
        sql << "\nWHERE ";
        for (size_t i = 0; i < visibleIn.size(); ++i)
            sql << (i ? " OR " : "") << visibleIn[i] << "_isVisibleCraylist = 1 ";
    }
    if (withPosition && !withRowNumber)
        sql << "\nORDER BY " << rowPrefix << "Position DESC ";
}

std::string fullName(const std::string& prefix, const std::string& name)
{
    return prefix.empty() ? name : prefix + "." + name;
}

std::string debugOutputForSqlStr(const std::string& sql, const std::vector<SqlValue>& values)
{
    std::string out = sql;
    size_t position = 0;
    for (const SqlValue& value : values) {
        const size_t found = out.find('?', position);
        if (found == std::string::npos)
            continue;
        std::string text = sqlValueToString(valueTypeOf(value), value);
        if (value.which() == 2)
            text = "'" + text + "'";
        out.replace(found, 1, text);
        position = found + text.size();
    }
    return out;
}

bool less(const std::pair<int, int>& a, const std::pair<int, int>& b)
{
    return a.second < b.second;
}

bool largerThan(int a, int b)
{
    return a > b;
}

bool isSoundChain(DatabaseConnectionInterface& connection, const std::string& table, const std::string& linkColumn,
    const std::string& listColumn, long long listId)
{
    const std::string where = listColumn.empty() ? std::string() : " WHERE " + listColumn + " = ?";
    const std::string andList = listColumn.empty() ? std::string() : " AND " + listColumn + " = ?";
    const std::string andC = listColumn.empty() ? std::string() : " AND c." + listColumn + " = ?";
    std::vector<SqlValue> values;
    if (!listColumn.empty())
        values = { SqlValue(listId), SqlValue(listId), SqlValue(listId), SqlValue(listId) };
    // A single chain of n rows reaches every row once, at positions 1 to n; a branch or a second
    // tail leaves the largest position below n or reaches a row twice.
    const std::string sql = "WITH RECURSIVE W(id, n) AS (SELECT id, 1 FROM " + table + " WHERE " + linkColumn
        + " = 0" + andList + " UNION ALL SELECT c.id, w.n + 1 FROM " + table + " c JOIN W w ON c." + linkColumn
        + " = w.id" + andC + " WHERE w.n < (SELECT COUNT(*) FROM " + table + where
        + ")) SELECT (SELECT COUNT(*) FROM W) = (SELECT COUNT(*) FROM " + table + where
        + ") AND (SELECT COUNT(DISTINCT id) FROM W) = (SELECT COUNT(*) FROM W) AND (SELECT IFNULL(MAX(n), 0) FROM W) "
          "= (SELECT COUNT(*) FROM W)";
    return lists::queryInteger(connection, sql, values, 0) == 1;
}

void checkChain(DatabaseConnectionInterface& connection, const std::string& table, const std::string& linkColumn,
    const std::string& listColumn, long long listId)
{
    if (!isSoundChain(connection, table, linkColumn, listColumn, listId))
        throw exception(SelfReferencingEntity, "Broken chain in " + table + " " + std::to_string(listId));
}

} // namespace librarian
