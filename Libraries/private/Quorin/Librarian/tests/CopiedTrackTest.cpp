#include "TablesTestSupport.h"

#include "Librarian/CopiedTrack.h"

using namespace librarian;
using namespace librarian::tablestest;

namespace {

class CopiedTrackTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        c = open(database());
        exec(*c, "CREATE TABLE Track ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT)");
        // The table as the migrations of the 1.x schemas make it.
        exec(*c,
            "CREATE TABLE CopiedTrack ( [trackId] INTEGER, [uuidOfSourceDatabase] TEXT, [idOfTrackInSourceDatabase] "
            "INTEGER, PRIMARY KEY ( [trackId] ) , FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] ) ON DELETE "
            "CASCADE)");
        exec(*c, "CREATE INDEX IF NOT EXISTS index_CopiedTrack_trackId ON CopiedTrack ( trackId )");
        exec(*c, "INSERT INTO Track (id, title) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
    }

    std::unique_ptr<DatabaseConnectionSqlite> c;
};

} // namespace

TEST_F(CopiedTrackTest, SaveAndFindRows)
{
    CopiedTrack row;
    EXPECT_TRUE(row.trackId().isNull());
    EXPECT_EQ(row.save(*c), PrimaryKeyMissing);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM CopiedTrack"), "0");

    row.setTrackId(99);
    row.setUuidOfSourceDatabase("Src-Uuid");
    row.setIdOfTrackInSourceDatabase(17);
    EXPECT_EQ(row.save(*c), ConstraintViolation);
    EXPECT_TRUE(row.isChanged());
    row.setTrackId(2);
    ASSERT_EQ(row.save(*c), Success);
    EXPECT_FALSE(row.isChanged());

    CopiedTrack found;
    ASSERT_EQ(CopiedTrack::findByTrackId(2, *c, found), Success);
    EXPECT_EQ(found.trackId().getValue(), 2);
    EXPECT_EQ(found.uuidOfSourceDatabase().getValue(), "Src-Uuid");
    EXPECT_EQ(found.idOfTrackInSourceDatabase().getValue(), 17);
    EXPECT_FALSE(found.isChanged());
    EXPECT_EQ(found.save(*c), ConstraintViolation);

    CopiedTrack missing;
    missing.setUuidOfSourceDatabase("kept");
    EXPECT_EQ(CopiedTrack::findByTrackId(3, *c, missing), NoMoreRows);
    EXPECT_EQ(missing.uuidOfSourceDatabase().getValue(), "kept");
    EXPECT_EQ(missing.trackId().getValue(), 3);

    CopiedTrack byOrigin;
    EXPECT_EQ(CopiedTrack::findBy(17, "SRC-UUID", *c, byOrigin), NoMoreRows);
    ASSERT_EQ(CopiedTrack::findBy(17, "Src-Uuid", *c, byOrigin), Success);
    EXPECT_EQ(byOrigin.trackId().getValue(), 2);

    // Two tracks copied from one source track: the first row the database delivers.
    exec(*c, "INSERT INTO CopiedTrack VALUES (1, 'Src-Uuid', 17)");
    CopiedTrack first;
    ASSERT_EQ(CopiedTrack::findBy(17, "Src-Uuid", *c, first), Success);
    EXPECT_EQ(first.trackId().getValue(), 1);
}

TEST_F(CopiedTrackTest, ExistsAnswersForEveryRowOfTheTrack)
{
    exec(*c, "INSERT INTO CopiedTrack VALUES (1, 'u', 5), (2, NULL, NULL), (3, '', 0)");
    struct Case
    {
        long long trackId;
        int code;
        bool exists;
    };
    const Case cases[] = { { 1, Success, true }, { 2, Success, true }, { 3, Success, true }, { 4, NoMoreRows, false } };
    for (const Case& k : cases) {
        bool exists = !k.exists;
        EXPECT_EQ(CopiedTrack::existsEntryWithTrackId(*c, k.trackId, exists), k.code) << k.trackId;
        EXPECT_EQ(exists, k.exists) << k.trackId;
    }
    // Reading the row itself still needs its source columns.
    CopiedTrack row;
    EXPECT_EQ(CopiedTrack::findByTrackId(2, *c, row), NullValue);

    // Removing a track removes its row.
    exec(*c, "DELETE FROM Track WHERE id = 1");
    bool exists = true;
    EXPECT_EQ(CopiedTrack::existsEntryWithTrackId(*c, 1, exists), NoMoreRows);
    EXPECT_FALSE(exists);
}

TEST_F(CopiedTrackTest, ColumnDescriptions)
{
    CopiedTrack row;
    EXPECT_EQ(
        row.trackId().getConstraintClause(), "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE");
    EXPECT_TRUE(row.trackId().isIndexed());
    EXPECT_TRUE(row.trackId().isPrimaryKey());
    EXPECT_TRUE(row.trackId().isForeignKey());
    EXPECT_FALSE(row.trackId().isAutoincrement());
    EXPECT_EQ(row.uuidOfSourceDatabase().getValueType(), ValueType::String);
    EXPECT_EQ(row.idOfTrackInSourceDatabase().getValueType(), ValueType::LongLong);
    EXPECT_EQ(row.idOfTrackInSourceDatabase().getConstraintClause(), "");
}
