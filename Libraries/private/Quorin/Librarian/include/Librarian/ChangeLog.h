#pragma once

#include "Librarian/Identifier.h"
#include "Librarian/MappingClass.h"
#include "Librarian/SchemaBase.h"
#include "Librarian/Value.h"

#include <string>
#include <unordered_set>

namespace librarian {

class DatabaseConnectionInterface;

enum ChangeLogColumnId : int
{
    ChangeLogIdColumn = 0,
    ChangeLogTrackIdColumn = 1,
};
class ChangeLogSchema : public SchemaBase<ChangeLogColumnId>
{ };

// The change log of a main library database: one row per update of a Track row, written by the
// track table's trigger. Positions only grow; a deleted track's rows keep their position with a
// NULL track id. The program only reads it.
class ChangeLog : public MappingClass<ChangeLog>
{
public:
    using ColumnId = ChangeLogColumnId;

    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameItemId;
    static const char* const kCreateTableQuery;
    static constexpr int kTrackIdsAfterStatement = 98;

    ChangeLog();
    ~ChangeLog() override;

    const std::string& getTableName() const override;

    // Makes the table in a main database; other types get none. Only run on a new file: throws
    // librarian::exception when it cannot be made or the connection has no database.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    // 9 when no row has the position; the row then keeps only the position.
    static int findById(Id<ChangeLog> position, DatabaseConnectionInterface& connection, ChangeLog& row);
    // The highest position, 0 for an empty log.
    static int getMaxChangeLogId(DatabaseConnectionInterface& connection, long long& position);
    // The distinct tracks of `filter` updated after `position`. Throws librarian::exception on
    // failure; rows of deleted tracks are skipped.
    static std::unordered_set<long long> findFilteredUniqueItemIdsGreaterThanId(Id<ChangeLog> position,
        DatabaseConnectionInterface& connection, const std::unordered_set<long long>& filter);

    ValuePrimaryKey<long long, ChangeLogSchema, ChangeLogIdColumn> id;
    ValueNullableBase<long long, ChangeLogSchema, ChangeLogTrackIdColumn> trackId;
};

std::vector<int> initOffsetsChangeLog(const ChangeLog& row);

} // namespace librarian
