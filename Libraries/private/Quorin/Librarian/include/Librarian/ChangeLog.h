#pragma once

#include <string>

namespace librarian {

class DatabaseConnectionInterface;

// The change log of a main library database: one row per update of a Track row, written by the
// track table's trigger. Positions only grow; a deleted track's rows keep their position with a
// NULL track id.
class ChangeLog
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameItemId;
    static const char* const kCreateTableQuery;

    // Makes the table in a main database; other types get none. Only run on a new file: throws
    // librarian::exception when it cannot be made or the connection has no database.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
};

} // namespace librarian
