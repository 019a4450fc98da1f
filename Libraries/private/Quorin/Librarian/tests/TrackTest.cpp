#include "TablesTestSupport.h"

#include "Librarian/ChangeLog.h"
#include "Librarian/Exception.h"
#include "Librarian/Track.h"

#include <cstdlib>
#include <set>
#include <thread>

using namespace librarian;
using namespace librarian::tablestest;

namespace {

SqlValue blank()
{
    return SqlValue(boost::blank());
}

class TrackTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        // Dates are read in local time elsewhere; keep every run in one zone.
        setenv("TZ", "UTC", 1);
        tzset();
        TablesFixture::SetUp();
        NewDatabaseSchema::restoreLibraryTables();
    }

    // The track objects of sqlite_master, with their texts.
    static std::map<std::string, std::string> trackSchema(DatabaseConnectionInterface& c)
    {
        std::map<std::string, std::string> result;
        for (const auto& row :
            rows(c, "SELECT name, sql FROM sqlite_master WHERE tbl_name IN ('Track', 'ChangeLog') AND sql IS NOT NULL"))
            result[row[0]] = row[1];
        return result;
    }
};

// The columns of table Track as a new file declares them, in order.
const std::vector<std::pair<std::string, std::string>> kTrackTableColumns = { { "id", "INTEGER" },
    { "playOrder", "INTEGER" }, { "length", "INTEGER" }, { "bpm", "INTEGER" }, { "year", "INTEGER" },
    { "path", "TEXT" }, { "filename", "TEXT" }, { "bitrate", "INTEGER" }, { "bpmAnalyzed", "REAL" },
    { "albumArtId", "INTEGER" }, { "fileBytes", "INTEGER" }, { "title", "TEXT" }, { "artist", "TEXT" },
    { "album", "TEXT" }, { "genre", "TEXT" }, { "comment", "TEXT" }, { "label", "TEXT" }, { "composer", "TEXT" },
    { "remixer", "TEXT" }, { "key", "INTEGER" }, { "rating", "INTEGER" }, { "albumArt", "TEXT" },
    { "timeLastPlayed", "DATETIME" }, { "isPlayed", "BOOLEAN" }, { "fileType", "TEXT" }, { "isAnalyzed", "BOOLEAN" },
    { "dateCreated", "DATETIME" }, { "dateAdded", "DATETIME" }, { "isAvailable", "BOOLEAN" },
    { "isMetadataOfPackedTrackChanged", "BOOLEAN" }, { "isPerfomanceDataOfPackedTrackChanged", "BOOLEAN" },
    { "playedIndicator", "INTEGER" }, { "isMetadataImported", "BOOLEAN" }, { "pdbImportKey", "INTEGER" },
    { "streamingSource", "TEXT" }, { "uri", "TEXT" }, { "isBeatGridLocked", "BOOLEAN" },
    { "originDatabaseUuid", "TEXT" }, { "originTrackId", "INTEGER" }, { "trackData", "BLOB" },
    { "overviewWaveFormData", "BLOB" }, { "beatData", "BLOB" }, { "quickCues", "BLOB" }, { "loops", "BLOB" },
    { "thirdPartySourceId", "INTEGER" }, { "streamingFlags", "INTEGER" }, { "explicitLyrics", "BOOLEAN" } };

