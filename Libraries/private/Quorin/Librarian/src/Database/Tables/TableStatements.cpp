#include "TableStatements.h"

#include "Librarian/Database.h"
#include "Librarian/Exception.h"

namespace librarian::tables {

void createTableInMainDatabase(DatabaseConnectionInterface& connection, const char* createSql)
{
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        throw exception(DatabaseUnavailable, "");
    if (database->isNormalDatabase())
        connection.prepareStatement(createSql)->executeAndReset({});
}

EErrorCode deleteRowsWithIds(DatabaseConnectionInterface& connection, const std::string& table,
    const std::string& column, const std::vector<long long>& ids)
{
    std::string sql = "DELETE FROM " + table + " WHERE " + column + " IN (";
    for (size_t i = 0; i < ids.size(); ++i)
        sql += (i ? ", " : "") + std::to_string(ids[i]);
    sql += ")";
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = connection.prepareStatement(sql, statement);
    if (code == Success)
        code = statement->executeForNoResult();
    if (code != Success)
        return code;
    connection.dataWasRemoved();
    return Success;
}

} // namespace librarian::tables
