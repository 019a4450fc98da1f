#include "Librarian/CopiedTrack.h"

#include "TableStatements.h"
#include "TrackTableNames.h"

#include <mutex>

namespace librarian {

const std::string CopiedTrack::kTableName = "CopiedTrack";
const std::string CopiedTrack::kColumnNameTrackId = "trackId";
const std::string CopiedTrack::kColumnNameUuidOfSourceDatabase = "uuidOfSourceDatabase";
const std::string CopiedTrack::kColumnNameIdOfTrackInSourceDatabase = "idOfTrackInSourceDatabase";

std::vector<int> initOffsetsCopiedTrack(const CopiedTrack& row)
{
    using M = MappingClass<CopiedTrack>;
    return { M::offsetOfMember(row, row._trackId), M::offsetOfMember(row, row._uuidOfSourceDatabase),
        M::offsetOfMember(row, row._idOfTrackInSourceDatabase) };
}

CopiedTrack::CopiedTrack()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerForeignKey(tables::columnOf<TrackIdValue>(), kTableName, kColumnNameTrackId,
            tables::kTrackTableName, tables::kTrackColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None,
            true);
        SchemaData::registerColumn(
            tables::columnOf<UuidOfSourceDatabaseValue>(), kTableName, kColumnNameUuidOfSourceDatabase);
        SchemaData::registerColumn(
            tables::columnOf<IdOfTrackInSourceDatabaseValue>(), kTableName, kColumnNameIdOfTrackInSourceDatabase);
        _offsets = initOffsetsCopiedTrack(*this);
    });
}

CopiedTrack::~CopiedTrack() = default;

const std::string& CopiedTrack::getTableName() const
{
    return kTableName;
}

EErrorCode CopiedTrack::save(DatabaseConnectionInterface& connection)
{
    return defaultSave(connection);
}

// The record mapping's find by columns, text compared as stored and a NULL where the row cannot
// take one reported. The first row found goes into `row`.
int CopiedTrack::findInto(const std::vector<std::reference_wrapper<ValueBase>>& conditions,
    DatabaseConnectionInterface& connection, CopiedTrack& row)
{
    std::vector<std::shared_ptr<CopiedTrack>> found;
    const EErrorCode code = findBy(conditions, connection, found, true, true);
    if (code != Success)
        return code;
    if (found.empty())
        return NoMoreRows;
    const CopiedTrack& first = *found.front();
    row._trackId.assignFrom(first._trackId);
    row._uuidOfSourceDatabase = first._uuidOfSourceDatabase;
    row._idOfTrackInSourceDatabase = first._idOfTrackInSourceDatabase;
    return Success;
}

int CopiedTrack::findByTrackId(long long trackId, DatabaseConnectionInterface& connection, CopiedTrack& row)
{
    row._trackId.setValue(trackId);
    return findInto({ row._trackId }, connection, row);
}

int CopiedTrack::findBy(long long idOfTrackInSourceDatabase, const std::string& uuidOfSourceDatabase,
    DatabaseConnectionInterface& connection, CopiedTrack& row)
{
    row._idOfTrackInSourceDatabase.setValue(idOfTrackInSourceDatabase);
    row._uuidOfSourceDatabase.setValue(uuidOfSourceDatabase);
    return findInto({ row._idOfTrackInSourceDatabase, row._uuidOfSourceDatabase }, connection, row);
}

int CopiedTrack::existsEntryWithTrackId(DatabaseConnectionInterface& connection, long long trackId, bool& exists)
{
    exists = false;
    // Asks for the row's existence only: rows whose source columns are NULL (which the migration
    // to 2.0.2 expects) still answer that the track was copied.
    CopiedTrack condition;
    condition.setTrackId(trackId);
    bool found = false;
    const EErrorCode code = tables::rowExists(connection, kTableName, { &condition._trackId }, found);
    if (code != Success)
        return code;
    exists = found;
    return found ? Success : NoMoreRows;
}

} // namespace librarian