const char* const kTableSql = "CREATE TABLE Track ( \n\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n\tplayOrder INTEGER, "
                              "\n\tlength INTEGER, \n\tbpm INTEGER, \n\tyear INTEGER, \n\tpath TEXT, \n\tfilename "
                              "TEXT, \n\tbitrate INTEGER, \n\tbpmAnalyzed REAL, \n\talbumArtId INTEGER, \n\tfileBytes "
                              "INTEGER, \n\ttitle TEXT, \n\tartist TEXT, \n\talbum TEXT, \n\tgenre TEXT, \n\tcomment "
                              "TEXT, \n\tlabel TEXT, \n\tcomposer TEXT, \n\tremixer TEXT, \n\tkey INTEGER, \n\trating "
                              "INTEGER, \n\talbumArt TEXT, \n\ttimeLastPlayed DATETIME, \n\tisPlayed BOOLEAN, "
                              "\n\tfileType TEXT, \n\tisAnalyzed BOOLEAN, \n\tdateCreated DATETIME, \n\tdateAdded "
                              "DATETIME, \n\tisAvailable BOOLEAN, \n\tisMetadataOfPackedTrackChanged BOOLEAN, "
                              "\n\tisPerfomanceDataOfPackedTrackChanged BOOLEAN, \n\tplayedIndicator INTEGER, "
                              "\n\tisMetadataImported BOOLEAN, \n\tpdbImportKey INTEGER, \n\tstreamingSource TEXT, "
                              "\n\turi TEXT, \n\tisBeatGridLocked BOOLEAN, \n\toriginDatabaseUuid TEXT, "
                              "\n\toriginTrackId INTEGER, \n\ttrackData BLOB, \n\toverviewWaveFormData BLOB, "
                              "\n\tbeatData BLOB, \n\tquickCues BLOB, \n\tloops BLOB, \n\tthirdPartySourceId INTEGER, "
                              "\n\tstreamingFlags INTEGER, \n\texplicitLyrics BOOLEAN, \n\tCONSTRAINT "
                              "C_originDatabaseUuid_originTrackId UNIQUE (originDatabaseUuid, originTrackId), "
                              "\n\tCONSTRAINT C_path UNIQUE (path), \n\tFOREIGN KEY (albumArtId) REFERENCES AlbumArt "
                              "(id) ON DELETE RESTRICT \n)";

const std::map<std::string, std::string> kMainSchema = {
    { "Track", kTableSql },
    { "index_Track_filename", "CREATE INDEX index_Track_filename ON Track (filename)" },
    { "index_Track_albumArtId", "CREATE INDEX index_Track_albumArtId ON Track (albumArtId)" },
    { "index_Track_uri", "CREATE INDEX index_Track_uri ON Track (uri)" },
    { "trigger_after_insert_Track_check_id",
        "CREATE TRIGGER trigger_after_insert_Track_check_id \nAFTER INSERT ON Track \n\tWHEN NEW.id <= (SELECT seq "
        "FROM sqlite_sequence WHERE name = 'Track') \nBEGIN \n\tSELECT RAISE(ABORT, 'Recycling deleted track id''s "
        "are not allowed'); \nEND" },
    { "trigger_after_update_Track_check_Id",
        "CREATE TRIGGER trigger_after_update_Track_check_Id \nBEFORE UPDATE ON Track \n\tWHEN NEW.id <> OLD.id "
        "\nBEGIN \n\tSELECT RAISE(ABORT, 'Changing track id''s are not allowed'); \nEND" },
    { "trigger_after_insert_Track_fix_origin",
        "CREATE TRIGGER trigger_after_insert_Track_fix_origin \nAFTER INSERT ON Track \n\tWHEN "
        "IFNULL(NEW.originTrackId, 0) = 0 \n\tOR IFNULL(NEW.originDatabaseUuid, '') = '' \nBEGIN \n\tUPDATE Track SET "
        "\n\t\toriginTrackId = NEW.id, \n\t\toriginDatabaseUuid = (SELECT uuid FROM Information) \n\tWHERE track.id = "
        "NEW.id; \nEND" },
    { "trigger_after_update_Track_fix_origin",
        "CREATE TRIGGER trigger_after_update_Track_fix_origin \nAFTER UPDATE ON Track \n\tWHEN "
        "IFNULL(NEW.originTrackId, 0) = 0 \n\tOR IFNULL(NEW.originDatabaseUuid, '') = '' \nBEGIN \n\tUPDATE Track SET "
        "\n\t\toriginTrackId = NEW.id, \n\t\toriginDatabaseUuid = (SELECT uuid FROM Information) \n\tWHERE track.id = "
        "NEW.id; \nEND" },
    { "trigger_after_update_Track",
        "CREATE TRIGGER trigger_after_update_Track \nAFTER UPDATE ON Track \nFOR EACH ROW BEGIN \n\tINSERT INTO "
        "ChangeLog (trackId) VALUES(NEW.id); \nEND" },
    { "ChangeLog",
        "CREATE TABLE ChangeLog ( \n\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n\ttrackId INTEGER, \n\tFOREIGN KEY "
        "(trackId) REFERENCES Track (id) ON DELETE SET NULL \n)" },
};

} // namespace

