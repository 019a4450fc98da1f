#include "Librarian/ChangeLog.h"

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"

#include "Database/Tables/TableStatements.h"

#include <mutex>

namespace librarian {

const std::string ChangeLog::kTableName = "ChangeLog";
const std::string ChangeLog::kColumnNameId = "id";
const std::string ChangeLog::kColumnNameItemId = "trackId";
const char* const ChangeLog::kCreateTableQuery
    = "CREATE TABLE ChangeLog ( \n\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n\ttrackId INTEGER, \n\tFOREIGN KEY "
      "(trackId) REFERENCES Track (id) ON DELETE SET NULL \n)";

std::vector<int> initOffsetsChangeLog(const ChangeLog& row)
{
    return { MappingClass<ChangeLog>::offsetOfMember(row, row.id),
        MappingClass<ChangeLog>::offsetOfMember(row, row.trackId) };
}

ChangeLog::ChangeLog()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        ChangeLogSchema::registerAutoincrementPrimaryKey(ChangeLogIdColumn, kTableName, kColumnNameId, {},
            "PRIMARY KEY", true);
        ChangeLogSchema::registerColumn(ChangeLogTrackIdColumn, kTableName, kColumnNameItemId);
        _offsets = initOffsetsChangeLog(*this);
    });
}

ChangeLog::~ChangeLog() = default;

const std::string& ChangeLog::getTableName() const
{
    return kTableName;
}

int ChangeLog::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    tables::createTableInMainDatabase(connection, kCreateTableQuery);
    return 0;
}

int ChangeLog::findById(Id<ChangeLog> position, DatabaseConnectionInterface& connection, ChangeLog& row)
{
    if (row.id.isNull() || row.id.getValue() != position.get())
        row.id.setChanged(true);
    row.id.setFromSqlValue(SqlValue(position.get()));
    std::vector<std::shared_ptr<ChangeLog>> found;
    const EErrorCode code = findBy({ row.id }, connection, found, true, true);
    if (code != Success)
        return code;
    if (found.empty())
        return NoMoreRows;
    row.id.setFromSqlValue(found.front()->id.getSqlValue());
    row.trackId.setFromSqlValue(found.front()->trackId.getSqlValue());
    row.resetChangedFlags();
    return Success;
}

int ChangeLog::getMaxChangeLogId(DatabaseConnectionInterface& connection, long long& position)
{
    ChangeLog sample;
    SqlValue max = 0LL;
    const EErrorCode code = sample.id.selectMax(connection, max);
    if (code != Success)
        return code;
    if (const long long* value = boost::get<long long>(&max)) {
        position = *value;
        return Success;
    }
    if (isNull(max))
        return NullValue;
    position = 0;
    return TypeMismatch;
}

std::unordered_set<long long> ChangeLog::findFilteredUniqueItemIdsGreaterThanId(
    Id<ChangeLog> position, DatabaseConnectionInterface& connection, const std::unordered_set<long long>& filter)
{
    std::shared_ptr<StatementInterface> statement = connection.getOrCreateCachedStatement(kTableName,
        static_cast<DatabaseConnectionInterface::EStatementType>(kTrackIdsAfterStatement),
        "SELECT trackId FROM ChangeLog WHERE id > ?");
    std::lock_guard<StatementInterface> lock(*statement);
    statement->bind(SqlValue(position.get()), 1);
    std::unordered_set<long long> result;
    while (statement->step()) {
        long long trackId = 0;
        const EErrorCode code = statement->getResult(0, trackId);
        if (code == NullValue)
            continue;
        if (code != Success)
            throw exception(code, "");
        if (trackId >= 1 && filter.count(trackId))
            result.insert(trackId);
    }
    return result;
}

} // namespace librarian
