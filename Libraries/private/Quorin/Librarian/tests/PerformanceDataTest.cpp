#include "TablesTestSupport.h"

#include "Librarian/Exception.h"
#include "Librarian/PerformanceData.h"
#include "Librarian/Track.h"

#include <cstdlib>

using namespace librarian;
using namespace librarian::tablestest;

namespace {

class PerformanceDataTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        TablesFixture::SetUp();
        NewDatabaseSchema::restoreLibraryTables();
        db = database("main.db");
        c = open(db);
        ASSERT_TRUE(c);
        for (int i = 1; i <= 5; ++i)
            exec(*c, "INSERT INTO Track (path, title, isAnalyzed) VALUES (?, ?, ?)",
                { SqlValue("t" + std::to_string(i) + ".mp3"), SqlValue("T" + std::to_string(i)), SqlValue(i % 2 == 0) });
    }
    int logRows() { return std::stoi(single(*c, "SELECT COUNT(*) FROM ChangeLog")); }

    std::shared_ptr<TestDatabase> db;
    std::unique_ptr<DatabaseConnectionSqlite> c;
};

const Blob kCues { 1, 2, 3, 0, 255 };
const Blob kLoops { 9, 8 };

TEST_F(PerformanceDataTest, NewFilesHoldTheViewAndItsTriggersByteForByte)
{
    std::map<std::string, std::string> got;
    for (const auto& row : rows(*c, "SELECT name, sql FROM sqlite_master WHERE tbl_name = 'PerformanceData'"))
        got[row[0]] = row[1];
    std::map<std::string, std::string> expected = { { "PerformanceData",
        "CREATE VIEW PerformanceData AS SELECT \n\tid AS trackId, \n\tisAnalyzed, \n\ttrackData, "
        "\n\toverviewWaveFormData, \n\tbeatData, \n\tquickCues, \n\tloops, \n\tthirdPartySourceId \nFROM Track" } };
    expected["trigger_instead_insert_PerformanceData"]
        = "CREATE TRIGGER trigger_instead_insert_PerformanceData \nINSTEAD OF INSERT ON PerformanceData \nFOR EACH ROW "
          "BEGIN \n\tUPDATE Track SET \n\t\tisAnalyzed = NEW.isAnalyzed, \n\t\ttrackData = NEW.trackData, "
          "\n\t\toverviewWaveFormData = NEW.overviewWaveFormData, \n\t\tbeatData = NEW.beatData, \n\t\tquickCues = "
          "NEW.quickCues, \n\t\tloops = NEW.loops, \n\t\tthirdPartySourceId = NEW.thirdPartySourceId \n\tWHERE "
          "Track.id = NEW.trackId; \nEND";
    expected["trigger_instead_update_isAnalyzed_PerformanceData"]
        = "CREATE TRIGGER trigger_instead_update_isAnalyzed_PerformanceData \nINSTEAD OF UPDATE OF isAnalyzed ON "
          "PerformanceData \nFOR EACH ROW BEGIN \n\tUPDATE Track SET \n\t\tisAnalyzed = NEW.isAnalyzed \n\tWHERE "
          "Track.id = NEW.trackId; \nEND";
    for (const char* column : { "trackData", "overviewWaveFormData", "beatData", "quickCues", "loops", "thirdPartySourceId" })
        expected[std::string("trigger_instead_update_") + column + "_PerformanceData"] = std::string(
            "CREATE TRIGGER trigger_instead_update_") + column + "_PerformanceData \nINSTEAD OF UPDATE OF " + column
            + " ON PerformanceData \nFOR EACH ROW BEGIN \n\tUPDATE Track SET \n\t\t" + column + " = NEW." + column
            + " \n\tWHERE Track.id = NEW.trackId; \nEND";
    expected["trigger_instead_delete_PerformanceData"]
        = "CREATE TRIGGER trigger_instead_delete_PerformanceData \nINSTEAD OF DELETE ON PerformanceData \nFOR EACH ROW "
          "BEGIN \n\tUPDATE Track SET \n\t\tisAnalyzed = NULL, \n\t\ttrackData = NULL, \n\t\toverviewWaveFormData = "
          "NULL, \n\t\tbeatData = NULL, \n\t\tquickCues = NULL, \n\t\tloops = NULL, \n\t\tthirdPartySourceId = NULL "
          "\n\tWHERE Track.id = OLD.trackId; \nEND";
    EXPECT_EQ(got, expected);
    EXPECT_THROW(PerformanceData::checkAndCreateSchema(*c), librarian::exception);
    EXPECT_THROW(PerformanceData::createTriggers(*c), librarian::exception);
}