TEST_F(TrackTest, NewFilesHoldTheTrackSchemaByteForByte)
{
    auto main = open(database("main.db"));
    ASSERT_TRUE(main);
    EXPECT_EQ(trackSchema(*main), kMainSchema);
    std::vector<std::pair<std::string, std::string>> columns;
    for (const auto& row : rows(*main, "SELECT name, type FROM pragma_table_info('Track') ORDER BY cid"))
        columns.emplace_back(row[0], row[1]);
    EXPECT_EQ(columns, kTrackTableColumns);

    // Other database types neither log changes nor hold the log.
    for (EDatabaseType type : { FileSystemDatabase, HistoryDatabase, SeratoDatabase }) {
        auto other = open(librarian->addDatabase(path("other" + std::to_string(type) + ".db"), type));
        ASSERT_TRUE(other);
        auto expected = kMainSchema;
        expected.erase("trigger_after_update_Track");
        expected.erase("ChangeLog");
        EXPECT_EQ(trackSchema(*other), expected) << type;
    }

    // The schema steps run only on new files.
    EXPECT_THROW(Track::checkAndCreateSchema(*main), librarian::exception);
    EXPECT_THROW(Track::createTriggers(*main), librarian::exception);
}

TEST_F(TrackTest, TriggersGuardIdsFixOriginsAndLogUpdates)
{
    auto c = open(database());
    ASSERT_TRUE(c);
    const std::string uuid = single(*c, "SELECT uuid FROM Information");
    ASSERT_EQ(uuid.size(), 36u);

    // A row without a complete origin becomes its own origin; inserting it logs nothing.
    exec(*c, "INSERT INTO Track (path) VALUES ('a.mp3')");
    exec(*c, "INSERT INTO Track (path, originTrackId, originDatabaseUuid) VALUES ('b.mp3', 0, 'x')");
    exec(*c, "INSERT INTO Track (path, originTrackId, originDatabaseUuid) VALUES ('c.mp3', 7, '')");
    exec(*c, "INSERT INTO Track (path, originTrackId, originDatabaseUuid) VALUES ('d.mp3', 9, 'other')");
    EXPECT_EQ(rows(*c, "SELECT id, originTrackId, originDatabaseUuid = '" + uuid + "' FROM Track ORDER BY id"),
        (std::vector<std::vector<std::string>> {
            { "1", "1", "1" }, { "2", "2", "1" }, { "3", "3", "1" }, { "4", "9", "0" } }));
    // Each fixed origin was an update of the row: one log row for each of the three.
    EXPECT_EQ(rows(*c, "SELECT trackId FROM ChangeLog ORDER BY id"),
        (std::vector<std::vector<std::string>> { { "1" }, { "2" }, { "3" } }));

    // One update of a row whose origin is set logs exactly one row.
    exec(*c, "UPDATE Track SET title = 'x' WHERE id = 4");
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM ChangeLog WHERE trackId = 4"), "1");
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM ChangeLog"), "4");

    // Ids are never changed and never given out twice.
    EXPECT_NE(c->executeQueryWithBindingsNoResult("UPDATE Track SET id = 40 WHERE id = 4", {}), Success);
    exec(*c, "DELETE FROM Track WHERE id = 4");
    EXPECT_EQ(c->executeQueryWithBindingsNoResult("INSERT INTO Track (id, path) VALUES (4, 'e.mp3')", {}),
        ConstraintViolation);
    exec(*c, "INSERT INTO Track (id, path) VALUES (12, 'e.mp3')");
    // The deleted track's log row stays, without its track.
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM ChangeLog WHERE trackId IS NULL"), "1");

    // A file-system database logs nothing and has no log.
    auto fs = open(librarian->addDatabase(path("fs.db"), FileSystemDatabase));
    ASSERT_TRUE(fs);
    exec(*fs, "INSERT INTO Track (path) VALUES ('/m/a.mp3')");
    exec(*fs, "UPDATE Track SET title = 't'");
    EXPECT_EQ(single(*fs, "SELECT originTrackId FROM Track"), "1");
    EXPECT_FALSE(fs->isTableAvailable(ChangeLog::kTableName));
}

