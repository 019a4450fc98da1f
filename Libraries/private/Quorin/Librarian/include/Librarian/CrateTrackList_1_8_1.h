#pragma once

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <string>
#include <vector>

namespace librarian {

class Crate_1_8_1;

// A row of "CrateTrackList" as schema 1.8.1 stored it: a track of a crate. The table itself is
// never made here. Caller's thread, caller's connection.
class CrateTrackList_1_8_1 : public MappingClass<CrateTrackList_1_8_1>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameCrateId;
    static const std::string kColumnNameTrackId;

    using CrateIdValue = ValueForeignKey<long long, Crate_1_8_1, SchemaData, static_cast<SchemaDataColumnID>(146)>;
    using TrackIdValue = ValueForeignKey<long long, void, SchemaData, static_cast<SchemaDataColumnID>(147)>;

    CrateTrackList_1_8_1();
    ~CrateTrackList_1_8_1() override;

    const std::string& getTableName() const override;
    // Stores the pair unless it is stored already.
    EErrorCode save(DatabaseConnectionInterface& connection) override;

    void setCrateId(long long id) { _crateId.setValue(id); }
    void setTrackId(long long id) { _trackId.setValue(id); }
    const CrateIdValue& crateId() const { return _crateId; }
    const TrackIdValue& trackId() const { return _trackId; }

private:
    friend std::vector<int> initOffsetsCrateTrackList_1_8_1(const CrateTrackList_1_8_1& row);

    CrateIdValue _crateId;
    TrackIdValue _trackId;
};

std::vector<int> initOffsetsCrateTrackList_1_8_1(const CrateTrackList_1_8_1& row);

} // namespace librarian
