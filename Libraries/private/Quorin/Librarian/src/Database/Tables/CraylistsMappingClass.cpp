#include "Librarian/CraylistsMappingClass.h"

#include "../../Lists/CraylistsSchema.h"
#include "../../Lists/ListSql.h"
#include "Librarian/Craylists.h"
#include "Librarian/Database.h"
#include "Librarian/LegacyListServices.h"
#include "Librarian/NewDatabaseSchema.h"
#include "Librarian/StatementInterface.h"

#include <mutex>

namespace librarian {

const std::string CraylistsMappingClass::kTableName = "Playlist";
const std::string CraylistsMappingClass::kColumnNameId = "id";
const std::string CraylistsMappingClass::kColumnNameTitle = "title";
const std::string CraylistsMappingClass::kColumnNameParentListId = "parentListId";
const std::string CraylistsMappingClass::kColumnNameIsPersisted = "isPersisted";
const std::string CraylistsMappingClass::kColumnNameNextListId = "nextListId";
const std::string CraylistsMappingClass::kColumnNameLastEditTime = "lastEditTime";
const std::string CraylistsMappingClass::kColumnNameIsExplicitlyExported = "isExplicitlyExported";
const std::string CraylistsMappingClass::kCraylistsPathViewName = "PlaylistPath";
const std::string CraylistsMappingClass::kUniqueNameForParent = "C_NAME_UNIQUE_FOR_PARENT";
const std::string CraylistsMappingClass::kUniqueNextListIdForParent = "C_NEXT_LIST_ID_UNIQUE_FOR_PARENT";

const std::string CraylistEntitiesMappingClass::kTableName = "PlaylistEntity";
const std::string CraylistEntitiesMappingClass::kColumnNameEntityId = "id";
const std::string CraylistEntitiesMappingClass::kColumnNameCraylistId = "listId";
const std::string CraylistEntitiesMappingClass::kColumnNameTrackId = "trackId";
const std::string CraylistEntitiesMappingClass::kColumnNameDatabaseUuid = "databaseUuid";
const std::string CraylistEntitiesMappingClass::kColumnNameNextEntityId = "nextEntityId";
const std::string CraylistEntitiesMappingClass::kColumnNameMembershipReference = "membershipReference";

CraylistsMappingClass::CraylistsMappingClass()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        Schema::registerAutoincrementPrimaryKey(IdColumn, kTableName, kColumnNameId, {}, "PRIMARY KEY", false);
        Schema::registerColumn(TitleColumn, kTableName, kColumnNameTitle, { kUniqueNameForParent });
        Schema::registerColumn(ParentListIdColumn, kTableName, kColumnNameParentListId,
            { kUniqueNameForParent, kUniqueNextListIdForParent });
        Schema::registerColumnWithDefault(
            IsPersistedColumn, kTableName, kColumnNameIsPersisted, SqlValue(false), {}, true);
        Schema::registerColumn(NextListIdColumn, kTableName, kColumnNameNextListId, { kUniqueNextListIdForParent });
        Schema::registerColumn(LastEditTimeColumn, kTableName, kColumnNameLastEditTime);
        Schema::registerColumnWithDefault(
            IsExplicitlyExportedColumn, kTableName, kColumnNameIsExplicitlyExported, SqlValue(false), {}, true);
        _offsets = { offsetOfMember(*this, _id), offsetOfMember(*this, _title), offsetOfMember(*this, _parentListId),
            offsetOfMember(*this, _isPersisted), offsetOfMember(*this, _nextListId),
            offsetOfMember(*this, _lastEditTime), offsetOfMember(*this, _isExplicitlyExported) };
    });
}

CraylistsMappingClass::~CraylistsMappingClass() = default;

const std::string& CraylistsMappingClass::getTableName() const
{
    return kTableName;
}

void CraylistsMappingClass::setDatabase(const std::shared_ptr<Database>& database)
{
    _database = database;
}

std::shared_ptr<Database> CraylistsMappingClass::getDatabase() const
{
    return _database.lock();
}

int CraylistsMappingClass::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    lists::run(connection, lists::schema::kCreatePlaylistTable);
    return Success;
}

int CraylistsMappingClass::findById(long long id, DatabaseConnectionInterface& connection, CraylistsMappingClass& row)
{
    row.id().setValue(id);
    std::vector<std::shared_ptr<CraylistsMappingClass>> found;
    const EErrorCode code = findBy({ row.id() }, connection, found, true, true);
    if (code != Success)
        return code;
    if (found.empty())
        return NoMoreRows;
    const long long keep = id;
    row = *found.front();
    row.id().setValue(keep);
    row.resetChangedFlags();
    row.setDatabase(connection.getDatabase());
    return Success;
}

long long CraylistsMappingClass::getUniversalID() const
{
    const std::shared_ptr<Database> database = _database.lock();
    auto* source = dynamic_cast<UniqueListIdSource*>(database.get());
    if (!source)
        return -1;
    return source->convertIdToUniqueListId(_id.getValue(), CraylistListType);
}

int CraylistsMappingClass::removeAllEmpty(const std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    return CraylistsQueries::SQL::removeAllEmpty(connection);
}

int CraylistEntitiesMappingClass::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    lists::run(connection, lists::schema::kCreatePlaylistEntityTable);
    return Success;
}

CraylistEntitiesMappingClass::CraylistEntitiesMappingClass()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        Schema::registerAutoincrementPrimaryKey(IdColumn, kTableName, kColumnNameEntityId, {}, "PRIMARY KEY", false);
        Schema::registerForeignKey(ListIdColumn, kTableName, kColumnNameCraylistId, CraylistsMappingClass::kTableName,
            CraylistsMappingClass::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None, false);
        Schema::registerColumn(TrackIdColumn, kTableName, kColumnNameTrackId);
        Schema::registerColumn(DatabaseUuidColumn, kTableName, kColumnNameDatabaseUuid);
        Schema::registerColumn(NextEntityIdColumn, kTableName, kColumnNameNextEntityId);
        Schema::registerColumn(MembershipReferenceColumn, kTableName, kColumnNameMembershipReference);
        _offsets = { offsetOfMember(*this, _id), offsetOfMember(*this, _listId), offsetOfMember(*this, _trackId),
            offsetOfMember(*this, _databaseUuid), offsetOfMember(*this, _nextEntityId),
            offsetOfMember(*this, _membershipReference) };
    });
}

CraylistEntitiesMappingClass::~CraylistEntitiesMappingClass() = default;

const std::string& CraylistEntitiesMappingClass::getTableName() const
{
    return kTableName;
}

} // namespace librarian
