#include "TablesTestSupport.h"

#include "Librarian/AlbumArt.h"
#include "Librarian/Exception.h"

using namespace librarian;
using namespace librarian::tablestest;

namespace {

using Row = std::vector<std::string>;

class AlbumArtTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        // The track table as far as album art is concerned.
        NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::TrackSchema, [](DatabaseConnectionInterface& c) {
            return c.executeQueryWithBindingsNoResult("CREATE TABLE Track ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                      "albumArtId INTEGER, FOREIGN KEY (albumArtId) "
                                                      "REFERENCES AlbumArt (id) ON DELETE RESTRICT)",
                {});
        });
    }

    // What a track does when it is saved with a cover: reuse the stored image of that hash, or
    // store it.
    static long long storeCover(DatabaseConnectionInterface& c, const std::string& hash, const Blob& image)
    {
        long long id = -1;
        const int code = AlbumArt::findByHashReturnId(hash, c, id);
        if (code == Success)
            return id;
        EXPECT_EQ(code, NoMoreRows);
        AlbumArt row;
        row.setHash(hash);
        row.setAlbumArt(image);
        if (row.save(c) != Success)
            return -1;
        return row.id().getValue();
    }
};

} // namespace

TEST_F(AlbumArtTest, CoversAreStoredOncePerHashAndUnreferencedOnesAreRemoved)
{
    auto c = open(database());
    const Blob red = { 0x89, 'P', 'N', 'G', 0x00, 0x01 };
    const Blob blue = { 0xFF, 0xD8, 0x00, 0xFF };
    const long long a = storeCover(*c, "aa11", red);
    const long long b = storeCover(*c, "bb22", blue);
    const long long unused = storeCover(*c, "cc33", { 1, 2, 3 });
    EXPECT_EQ(storeCover(*c, "aa11", red), a);
    ASSERT_NE(a, b);
    exec(*c, "INSERT INTO Track (albumArtId) VALUES (?)", { SqlValue(a) });
    exec(*c, "INSERT INTO Track (albumArtId) VALUES (?)", { SqlValue(a) });
    exec(*c, "INSERT INTO Track (albumArtId) VALUES (?)", { SqlValue(b) });
    exec(*c, "INSERT INTO Track (albumArtId) VALUES (NULL)");
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM AlbumArt"), "3");

    EXPECT_EQ(AlbumArt::removeAllUnreferencedAlbumArt(*c), Success);
    EXPECT_EQ(rows(*c, "SELECT id, hash, hex(albumArt) FROM AlbumArt ORDER BY id"),
        (std::vector<Row> {
            { std::to_string(a), "aa11", "89504E470001" }, { std::to_string(b), "bb22", "FFD800FF" } }));
    long long id = -1;
    EXPECT_EQ(AlbumArt::findByHashReturnId("cc33", *c, id), NoMoreRows);
    EXPECT_EQ(id, -1);
    (void)unused;

    // A track still using an image keeps it: the track table refuses to lose it.
    exec(*c, "DELETE FROM Track WHERE albumArtId = ?", { SqlValue(b) });
    EXPECT_EQ(AlbumArt::removeAllUnreferencedAlbumArt(*c), Success);
    EXPECT_EQ(single(*c, "SELECT group_concat(hash) FROM AlbumArt"), "aa11");
    EXPECT_EQ(c->executeQueryWithBindingsNoResult("DELETE FROM AlbumArt", {}), ConstraintViolation);

    // Nothing to remove is no failure; with no tracks at all every image goes.
    EXPECT_EQ(AlbumArt::removeAllUnreferencedAlbumArt(*c), Success);
    exec(*c, "DELETE FROM Track");
    EXPECT_EQ(AlbumArt::removeAllUnreferencedAlbumArt(*c), Success);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM AlbumArt"), "0");
}

TEST_F(AlbumArtTest, SaveAssignsIdAndRefusesASecondSave)
{
    auto c = open(database());
    AlbumArt row;
    EXPECT_TRUE(row.id().isNull());
    EXPECT_TRUE(row.id().usesAutoincrement());
    row.setHash("h");
    row.setAlbumArt({ 0, 0, 7 });
    ASSERT_EQ(row.save(*c), Success);
    EXPECT_EQ(row.id().getValue(), 1);
    EXPECT_FALSE(row.id().isNull());
    EXPECT_FALSE(row.id().usesAutoincrement());
    EXPECT_FALSE(row.isChanged());
    EXPECT_EQ(row.save(*c), ConstraintViolation);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM AlbumArt"), "1");
    // An image with NUL bytes is kept byte for byte.
    EXPECT_EQ(single(*c, "SELECT hex(albumArt) FROM AlbumArt"), "000007");
}

TEST_F(AlbumArtTest, EmptyHashAndEmptyImageAreStoredAsNull)
{
    auto c = open(database());
    AlbumArt row;
    row.setHash("");
    row.setAlbumArt({});
    EXPECT_TRUE(row.hash().isNull());
    EXPECT_FALSE(row.albumArt().isNull());
    ASSERT_EQ(row.save(*c), Success);
    EXPECT_EQ(rows(*c, "SELECT hash, albumArt FROM AlbumArt"), (std::vector<Row> { { "<NULL>", "<NULL>" } }));
    long long id = -1;
    EXPECT_EQ(AlbumArt::findByHashReturnId("", *c, id), NoMoreRows);
    exec(*c, "INSERT INTO AlbumArt (hash) VALUES ('')");
    EXPECT_EQ(AlbumArt::findByHashReturnId("", *c, id), Success);
    EXPECT_EQ(id, 2);
}

TEST_F(AlbumArtTest, LookUpReturnsTheSmallerIdOfEqualHashes)
{
    auto c = open(database());
    exec(*c, "INSERT INTO AlbumArt (id, hash) VALUES (5, 'same'), (3, 'same'), (4, 'other')");
    long long id = -1;
    EXPECT_EQ(AlbumArt::findByHashReturnId("same", *c, id), Success);
    EXPECT_EQ(id, 3);
    // The cached look-up is reusable after its last use.
    EXPECT_EQ(AlbumArt::findByHashReturnId("other", *c, id), Success);
    EXPECT_EQ(id, 4);
}

TEST_F(AlbumArtTest, CreatingTheSchemaAgainThrows)
{
    auto c = open(database());
    EXPECT_THROW(AlbumArt::checkAndCreateSchema(*c), exception);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = 'AlbumArt'"), "2");
}

TEST_F(AlbumArtTest, RowWalksItsColumnsInTableOrder)
{
    AlbumArt row;
    std::vector<std::string> names;
    for (auto it = row.getValues(); !it.atEnd(); ++it)
        names.push_back(it->getColumnName() + ":" + std::to_string(static_cast<int>(it->getValueType())));
    EXPECT_EQ(names, (std::vector<std::string> { "id:2", "hash:3", "albumArt:7" }));
    EXPECT_EQ(row.id().getConstraintClause(), "PRIMARY KEY AUTOINCREMENT");
    EXPECT_TRUE(row.id().isIndexed());
    EXPECT_TRUE(row.hash().isIndexed());
    EXPECT_FALSE(row.albumArt().isIndexed());
    EXPECT_EQ(row.hash().getTableName(), "AlbumArt");
}
