#pragma once

#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Value.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace librarian::tables {

// Statement kinds of the small tables, beside the record mapping's own kinds. The numbers are the
// cache's; they only have to stay distinct under one key.
using Kind = DatabaseConnectionInterface::EStatementType;
constexpr Kind kUpdateRow = static_cast<Kind>(10);
constexpr Kind kCrateHierarchyChildren = static_cast<Kind>(21);
constexpr Kind kCrateHierarchyRemoveOtherParents = static_cast<Kind>(22);
constexpr Kind kPairExists = static_cast<Kind>(23);
constexpr Kind kAlbumArtByHash = static_cast<Kind>(25);
constexpr Kind kAlbumArtRemoveUnreferenced = static_cast<Kind>(26);
constexpr Kind kInformationVersion = static_cast<Kind>(53);
constexpr Kind kInformationUuid = static_cast<Kind>(54);
constexpr Kind kInformationUpdateVersion = static_cast<Kind>(55);

// The statement cached under (key, kind), prepared from `sql()` and cached on first use. A failed
// prepare caches nothing and returns its code.
template<class SqlBuilder>
EErrorCode cachedStatement(DatabaseConnectionInterface& connection, const std::string& key, Kind kind, SqlBuilder&& sql,
    std::shared_ptr<StatementInterface>& statement)
{
    statement = connection.getStatementFor(key, kind);
    if (statement)
        return Success;
    const EErrorCode code = connection.prepareStatement(sql(), statement);
    if (code != Success) {
        statement.reset();
        return code;
    }
    connection.setStatementFor(key, kind, statement);
    return Success;
}

// Whether `table` has a row whose columns equal the given column values: "SELECT EXISTS ( SELECT
// 1 FROM " table " WHERE " each column as name " =  ? " joined by " AND " ") AS entryExists",
// cached under the table, "1" and each column's table and name. Rows whose other columns are NULL
// count too.
inline EErrorCode rowExists(DatabaseConnectionInterface& connection, const std::string& table,
    const std::vector<const ValueBase*>& columns, bool& exists)
{
    std::string key = table + "1";
    for (const ValueBase* column : columns)
        key += column->getTableName() + column->getColumnName();
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = cachedStatement(
        connection, key, kPairExists,
        [&] {
            std::string sql = "SELECT EXISTS ( SELECT 1 FROM " + table + " WHERE ";
            bool first = true;
            for (const ValueBase* column : columns) {
                sql += (first ? "" : " AND ") + column->getColumnName() + " = " + " ? ";
                first = false;
            }
            return sql + ") AS entryExists";
        },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    int index = 1;
    for (const ValueBase* column : columns) {
        code = statement->bindValue(column->getSqlValue(), index++);
        if (code != Success)
            return code;
    }
    code = statement->executeForNextResult();
    if (code == Success)
        code = statement->getResult(0, exists);
    return code;
}

// Runs `createSql` only when the connection's database is a main database: the tables that follow
// a library's edits live only there. Throws librarian::exception (22 without a database, the
// statement's code when it fails).
void createTableInMainDatabase(DatabaseConnectionInterface& connection, const char* createSql);

// "DELETE FROM " table " WHERE " column " IN (" the ids in decimal joined by ", " ")", prepared
// each time; marks the connection as one from which rows were removed.
EErrorCode deleteRowsWithIds(DatabaseConnectionInterface& connection, const std::string& table,
    const std::string& column, const std::vector<long long>& ids);

// Writes every column value of `row` to the table row whose `idColumnName` holds `id`, through
// the update statement cached under `key`; the row's changed flags are cleared once it is written.
template<class Row>
EErrorCode updateRow(DatabaseConnectionInterface& connection, const std::string& key, const std::string& tableName,
    const std::string& idColumnName, const ValueBase& id, Row& row)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = cachedStatement(
        connection, key, kUpdateRow,
        [&] {
            std::string sql = "UPDATE " + tableName + " SET ";
            bool first = true;
            for (auto it = row.getValues(); !it.atEnd(); ++it, first = false)
                sql += (first ? "" : ", ") + it->getColumnName() + " = ? ";
            return sql + " WHERE " + idColumnName + " = ?";
        },
        statement);
    if (code != Success)
        return code;
    std::vector<SqlValue> values;
    for (auto it = row.getValues(); !it.atEnd(); ++it)
        values.push_back(it->getSqlValue());
    values.push_back(id.getSqlValue());
    {
        std::lock_guard<StatementInterface> lock(*statement);
        code = statement->executeForNoResultWithValues(values);
    }
    if (code == Success)
        row.resetChangedFlags();
    return code;
}

// Replaces `row` with the stored row whose `key` column equals `key`'s value (a column of `row`);
// NoMoreRows when there is none.
template<class Row> EErrorCode reloadBy(DatabaseConnectionInterface& connection, ValueBase& key, Row& row)
{
    std::vector<std::shared_ptr<Row>> rows;
    const EErrorCode code = Row::findBy({ key }, connection, rows);
    if (code != Success)
        return code;
    if (rows.empty())
        return NoMoreRows;
    row = *rows.front();
    return Success;
}

namespace detail {
template<class Schema, typename Schema::ColumnIdType Column>
constexpr typename Schema::ColumnIdType columnIdOf(const AbstractValue<Schema, Column>*)
{
    return Column;
}
} // namespace detail

// The column id a column value class is bound to.
template<class V> constexpr auto columnOf()
{
    return detail::columnIdOf(static_cast<const V*>(nullptr));
}

} // namespace librarian::tables