TEST_F(PerformanceDataTest, BlobsRoundTripAndOneUpdateWritesEveryColumnThroughSevenTriggers)
{
    PerformanceData row;
    ASSERT_EQ(PerformanceData::findById(2, *c, row), Success);
    EXPECT_FALSE(row.isChanged());
    EXPECT_TRUE(row.isAnalyzed.getValue());
    EXPECT_TRUE(row.quickCues.isNull());
    row.quickCues.setValue(kCues);
    row.loops.setValue(kLoops);
    row.thirdPartySourceId.setValue(1);
    const int before = logRows();
    ASSERT_EQ(row.save(*c), Success);
    EXPECT_FALSE(row.isChanged());
    // Every fired update trigger updates Track once, and every update is logged.
    EXPECT_EQ(logRows() - before, 7);
    EXPECT_EQ(single(*c, "SELECT group_concat(DISTINCT trackId) FROM ChangeLog WHERE id > " + std::to_string(before)),
        "2");
    EXPECT_EQ(single(*c, "SELECT title FROM Track WHERE id = 2"), "T2");

    PerformanceData again;
    ASSERT_EQ(PerformanceData::findById(2, *c, again), Success);
    EXPECT_EQ(again.quickCues.getValue(), kCues);
    EXPECT_EQ(again.loops.getValue(), kLoops);
    EXPECT_EQ(again.thirdPartySourceId.getValue(), 1);
    EXPECT_TRUE(again.trackData.isNull());

    // Unchanged rows write nothing.
    const int logged = logRows();
    EXPECT_EQ(again.save(*c), Success);
    EXPECT_EQ(again.update(*c), Success);
    EXPECT_EQ(logRows(), logged);
}

TEST_F(PerformanceDataTest, ATrackWithoutARowCannotTakeData)
{
    PerformanceData row;
    EXPECT_EQ(PerformanceData::findById(99, *c, row), NoMoreRows);
    EXPECT_EQ(row.trackId.getValue(), 99);
    EXPECT_EQ(PerformanceData::findByIdOrCreateNewEntry(99, *c, row), Success);
    row.quickCues.setValue(kCues);
    // Storing would update no Track row: the caller learns that nothing was stored.
    EXPECT_EQ(row.save(*c), RowNotFound);
    EXPECT_TRUE(row.quickCues.isChanged());
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM Track WHERE quickCues IS NOT NULL"), "0");
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM Track"), "5");
}

TEST_F(PerformanceDataTest, CopyMarksOnlyDifferingNonExcludedValues)
{
    PerformanceData a, b;
    ASSERT_EQ(PerformanceData::findById(1, *c, a), Success);
    ASSERT_EQ(PerformanceData::findById(3, *c, b), Success);
    a.copyDataFrom(b, {});
    EXPECT_FALSE(a.isChanged());
    b.loops.setValue(kLoops);
    b.quickCues.setValue(kCues);
    a.copyDataFrom(b, { &a.loops });
    EXPECT_TRUE(a.loops.isNull());
    EXPECT_FALSE(a.loops.isChanged());
    EXPECT_EQ(a.quickCues.getValue(), kCues);
    EXPECT_TRUE(a.quickCues.isChanged());
    EXPECT_EQ(a.trackId.getValue(), 1);
    a.copyDataFrom(a, {});
    EXPECT_EQ(a.quickCues.getValue(), kCues);
}

TEST_F(PerformanceDataTest, BatchUpdatesAllOrNothing)
{
    std::shared_ptr<DatabaseConnectionInterface> shared = open(db);
    EXPECT_EQ(PerformanceData::updateMultiplePtr(shared, {}), Success);
    std::vector<std::shared_ptr<PerformanceData>> batch;
    for (long long id : { 1, 2, 3 }) {
        auto row = std::make_shared<PerformanceData>();
        ASSERT_EQ(PerformanceData::findById(id, *shared, *row), Success);
        row->beatData.setValue(Blob { uint8_t(id) });
        batch.push_back(row);
    }
    ASSERT_EQ(PerformanceData::updateMultiplePtr(shared, batch), Success);
    EXPECT_EQ(single(*c, "SELECT group_concat(hex(beatData)) FROM Track WHERE beatData IS NOT NULL ORDER BY id"),
        "01,02,03");
    for (const auto& row : batch)
        EXPECT_FALSE(row->isChanged());

    // A failing row rolls back the rows written before it in the same call.
    exec(*c, "CREATE TRIGGER refuse BEFORE UPDATE OF loops ON Track WHEN NEW.id = 3 BEGIN SELECT RAISE(ABORT, 'no'); END");
    for (const auto& row : batch)
        row->loops.setValue(kLoops);
    EXPECT_NE(PerformanceData::updateMultiplePtr(shared, batch), Success);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM Track WHERE loops IS NOT NULL"), "0");
    EXPECT_TRUE(batch[0]->isChanged());
}

TEST_F(PerformanceDataTest, RemoveClearsTheDataButKeepsTheTracks)
{
    std::vector<long long> unanalyzed;
    ASSERT_EQ(PerformanceData::findAllUnanalyzed(*c, unanalyzed), Success);
    EXPECT_EQ(unanalyzed, (std::vector<long long> { 1, 3, 5 }));

    exec(*c, "UPDATE Track SET quickCues = x'01', isAnalyzed = 1 WHERE id IN (3, 5)");
    const long long universalId = db->convertIdToUniversalId(3);
    ASSERT_EQ(PerformanceData::remove(*c, { 3, 5 }), Success);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM Track"), "5");
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM Track WHERE id IN (3, 5) AND quickCues IS NULL AND isAnalyzed IS NULL"),
        "2");
    EXPECT_EQ(db->droppedFromPerformanceDataCache.size(), 2u);
    EXPECT_EQ(db->droppedFromPerformanceDataCache.front(), universalId);
    unanalyzed.clear();
    ASSERT_EQ(PerformanceData::findAllUnanalyzed(*c, unanalyzed), Success);
    EXPECT_EQ(unanalyzed, (std::vector<long long> { 1 }));
    EXPECT_EQ(PerformanceData::remove(*c, {}), Success);
}

} // namespace
