#include "Librarian/Preparelist.h"

#include "CraylistsSchema.h"
#include "Librarian/Database.h"
#include "Librarian/Exception.h"
#include "ListSql.h"

#include <mutex>

namespace librarian {

const std::string PreparelistEntityMappingClass::kTableName = "PreparelistEntity";
const std::string PreparelistEntityMappingClass::kColumnNameId = "id";
const std::string PreparelistEntityMappingClass::kColumnNameTrackId = "trackId";
const std::string PreparelistEntityMappingClass::kColumnNameTrackNumber = "trackNumber";

PreparelistEntityMappingClass::PreparelistEntityMappingClass()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        Schema::registerAutoincrementPrimaryKey(IdColumn, kTableName, kColumnNameId, {}, "PRIMARY KEY", false);
        Schema::registerColumn(TrackIdColumn, kTableName, kColumnNameTrackId);
        Schema::registerColumn(TrackNumberColumn, kTableName, kColumnNameTrackNumber);
        _offsets = { offsetOfMember(*this, _id), offsetOfMember(*this, _trackId), offsetOfMember(*this, _trackNumber) };
    });
}

PreparelistEntityMappingClass::~PreparelistEntityMappingClass() = default;

const std::string& PreparelistEntityMappingClass::getTableName() const
{
    return kTableName;
}

int PreparelistEntityMappingClass::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    if (lists::databaseHasType(connection, MainDatabase)) {
        lists::run(connection, lists::schema::kCreatePreparelistEntityTable);
        lists::run(connection, lists::schema::kCreatePreparelistEntityIndex);
    }
    return Success;
}

} // namespace librarian
