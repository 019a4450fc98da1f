#include "Librarian/ChangeLog.h"

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"

namespace librarian {

const std::string ChangeLog::kTableName = "ChangeLog";
const std::string ChangeLog::kColumnNameId = "id";
const std::string ChangeLog::kColumnNameItemId = "trackId";
const char* const ChangeLog::kCreateTableQuery
    = "CREATE TABLE ChangeLog ( \n\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n\ttrackId INTEGER, \n\tFOREIGN KEY "
      "(trackId) REFERENCES Track (id) ON DELETE SET NULL \n)";

int ChangeLog::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        throw exception(DatabaseUnavailable, "");
    // Only the main database of a drive follows its edits.
    if (database->isNormalDatabase())
        connection.prepareStatement(kCreateTableQuery)->executeAndReset({});
    return 0;
}

} // namespace librarian
