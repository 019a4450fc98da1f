#include "Librarian/Historylist.h"

#include "CraylistsSchema.h"
#include "Librarian/Database.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Track.h"
#include "ListSql.h"

#include <mutex>

namespace librarian {

const std::string HistorylistMappingClass::kTableName = "Historylist";
const std::string HistorylistMappingClass::kColumnNameId = "id";
const std::string HistorylistMappingClass::kColumnNameTitle = "title";
const std::string HistorylistMappingClass::kColumnNameStartTime = "startTime";
const std::string HistorylistMappingClass::kColumnNameSessionId = "sessionId";
const std::string HistorylistMappingClass::kColumnNameTimezone = "timezone";
const std::string HistorylistMappingClass::kColumnNameOriginDriveName = "originDriveName";
const std::string HistorylistMappingClass::kColumnNameOriginDatabaseUuid = "originDatabaseUuid";
const std::string HistorylistMappingClass::kColumnNameOriginListId = "originListId";
const std::string HistorylistMappingClass::kColumnNameIsDeleted = "isDeleted";
const std::string HistorylistMappingClass::kColumnNameEditTime = "editTime";
const std::string HistorylistMappingClass::uniqueOriginUuidAndId = "C_UNIQUE_ORIGIN_UUID_AND_LIST_ID";
const std::string HistorylistMappingClass::kOldListsTitle = "Older";

const std::string HistorylistEntityMappingClass::kTableName = "HistorylistEntity";
const std::string HistorylistEntityMappingClass::kColumnNameId = "id";
const std::string HistorylistEntityMappingClass::kColumnNameListId = "listId";
const std::string HistorylistEntityMappingClass::kColumnNameTrackId = "trackId";
const std::string HistorylistEntityMappingClass::kColumnNameStartTime = "startTime";

std::vector<int> initOffsetsHistorylistMappingClass(const HistorylistMappingClass& row)
{
    using M = MappingClass<HistorylistMappingClass>;
    return { M::offsetOfMember(row, row._id), M::offsetOfMember(row, row._sessionId),
        M::offsetOfMember(row, row._title), M::offsetOfMember(row, row._startTime),
        M::offsetOfMember(row, row._timezone), M::offsetOfMember(row, row._originDriveName),
        M::offsetOfMember(row, row._originDatabaseUuid), M::offsetOfMember(row, row._originListId),
        M::offsetOfMember(row, row._isDeleted), M::offsetOfMember(row, row._editTime) };
}

HistorylistMappingClass::HistorylistMappingClass()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        auto id = [](int n) { return static_cast<SchemaDataColumnID>(n); };
        SchemaData::registerAutoincrementPrimaryKey(id(20), kTableName, kColumnNameId, {}, "PRIMARY KEY", false);
        SchemaData::registerColumn(id(23), kTableName, kColumnNameSessionId);
        SchemaData::registerColumn(id(21), kTableName, kColumnNameTitle);
        SchemaData::registerColumn(id(22), kTableName, kColumnNameStartTime);
        SchemaData::registerColumn(id(24), kTableName, kColumnNameTimezone);
        SchemaData::registerColumn(id(25), kTableName, kColumnNameOriginDriveName);
        SchemaData::registerColumn(id(26), kTableName, kColumnNameOriginDatabaseUuid, { uniqueOriginUuidAndId });
        SchemaData::registerColumn(id(27), kTableName, kColumnNameOriginListId, { uniqueOriginUuidAndId });
        SchemaData::registerColumnWithDefault(id(28), kTableName, kColumnNameIsDeleted, SqlValue(false), {}, true);
        SchemaData::registerColumn(id(29), kTableName, kColumnNameEditTime);
        _offsets = initOffsetsHistorylistMappingClass(*this);
    });
}

HistorylistMappingClass::~HistorylistMappingClass() = default;

const std::string& HistorylistMappingClass::getTableName() const
{
    return kTableName;
}

namespace {
bool isHistory(DatabaseConnectionInterface& connection)
{
    return lists::databaseHasType(connection, HistoryDatabase);
}
} // namespace

int HistorylistMappingClass::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    if (isHistory(connection))
        lists::run(connection, lists::schema::kCreateHistorylistTable);
    return Success;
}

int HistorylistMappingClass::createTriggers(DatabaseConnectionInterface& connection)
{
    if (isHistory(connection))
        lists::run(connection, lists::schema::kCreateHistorylistTrigger);
    return Success;
}

EErrorCode HistorylistMappingClass::removeAllEmpty(
    const std::shared_ptr<DatabaseConnectionInterface>& connection, long long keepListId)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = connection->prepareStatement(
        "DELETE FROM Historylist WHERE id NOT IN ( SELECT DISTINCT listId FROM HistorylistEntity ) AND id <> ?",
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValue(SqlValue(keepListId), 1);
    return code == Success ? statement->executeForNoResult() : code;
}

HistorylistEntityMappingClass::HistorylistEntityMappingClass()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        Schema::registerAutoincrementPrimaryKey(IdColumn, kTableName, kColumnNameId, {}, "PRIMARY KEY", false);
        Schema::registerForeignKey(ListIdColumn, kTableName, kColumnNameListId, HistorylistMappingClass::kTableName,
            HistorylistMappingClass::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None, false);
        Schema::registerForeignKey(TrackIdColumn, kTableName, kColumnNameTrackId, Track::kTableName, "id",
            EForeignKeyAction::Cascade, EForeignKeyAction::None, false);
        Schema::registerColumn(StartTimeColumn, kTableName, kColumnNameStartTime);
        _offsets = { offsetOfMember(*this, _id), offsetOfMember(*this, _listId), offsetOfMember(*this, _trackId),
            offsetOfMember(*this, _startTime) };
    });
}

HistorylistEntityMappingClass::~HistorylistEntityMappingClass() = default;

const std::string& HistorylistEntityMappingClass::getTableName() const
{
    return kTableName;
}

int HistorylistEntityMappingClass::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    if (isHistory(connection)) {
        lists::run(connection, lists::schema::kCreateHistorylistEntityTable);
        lists::run(connection, lists::schema::kCreateHistorylistEntityListIdIndex);
        lists::run(connection, lists::schema::kCreateHistorylistEntityTrackIdIndex);
    }
    return Success;
}

} // namespace librarian
