#include "Librarian/Pack.h"

#include "Librarian/ChangeLog.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"

#include "Database/Contract.h"
#include "Database/Tables/TableStatements.h"

#include <mutex>

namespace librarian {

const std::string Pack::kTableName = "Pack";
const std::string Pack::kColumnNameId = "id";
const std::string Pack::kColumnNamePackId = "packId";
const std::string Pack::kColumnNameChangeLogDatabaseUuid = "changeLogDatabaseUuid";
const std::string Pack::kColumnNameChangeLogId = "changeLogId";
const char* const Pack::kCreateTableQuery = "CREATE TABLE Pack ( \n\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n\tpackId "
                                            "TEXT, \n\tchangeLogDatabaseUuid TEXT, \n\tchangeLogId INTEGER \n)";

namespace {
Uuid checkedUuid(const std::string& text)
{
    if (!text.empty() && text.size() != 36)
        throw exception(InvalidUuid, "Invalid uuid");
    return Uuid(text);
}
} // namespace

std::vector<int> initOffsetsPack(const Pack& row)
{
    auto at = [&row](const ValueBase& member) { return MappingClass<Pack>::offsetOfMember(row, member); };
    return { at(row.id), at(row.packId), at(row.changeLogDatabaseUuid), at(row.changeLogId) };
}

Pack::Pack()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        PackSchema::registerAutoincrementPrimaryKey(PackIdColumn, kTableName, kColumnNameId, {}, "PRIMARY KEY", true);
        PackSchema::registerColumn(PackPackIdColumn, kTableName, kColumnNamePackId);
        PackSchema::registerColumn(PackChangeLogDatabaseUuidColumn, kTableName, kColumnNameChangeLogDatabaseUuid);
        PackSchema::registerColumn(PackChangeLogIdColumn, kTableName, kColumnNameChangeLogId);
        _offsets = initOffsetsPack(*this);
    });
}

Pack::~Pack() = default;

const std::string& Pack::getTableName() const
{
    return kTableName;
}

int Pack::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    tables::createTableInMainDatabase(connection, kCreateTableQuery);
    return 0;
}

int Pack::findByPackId(const Uuid& uuid, DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<Pack>>& rows)
{
    Pack sample;
    return findWhere(connection, { Condition { sample.packId, Equal, SqlValue(uuid.text()) } }, {}, rows);
}

int Pack::remove(DatabaseConnectionInterface& connection, const std::vector<long long>& ids)
{
    Pack sample;
    const ColumnData& idColumn = PackSchema::lookup(PackIdColumn);
    return tables::deleteRowsWithIds(connection, idColumn.tableName, idColumn.columnName, ids);
}

void Pack::resetLocalDatabaseUuid(DatabaseConnectionInterface& connection, const Uuid& newUuid, const Uuid& oldUuid)
{
    connection.prepareStatement("UPDATE Pack SET changeLogDatabaseUuid = ? WHERE changeLogDatabaseUuid = ?")
        ->executeAndReset({ SqlValue(newUuid.text()), SqlValue(oldUuid.text()) });
}

Uuid Pack::getPackId() const
{
    return checkedUuid(packId.getValue());
}

Identifier<ChangeLog> Pack::getIdentifier() const
{
    const long long position = changeLogId.getValue();
    if (position < 0)
        contract::fail("isValid(_value)", contract::kPrecondition, "Libraries/private/Quorin/Librarian/src/MetaData/Pack",
            __LINE__, std::to_string(position).c_str());
    return Identifier<ChangeLog>(Id<ChangeLog>(position), checkedUuid(changeLogDatabaseUuid.getValue()));
}

} // namespace librarian
