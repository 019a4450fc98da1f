#pragma once

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/TrackColumnValues.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;

// A track's analysis flag, performance-data blobs and the other program its data came from, read
// and written through the view "PerformanceData" over its Track row, keyed by the local track id.
// The view's triggers turn every write into an UPDATE of the Track row, so nothing here ever
// creates or deletes a track.
//
// Threads: a row and the connection it is handed are used by one thread at a time.
class PerformanceData : public MappingClass<PerformanceData>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameIsAnalyzed;
    static const std::string kColumnNameTrackData;
    static const std::string kColumnNameOverviewWaveFormData;
    static const std::string kColumnNameBeatData;
    static const std::string kColumnNameQuickCues;
    static const std::string kColumnNameLoops;
    static const std::string kSourceId;

    static const char* const kCreateViewQuery;
    // Insert, one update per data column, delete: in creation order.
    static const std::vector<std::string> kCreateTriggerQueries;

    PerformanceData();
    PerformanceData(const PerformanceData&) = default;
    PerformanceData& operator=(const PerformanceData&) = default;
    ~PerformanceData() override;

    const std::string& getTableName() const override;

    // Only run on a new file; statement failures throw librarian::exception.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    static int createTriggers(DatabaseConnectionInterface& connection);

    // 9 when the track has no row; the row then holds the id and its other columns as they were.
    static EErrorCode findById(long long trackId, DatabaseConnectionInterface& connection, PerformanceData& row);
    // As findById, but a missing row is no error.
    static EErrorCode findByIdOrCreateNewEntry(
        long long trackId, DatabaseConnectionInterface& connection, PerformanceData& row);
    // Tracks whose isAnalyzed is 0 (not NULL), appended.
    static EErrorCode findAllUnanalyzed(DatabaseConnectionInterface& connection, std::vector<long long>& trackIds);

    // Writes all seven data columns when any column is marked changed; otherwise nothing.
    EErrorCode update(DatabaseConnectionInterface& connection);
    // Updates the track's row; 59 when no Track row has the id (nothing can be stored for it),
    // 93 when the id was never set.
    EErrorCode save(DatabaseConnectionInterface& connection) override;
    // Takes every differing value of `source` except trackId and the listed values of this row,
    // marking each one changed.
    void copyDataFrom(const PerformanceData& source, const std::vector<ValueBase*>& excluded);

    // All rows in one transaction with one statement, changed or not; the first failure (or a
    // failed commit) rolls every row of the call back and is returned.
    static EErrorCode updateMultiplePtr(const std::shared_ptr<DatabaseConnectionInterface>& connection,
        const std::vector<std::shared_ptr<PerformanceData>>& rows);
    // Clears the data columns of those tracks (their Track rows stay) and drops them from the
    // database's cache of loaded performance data.
    static EErrorCode remove(DatabaseConnectionInterface& connection, const std::vector<long long>& trackIds);

    ValuePrimaryKey<long long, SchemaData, PerformanceDataTrackIdColumn> trackId;
    ValueNullableBase<bool, SchemaData, PerformanceDataIsAnalyzedColumn> isAnalyzed { false };
    PerformanceDataColumns::TrackData trackData;
    PerformanceDataColumns::OverviewWaveFormData overviewWaveFormData;
    PerformanceDataColumns::BeatData beatData;
    PerformanceDataColumns::QuickCues quickCues;
    PerformanceDataColumns::Loops loops;
    ValueNullable<int, SchemaData, PerformanceDataThirdPartySourceIdColumn> thirdPartySourceId;

private:
    EErrorCode entryExists(DatabaseConnectionInterface& connection, bool& exists);
    static EErrorCode updateStatement(DatabaseConnectionInterface& connection, std::shared_ptr<StatementInterface>& statement);
    std::vector<SqlValue> updateBindings() const;
};

std::vector<int> initOffsetsPerformanceData(const PerformanceData& row);

} // namespace librarian