TEST_F(TrackTest, HighestIdIsTheMarkOfEveryIdEverGivenOut)
{
    auto c = open(database());
    ASSERT_TRUE(c);
    long long id = -5;
    ASSERT_EQ(Track::getHighestId(*c, id), Success);
    EXPECT_EQ(id, 0);
    exec(*c, "INSERT INTO Track (path) VALUES ('a'), ('b'), ('c')");
    exec(*c, "DELETE FROM Track");
    ASSERT_EQ(Track::getHighestId(*c, id), Success);
    EXPECT_EQ(id, 3);

    // A table that never had a row through the sequence answers its largest id.
    auto other = open(database("raw.db"));
    ASSERT_TRUE(other);
    exec(*other, "DELETE FROM sqlite_sequence");
    exec(*other, "DROP TRIGGER trigger_after_insert_Track_check_id");
    exec(*other, "INSERT INTO Track (id, path) VALUES (17, 'x')");
    exec(*other, "DELETE FROM sqlite_sequence");
    ASSERT_EQ(Track::getHighestId(*other, id), Success);
    EXPECT_EQ(id, 17);

    // A failure leaves 0: the cached statement no longer finds its table.
    exec(*other, "DROP TABLE ChangeLog");
    exec(*other, "DROP TABLE Track");
    id = 9;
    EXPECT_NE(Track::getHighestId(*other, id), Success);
    EXPECT_EQ(id, 0);
}

