#pragma once

#include "Librarian/MappingClass.h"
#include "TableStatements.h"

#include <string>

namespace librarian::tables {

// The stored rows of the two-column tables of schema 1.8.1 are pairs without a key: a pair is
// stored once, whatever number of times it is saved.
template<class T> EErrorCode pairExists(T& row, DatabaseConnectionInterface& connection, bool& exists)
{
    std::vector<const ValueBase*> columns;
    for (auto it = row.getValues(); !it.atEnd(); ++it)
        columns.push_back(&*it);
    return rowExists(connection, row.getValues()->getTableName(), columns, exists);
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
