#include "Librarian/CrateTrackList_1_8_1.h"

#include "LegacyPairRow.h"
#include "Librarian/Crate_1_8_1.h"

#include <mutex>

namespace librarian {

const std::string CrateTrackList_1_8_1::kTableName = "CrateTrackList";
const std::string CrateTrackList_1_8_1::kColumnNameCrateId = "crateId";
const std::string CrateTrackList_1_8_1::kColumnNameTrackId = "trackId";

std::vector<int> initOffsetsCrateTrackList_1_8_1(const CrateTrackList_1_8_1& row)
{
    using M = MappingClass<CrateTrackList_1_8_1>;
    return { M::offsetOfMember(row, row._crateId), M::offsetOfMember(row, row._trackId) };
}

CrateTrackList_1_8_1::CrateTrackList_1_8_1()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerForeignKey(tables::columnOf<CrateIdValue>(), kTableName, kColumnNameCrateId,
            Crate_1_8_1::kTableName, Crate_1_8_1::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None,
            true);
        // The track table is named by its literal name in this layout.
        SchemaData::registerForeignKey(tables::columnOf<TrackIdValue>(), kTableName, kColumnNameTrackId, "Track", "id",
            EForeignKeyAction::Cascade, EForeignKeyAction::None, true);
        _offsets = initOffsetsCrateTrackList_1_8_1(*this);
    });
}

CrateTrackList_1_8_1::~CrateTrackList_1_8_1() = default;

const std::string& CrateTrackList_1_8_1::getTableName() const
{
    return kTableName;
}

EErrorCode CrateTrackList_1_8_1::save(DatabaseConnectionInterface& connection)
{
    return tables::savePair(*this, connection);
}

} // namespace librarian
