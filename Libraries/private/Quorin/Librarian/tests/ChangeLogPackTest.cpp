#include "TablesTestSupport.h"

#include "Librarian/ChangeLog.h"
#include "Librarian/Exception.h"
#include "Librarian/Pack.h"

using namespace librarian;
using namespace librarian::tablestest;

namespace {

class ChangeLogPackTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        NewDatabaseSchema::restoreLibraryTables();
        c = open(database("main.db"));
        ASSERT_TRUE(c);
        for (int i = 1; i <= 4; ++i)
            exec(*c, "INSERT INTO Track (path) VALUES (?)", { SqlValue("t" + std::to_string(i)) });
    }
    std::unique_ptr<DatabaseConnectionSqlite> c;
};

const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string kC = "cccccccc-0000-4000-8000-000000000003";

TEST_F(ChangeLogPackTest, DeltaSyncFindsExactlyTheTracksEditedSinceTheRecordedPosition)
{
    // Inserts without an origin are logged once, when the trigger sets the origin.
    long long afterInserts = -1;
    ASSERT_EQ(ChangeLog::getMaxChangeLogId(*c, afterInserts), Success);
    EXPECT_EQ(afterInserts, 4);

    // An export records the position.
    Pack pack;
    pack.packId.setValue(kA);
    pack.changeLogDatabaseUuid.setValue(c->getUuid());
    pack.changeLogId.setValue(afterInserts);
    ASSERT_EQ(pack.save(*c), Success);
    EXPECT_EQ(pack.id.getValue(), 1);

    exec(*c, "UPDATE Track SET title = 'x' WHERE id = 2");
    exec(*c, "UPDATE Track SET title = 'y' WHERE id = 2");
    exec(*c, "UPDATE Track SET title = 'z' WHERE id = 3");
    exec(*c, "UPDATE Track SET title = 'w' WHERE id = 4");
    exec(*c, "DELETE FROM Track WHERE id = 4");

    std::vector<std::shared_ptr<Pack>> found;
    ASSERT_EQ(Pack::findByPackId(Uuid(kA), *c, found), Success);
    ASSERT_EQ(found.size(), 1u);
    const auto position = found.front()->getIdentifier();
    EXPECT_EQ(position.getUuid().text(), c->getUuid());
    ChangeLog logRow;
    ASSERT_EQ(ChangeLog::findById(position.getId(), *c, logRow), Success);
    // Track 4 was deleted since: its log rows stay, without a track.
    EXPECT_TRUE(logRow.trackId.isNull());
    EXPECT_FALSE(logRow.isChanged());

    const std::unordered_set<long long> all { 1, 2, 3, 4 };
    EXPECT_EQ(ChangeLog::findFilteredUniqueItemIdsGreaterThanId(position.getId(), *c, all),
        (std::unordered_set<long long> { 2, 3 }));
    EXPECT_EQ(ChangeLog::findFilteredUniqueItemIdsGreaterThanId(Id<ChangeLog>(0), *c, { 1, 3 }),
        (std::unordered_set<long long> { 1, 3 }));
    EXPECT_TRUE(ChangeLog::findFilteredUniqueItemIdsGreaterThanId(Id<ChangeLog>(0), *c, {}).empty());
    long long max = 0;
    ASSERT_EQ(ChangeLog::getMaxChangeLogId(*c, max), Success);
    EXPECT_TRUE(ChangeLog::findFilteredUniqueItemIdsGreaterThanId(Id<ChangeLog>(max), *c, all).empty());

    ChangeLog missing;
    missing.trackId.setValue(7);
    EXPECT_EQ(ChangeLog::findById(Id<ChangeLog>(max + 5), *c, missing), NoMoreRows);
    EXPECT_EQ(missing.id.getValue(), max + 5);
    EXPECT_EQ(missing.trackId.getValue(), 7);
}

TEST_F(ChangeLogPackTest, EmptyLogAndOtherDatabaseTypes)
{
    auto fsDatabase = librarian->addDatabase(path("fs.db"), FileSystemDatabase);
    auto fs = open(fsDatabase);
    ASSERT_TRUE(fs);
    EXPECT_EQ(single(*fs, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('ChangeLog', 'Pack')"), "0");
    EXPECT_EQ(ChangeLog::checkAndCreateSchema(*fs), 0);
    EXPECT_EQ(Pack::checkAndCreateSchema(*fs), 0);

    exec(*c, "DELETE FROM ChangeLog");
    exec(*c, "DELETE FROM sqlite_sequence WHERE name = 'ChangeLog'");
    long long max = -1;
    EXPECT_EQ(ChangeLog::getMaxChangeLogId(*c, max), Success);
    EXPECT_EQ(max, 0);
    EXPECT_TRUE(ChangeLog::findFilteredUniqueItemIdsGreaterThanId(Id<ChangeLog>(0), *c, { 1 }).empty());
    EXPECT_EQ(single(*c, "SELECT sql FROM sqlite_master WHERE name = 'Pack'"),
        "CREATE TABLE Pack ( \n\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n\tpackId TEXT, \n\tchangeLogDatabaseUuid "
        "TEXT, \n\tchangeLogId INTEGER \n)");
}

TEST_F(ChangeLogPackTest, PackRowsAreFoundReplacedAndFollowAUuidReset)
{
    for (const auto& [packId, source, position] : { std::tuple { kA, kB, 5LL }, std::tuple { kA, kC, 6LL },
             std::tuple { kB, kB, 7LL }, std::tuple { std::string(), kC, 0LL } }) {
        Pack row;
        row.packId.setValue(packId);
        row.changeLogDatabaseUuid.setValue(source);
        row.changeLogId.setValue(position);
        ASSERT_EQ(row.save(*c), Success);
    }
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM Pack WHERE packId IS NULL"), "1");
    std::vector<std::shared_ptr<Pack>> found;
    ASSERT_EQ(Pack::findByPackId(Uuid(kC), *c, found), Success);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(Pack::findByPackId(Uuid(kA), *c, found), Success);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1]->getIdentifier().getId().get(), 6);
    EXPECT_EQ(found[1]->getPackId().text(), kA);

    Pack::resetLocalDatabaseUuid(*c, Uuid(kC), Uuid(kB));
    EXPECT_EQ(single(*c, "SELECT group_concat(changeLogDatabaseUuid || '/' || packId, ' ') FROM Pack WHERE "
                         "packId IS NOT NULL ORDER BY id"),
        kC + "/" + kA + " " + kC + "/" + kA + " " + kC + "/" + kB);

    EXPECT_EQ(Pack::remove(*c, {}), Success);
    EXPECT_EQ(Pack::remove(*c, { found[0]->id.getValue(), 99 }), Success);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM Pack"), "3");
}

TEST_F(ChangeLogPackTest, ForeignPackRowsWithBadUuidsOrPositionsThrowCleanly)
{
    exec(*c, "INSERT INTO Pack (packId, changeLogDatabaseUuid, changeLogId) VALUES ('short', ?, -3)", { SqlValue(kB) });
    std::vector<std::shared_ptr<Pack>> found;
    ASSERT_EQ(Pack::findByPackId(Uuid("short"), *c, found), Success);
    ASSERT_EQ(found.size(), 1u);
    try {
        found[0]->getPackId();
        FAIL();
    } catch (const librarian::exception& e) {
        EXPECT_EQ(e.code, InvalidUuid);
    }
    EXPECT_THROW(found[0]->getIdentifier(), std::logic_error);
}

} // namespace
