#pragma once

#include "Librarian/MappingClass.h"
#include "TableStatements.h"

#include <string>

namespace librarian::tables {

// The stored rows of the two-column tables of schema 1.8.1 are pairs without a key: a pair is
// stored once, whatever number of times it is saved.
template<class T> EErrorCode pairExists(T& row, DatabaseConnectionInterface& connection, bool& exists)
{
    std::string key = row.getTableName() + "1";
    for (auto it = row.getValues(); !it.atEnd(); ++it)
        key += it->getTableName() + it->getColumnName();
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = cachedStatement(
        connection, key, kPairExists,
        [&row] {
            std::string sql = "SELECT EXISTS ( SELECT 1 FROM " + row.getValues()->getTableName() + " WHERE ";
            bool first = true;
            for (auto it = row.getValues(); !it.atEnd(); ++it, first = false)
                sql += (first ? "" : " AND ") + it->getColumnName() + " = " + " ? ";
            return sql + ") AS entryExists";
        },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    std::vector<SqlValue> values;
    for (auto it = row.getValues(); !it.atEnd(); ++it)
        values.push_back(it->getSqlValue());
    code = statement->bindValues(values);
    if (code == Success)
        code = statement->executeForNextResult();
    SqlValue value;
    if (code == Success)
        code = statement->getResult(ValueType::Bool, 0, value);
    if (code == Success)
        code = getValueFromSqlValue(value, exists);
    return code;
}

template<class T> EErrorCode savePair(T& row, DatabaseConnectionInterface& connection)
{
    bool exists = false;
    const EErrorCode code = pairExists(row, connection, exists);
    if (code != Success)
        return code;
    if (exists)
        return Success;
    return row.defaultSave(connection);
}

// Deletes the rows whose column has the id; the statement carries the id and is not kept.
inline EErrorCode removeById(
    DatabaseConnectionInterface& connection, const std::string& table, const std::string& column, long long id)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = connection.prepareStatement(
        "DELETE FROM " + table + " WHERE " + column + " IN (" + std::to_string(id) + ")", statement);
    if (code != Success)
        return code;
    code = statement->executeForNoResult();
    if (code != Success)
        return code;
    connection.dataWasRemoved();
    return Success;
}

} // namespace librarian::tables
