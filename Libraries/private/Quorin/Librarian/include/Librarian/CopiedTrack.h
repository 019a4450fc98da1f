#pragma once

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class Track;

// A row of the table "CopiedTrack" of the older library schemas: the local track "trackId" was
// copied in from the database with the uuid "uuidOfSourceDatabase", where its id was
// "idOfTrackInSourceDatabase". Only the migrations make and drop the table. Runs on the caller's
// thread on the connection handed in.
class CopiedTrack : public MappingClass<CopiedTrack>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameTrackId;
    static const std::string kColumnNameUuidOfSourceDatabase;
    static const std::string kColumnNameIdOfTrackInSourceDatabase;

    using TrackIdValue = ValuePrimaryKeyForeignKey<long long, Track, SchemaData, static_cast<SchemaDataColumnID>(3)>;
    using UuidOfSourceDatabaseValue = Value<std::string, SchemaData, static_cast<SchemaDataColumnID>(4)>;
    using IdOfTrackInSourceDatabaseValue = Value<long long, SchemaData, static_cast<SchemaDataColumnID>(5)>;

    CopiedTrack();
    ~CopiedTrack() override;

    const std::string& getTableName() const override;
    // Inserts the row. PrimaryKeyMissing without a trackId; ConstraintViolation when the track
    // has a row already or does not exist.
    EErrorCode save(DatabaseConnectionInterface& connection) override;

    void setTrackId(long long id) { _trackId.setValue(id); }
    void setUuidOfSourceDatabase(const std::string& uuid) { _uuidOfSourceDatabase.setValue(uuid); }
    void setIdOfTrackInSourceDatabase(long long id) { _idOfTrackInSourceDatabase.setValue(id); }
    const TrackIdValue& trackId() const { return _trackId; }
    const UuidOfSourceDatabaseValue& uuidOfSourceDatabase() const { return _uuidOfSourceDatabase; }
    const IdOfTrackInSourceDatabaseValue& idOfTrackInSourceDatabase() const { return _idOfTrackInSourceDatabase; }

    // Fill `row` with the row of the local track; NoMoreRows when it has none.
    static int findByTrackId(long long trackId, DatabaseConnectionInterface& connection, CopiedTrack& row);
    // Fill `row` with the first row copied from that source track (uuid compared exactly).
    static int findBy(long long idOfTrackInSourceDatabase, const std::string& uuidOfSourceDatabase,
        DatabaseConnectionInterface& connection, CopiedTrack& row);
    // Whether the local track has a row, whatever its source columns hold: Success and true, or
    // NoMoreRows and false, or a failure code and false.
    static int existsEntryWithTrackId(DatabaseConnectionInterface& connection, long long trackId, bool& exists);

private:
    friend std::vector<int> initOffsetsCopiedTrack(const CopiedTrack& row);

    using MappingClass<CopiedTrack>::findBy;
    static int findInto(const std::vector<std::reference_wrapper<ValueBase>>& conditions,
        DatabaseConnectionInterface& connection, CopiedTrack& row);

    TrackIdValue _trackId;
    UuidOfSourceDatabaseValue _uuidOfSourceDatabase;
    IdOfTrackInSourceDatabaseValue _idOfTrackInSourceDatabase;
};

// The positions of the three column values inside a row, in column order.
std::vector<int> initOffsetsCopiedTrack(const CopiedTrack& row);

} // namespace librarian
