#pragma once

#include "Librarian/Identifier.h"
#include "Librarian/MappingClass.h"
#include "Librarian/SchemaBase.h"
#include "Librarian/Value.h"

#include <string>
#include <vector>

namespace librarian {

class ChangeLog;
class DatabaseConnectionInterface;

enum PackColumnId : int
{
    PackIdColumn = 0,
    PackPackIdColumn = 1,
    PackChangeLogDatabaseUuidColumn = 2,
    PackChangeLogIdColumn = 3,
};
class PackSchema : public SchemaBase<PackColumnId>
{ };

// How far a source database's change log had come when a library exported onto this database's
// drive: one row per exporting library (packId, the uuid of its main database) and source
// database. Only in main databases.
class Pack : public MappingClass<Pack>
{
public:
    using ColumnId = PackColumnId;

    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNamePackId;
    static const std::string kColumnNameChangeLogDatabaseUuid;
    static const std::string kColumnNameChangeLogId;
    static const char* const kCreateTableQuery;

    Pack();
    ~Pack() override;

    const std::string& getTableName() const override;

    // Makes the table in a main database; other types get none. Throws like ChangeLog's.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    // Appends the rows of that exporting library.
    static int findByPackId(const Uuid& packId, DatabaseConnectionInterface& connection,
        std::vector<std::shared_ptr<Pack>>& rows);
    static int remove(DatabaseConnectionInterface& connection, const std::vector<long long>& ids);
    // After the database got a new uuid: rows naming the old one as source name the new one.
    // Throws librarian::exception on failure.
    static void resetLocalDatabaseUuid(DatabaseConnectionInterface& connection, const Uuid& newUuid,
        const Uuid& oldUuid);

    // The drive's database is outside input: a stored text that is no uuid (neither empty nor 36
    // characters) throws librarian::exception 90, a negative position std::logic_error.
    Uuid getPackId() const;
    Identifier<ChangeLog> getIdentifier() const;

    ValuePrimaryKey<long long, PackSchema, PackIdColumn> id;
    ValueNullable<std::string, PackSchema, PackPackIdColumn> packId;
    ValueNullable<std::string, PackSchema, PackChangeLogDatabaseUuidColumn> changeLogDatabaseUuid;
    ValueNullableBase<long long, PackSchema, PackChangeLogIdColumn> changeLogId;
};

std::vector<int> initOffsetsPack(const Pack& row);

} // namespace librarian