TEST_F(TrackTest, AlbumArtHashWritesEachWordAtLeastTwoDigitsWide)
{
    auto hash = [](const std::string& text) {
        return Track::calculateHashForAlbumArt(
            reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()));
    };
    EXPECT_EQ(hash(""), "");
    EXPECT_EQ(hash("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // SHA-1 000fcd45 52853ab6 e2b85040 e7cba42a 04d18da7: the short words lose their leading zeros.
    EXPECT_EQ(hash("cover51256"), "fcd4552853ab6e2b85040e7cba42a4d18da7");
}

TEST_F(TrackTest, NewTrackStartsInItsInitialState)
{
    const auto track = std::make_shared<Track>();
    EXPECT_EQ(track->getTableName(), "Track");
    EXPECT_FALSE(track->isChanged());
    EXPECT_EQ(track->getUniversalId(), -1);
    EXPECT_FALSE(track->getDatabase());
    EXPECT_EQ(track->id().getValue(), 0);
    EXPECT_TRUE(track->id().isNull());
    EXPECT_TRUE(track->id().isAutoincrement());

    // Column name, then the value it starts with (blank for null).
    const std::vector<std::pair<std::string, SqlValue>> expected = { { "id", SqlValue(0LL) }, { "playOrder", blank() },
        { "length", blank() }, { "bpm", blank() }, { "year", blank() }, { "path", blank() }, { "filename", blank() },
        { "bitrate", blank() }, { "bpmAnalyzed", blank() }, { "albumArtId", SqlValue(-1LL) }, { "fileBytes", blank() },
        { "title", blank() }, { "artist", blank() }, { "album", blank() }, { "genre", blank() }, { "comment", blank() },
        { "label", blank() }, { "composer", blank() }, { "remixer", blank() }, { "key", SqlValue(-1) },
        { "rating", SqlValue(0) }, { "albumArt", blank() }, { "timeLastPlayed", blank() },
        { "isPlayed", SqlValue(false) }, { "fileType", blank() }, { "isAnalyzed", SqlValue(false) },
        { "dateCreated", blank() }, { "dateAdded", blank() }, { "isAvailable", SqlValue(true) },
        { "isMetadataOfPackedTrackChanged", SqlValue(false) },
        { "isPerfomanceDataOfPackedTrackChanged", SqlValue(false) }, { "playedIndicator", blank() },
        { "isMetadataImported", SqlValue(false) }, { "pdbImportKey", SqlValue(0) }, { "streamingSource", blank() },
        { "uri", blank() }, { "isBeatGridLocked", SqlValue(false) }, { "originDatabaseUuid", blank() },
        { "originTrackId", blank() }, { "streamingFlags", SqlValue(0LL) }, { "explicitLyrics", SqlValue(false) } };
    size_t i = 0;
    for (auto it = track->getValues(); !it.atEnd(); ++it, ++i) {
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(it->getColumnName(), expected[i].first);
        EXPECT_TRUE(it->getSqlValue() == expected[i].second) << expected[i].first;
        EXPECT_EQ(it->getTableName(), "Track");
    }
    EXPECT_EQ(i, 41u);
    EXPECT_TRUE(track->drive().isNull());
    EXPECT_EQ(track->drive().getColumnName(), "drive");
}

TEST_F(TrackTest, ColumnsCarryTheirRegisteredDescriptions)
{
    Track track;
    const std::set<std::string> searchable = { "playOrder", "length", "bpm", "year", "filename", "bpmAnalyzed", "title",
        "artist", "album", "genre", "comment", "label", "composer", "remixer", "key", "rating", "timeLastPlayed",
        "isPlayed", "fileType", "streamingSource", "isAnalyzed", "dateCreated", "dateAdded", "isAvailable",
        "isMetadataOfPackedTrackChanged", "isPerfomanceDataOfPackedTrackChanged", "explicitLyrics", "drive" };
    const std::set<std::string> indexed = { "id", "path", "filename", "albumArtId", "uri" };
    const std::set<std::string> texts = { "path", "filename", "title", "artist", "album", "genre", "comment", "label",
        "composer", "remixer", "albumArt", "fileType", "streamingSource", "uri", "originDatabaseUuid", "drive" };
    std::vector<ValueBase*> all = track.columnValues();
    all.push_back(&track.drive());
    size_t searchableCount = 0;
    for (ValueBase* v : all) {
        const std::string& name = v->getColumnName();
        SCOPED_TRACE(name);
        EXPECT_EQ(v->isSearchable(), searchable.count(name) == 1);
        searchableCount += v->isSearchable();
        EXPECT_EQ(v->isIndexed(), indexed.count(name) == 1);
        EXPECT_EQ(v->isNullable(), name != "id");
        EXPECT_EQ(v->isNumeric(), texts.count(name) == 0);
        EXPECT_EQ(v->isPrimaryKey(), name == "id");
        EXPECT_EQ(v->isForeignKey(), name == "albumArtId");
        EXPECT_EQ(v->usesAutoincrement(), name == "id");
        EXPECT_EQ(v->hasDefaultValue(), name == "isBeatGridLocked");
        EXPECT_EQ(v->isExactMatch(), name == "key");
        EXPECT_EQ(v->isDate(), name == "dateCreated" || name == "dateAdded");
        EXPECT_EQ(v->isDateTime(), name == "timeLastPlayed");
        EXPECT_EQ(v->getUniqueConstraintNames(),
            name == "path" ? std::vector<std::string> { "C_path" } : std::vector<std::string> {});
        EXPECT_FALSE(v->isForeignKeyTuple());
        EXPECT_FALSE(v->isChanged());
    }
    EXPECT_EQ(searchableCount, 28u);
    EXPECT_EQ(track.id().getConstraintClause(), "PRIMARY KEY AUTOINCREMENT");
    EXPECT_EQ(track.albumArtId().getConstraintClause(),
        "FOREIGN KEY ( [albumArtId] ) REFERENCES AlbumArt ( [id] )  ON DELETE RESTRICT");
    EXPECT_EQ(track.albumArtId().getReferencedTableName(), "AlbumArt");
    EXPECT_EQ(track.albumArtId().getReferencedColumnName(), "id");
    EXPECT_EQ(track.isBeatGridLocked().getDefaultValueAsString(), "0");
    EXPECT_EQ(track.isPlayed().getDefaultValueAsString(), "");

    const std::pair<ValueBase*, ValueType> types[] = { { &track.id(), ValueType::LongLong },
        { &track.rating(), ValueType::Int }, { &track.title(), ValueType::String },
        { &track.bpmAnalyzed(), ValueType::Double }, { &track.isPlayed(), ValueType::Bool },
        { &track.dateAdded(), ValueType::Date }, { &track.dateCreated(), ValueType::Date },
        { &track.timeLastPlayed(), ValueType::DateTime }, { &track.streamingFlags(), ValueType::LongLong } };
    for (const auto& [value, type] : types)
        EXPECT_EQ(value->getValueType(), type) << value->getColumnName();

    // The default is applied only where its flag is set.
    track.isBeatGridLocked().setValue(true);
    track.isBeatGridLocked().resetToDefaultValue();
    EXPECT_TRUE(track.isBeatGridLocked().getSqlValue() == SqlValue(false));
    track.isPlayed().setValue(true);
    track.isPlayed().resetToDefaultValue();
    EXPECT_TRUE(track.isPlayed().getSqlValue() == SqlValue(true));
}

TEST_F(TrackTest, ColumnsReadOnlyTheirOwnAlternative)
{
    Track track;
    // Empty text reads as null; a null text column writes NULL.
    EXPECT_EQ(track.title().setFromSqlValue(SqlValue(std::string())), Success);
    EXPECT_TRUE(track.title().isNull());
    EXPECT_TRUE(isNull(track.title().getSqlValue()));
    EXPECT_EQ(track.title().setFromSqlValue(SqlValue(std::string("x"))), Success);
    EXPECT_FALSE(track.title().isNull());

    // No widening between int and long long, nor any other conversion.
    EXPECT_EQ(track.rating().setFromSqlValue(SqlValue(4LL)), TypeMismatch);
    EXPECT_EQ(track.rating().getValue(), 0);
    EXPECT_FALSE(track.rating().isNull());
    EXPECT_EQ(track.dateAdded().setFromSqlValue(SqlValue(5)), TypeMismatch);
    EXPECT_EQ(track.bpmAnalyzed().setFromSqlValue(SqlValue(1.5f)), TypeMismatch);
    EXPECT_EQ(track.isPlayed().setFromSqlValue(SqlValue(1)), TypeMismatch);
    EXPECT_EQ(track.rating().setFromSqlValue(blank()), Success);
    EXPECT_TRUE(track.rating().isNull());
    EXPECT_EQ(track.rating().toString(), "0");

    // The id: a blank asks the database for one.
    ASSERT_EQ(track.id().setFromSqlValue(SqlValue(7LL)), Success);
    EXPECT_FALSE(track.id().isAutoincrement());
    EXPECT_EQ(track.id().setFromSqlValue(blank()), NullValue);
    EXPECT_EQ(track.id().getValue(), 7);
    EXPECT_TRUE(track.id().isNull());
    EXPECT_TRUE(track.id().isAutoincrement());
    EXPECT_EQ(track.id().setFromSqlValue(SqlValue(7)), TypeMismatch);
    EXPECT_EQ(track.id().getValue(), 0);
    EXPECT_FALSE(track.isChanged()) << "reading never marks a change";

    ASSERT_EQ(track.bpmAnalyzed().setFromSqlValue(SqlValue(123.456789)), Success);
    EXPECT_EQ(track.bpmAnalyzed().toString(), "123.457");
    ASSERT_EQ(track.isPlayed().setFromSqlValue(SqlValue(true)), Success);
    EXPECT_EQ(track.isPlayed().toString(), "1");
    ASSERT_EQ(track.dateAdded().setFromSqlValue(SqlValue(-3LL)), Success);
    EXPECT_EQ(track.dateAdded().toString(), "-3");

    // Setters mark a change when the value differs or the null flag clears.
    track.key().setValue(-1);
    EXPECT_FALSE(track.key().isChanged());
    track.year().setValue(0);
    EXPECT_TRUE(track.year().isChanged());
}

TEST_F(TrackTest, HighestValueOfAColumnIsZeroForAnEmptyTable)
{
    auto c = open(database());
    ASSERT_TRUE(c);
    Track track;
    SqlValue max = blank();
    ASSERT_EQ(track.id().selectMax(*c, max), Success);
    EXPECT_TRUE(max == SqlValue(0LL));
    ASSERT_EQ(track.title().selectMax(*c, max), Success);
    EXPECT_TRUE(max == SqlValue(0LL)) << "blank, whatever the column's type";
    exec(*c, "INSERT INTO Track (path, title) VALUES ('a', 'b'), ('c', 'z')");
    ASSERT_EQ(track.id().selectMax(*c, max), Success);
    EXPECT_TRUE(max == SqlValue(2LL));
    ASSERT_EQ(track.title().selectMax(*c, max), Success);
    EXPECT_TRUE(max == SqlValue(std::string("z")));
}

TEST_F(TrackTest, ColumnSelectorNamesItsValueObject)
{
    Track track;
    const std::vector<std::string> names = { "title", "artist", "album", "length", "key", "rating", "comment", "bpm",
        "bpmAnalyzed", "isAnalyzed", "isAvailable", "playOrder", "genre", "year", "label", "composer", "remixer",
        "filename", "timeLastPlayed", "isPlayed", "fileType", "dateCreated", "dateAdded", "id", "id", "id", "id",
        "isMetadataOfPackedTrackChanged", "isPerfomanceDataOfPackedTrackChanged", "drive", "fileBytes", "id",
        "isBeatGridLocked", "id", "streamingFlags", "explicitLyrics" };
    ASSERT_EQ(names.size(), static_cast<size_t>(kNumberOfTrackColumns));
    for (int column = 0; column < kNumberOfTrackColumns; ++column)
        EXPECT_EQ(track.retrieveValueBaseForColumn(static_cast<ETrackColumn>(column)).getColumnName(), names[column])
            << column;
    EXPECT_EQ(&track.retrieveValueBaseForColumn(static_cast<ETrackColumn>(99)), &track.id());
    EXPECT_EQ(&track.retrieveValueBaseForColumn(static_cast<ETrackColumn>(-1)), &track.id());
}

TEST_F(TrackTest, TracksMadeOnManyThreadsShareOneDescriptionEach)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < 20; ++n) {
                Track track;
                EXPECT_EQ(track.path().getUniqueConstraintNames().size(), 1u);
            }
        });
    for (auto& thread : threads)
        thread.join();
    Track a;
    Track b;
    EXPECT_EQ(&a.title().getColumnName(), &b.title().getColumnName());
    EXPECT_EQ(MappingClass<Track>::_offsets.size(), 41u);
}

TEST_F(TrackTest, UniversalIdsArePairedOncePerDatabaseAndRow)
{
    auto first = database("a.db");
    auto second = database("b.db");
    EXPECT_EQ(first->convertIdToUniversalId(10), 1);
    EXPECT_EQ(second->convertIdToUniversalId(10), 2);
    EXPECT_EQ(first->convertIdToUniversalId(3), 3);
    EXPECT_EQ(first->convertIdToUniversalId(10), 1);
    EXPECT_TRUE(first->containsUniversalId(3));
    EXPECT_FALSE(first->containsUniversalId(2));
    EXPECT_EQ(first->convertUniversalIdToId(3), 3);
    EXPECT_EQ(first->convertUniversalIdToId(2), -1);
    {
        std::shared_lock<std::shared_mutex> lock(first->getIdMapMutex());
        EXPECT_EQ(
            first->convertUniversalIdsToTrackIdsWithoutLocking({ 3, 2, 99, 1 }), (std::vector<long long> { 3, 10 }));
    }

    // Without its librarian a database hands out none.
    auto orphan = std::make_shared<TestDatabase>(log.callback(), path("o.db"), MainDatabase, nullptr);
    EXPECT_EQ(orphan->convertIdToUniversalId(1), -1);
    EXPECT_FALSE(orphan->containsUniversalId(-1));

    // Threads pairing the same rows at once get one universal id per row.
    auto shared = database("c.db");
    std::vector<std::vector<long long>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (long long id = 1; id <= 200; ++id)
                seen[t].push_back(shared->convertIdToUniversalId(id));
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& list : seen)
        EXPECT_EQ(list, seen.front());
    EXPECT_EQ(std::set<long long>(seen.front().begin(), seen.front().end()).size(), 200u);
    EXPECT_EQ(librarian->takeNextUniversalId(), 3 + 200 + 1);
}
