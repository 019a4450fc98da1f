#include "TablesTestSupport.h"

#include "Librarian/CrateHierarchy_1_8_1.h"
#include "Librarian/CrateParentList_1_8_1.h"
#include "Librarian/CrateTrackList_1_8_1.h"
#include "Librarian/Crate_1_8_1.h"
#include "Librarian/Device.h"
#include "Librarian/LegacyListServices.h"

#include <QFile>
#include <map>

using namespace librarian;
using namespace librarian::tablestest;

namespace {

using Row = std::vector<std::string>;
using Ids = std::vector<long long>;

// A database of schema 1.8.1 as far as its crates go.
const char* const kCrateTables[] = {
    "CREATE TABLE Track ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT)",
    "CREATE TABLE Crate ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, path TEXT)",
    "CREATE TABLE CrateHierarchy ( crateId INTEGER, crateIdChild INTEGER, FOREIGN KEY ( [crateId] ) REFERENCES Crate ( "
    "[id] )  ON DELETE CASCADE, FOREIGN KEY ( [crateIdChild] ) REFERENCES Crate ( [id] )  ON DELETE CASCADE)",
    "CREATE TABLE CrateParentList ( crateOriginId INTEGER, crateParentId INTEGER, FOREIGN KEY ( [crateOriginId] ) "
    "REFERENCES Crate ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [crateParentId] ) REFERENCES Crate ( [id] )  ON "
    "DELETE "
    "CASCADE)",
    "CREATE TABLE CrateTrackList ( crateId INTEGER, trackId INTEGER, FOREIGN KEY ( [crateId] ) REFERENCES Crate ( [id] "
    ")  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE)",
};

class ListIdDatabase : public TestDatabase, public UniqueListIdSource
{
public:
    using TestDatabase::TestDatabase;
    long long convertIdToUniqueListId(long long id, EListType type) override
    {
        auto key = std::make_pair(id, static_cast<int>(type));
        auto found = ids.find(key);
        if (found == ids.end())
            found = ids.emplace(key, next++).first;
        return found->second;
    }
    std::map<std::pair<long long, int>, long long> ids;
    long long next = 1000;
};

class TracksLibrarian : public TestLibrarian, public AllTracksSource
{
public:
    using TestLibrarian::TestLibrarian;
    std::shared_ptr<TrackCollection> getAllTracks(const std::vector<std::pair<ETrackColumn, EOrder>>& order,
        EDatabaseType type, std::shared_ptr<TrackCollection> collection, const DatabaseInterruptor&) override
    {
        ++calls;
        lastOrder = order;
        lastType = type;
        return collection;
    }
    int calls = 0;
    std::vector<std::pair<ETrackColumn, EOrder>> lastOrder;
    EDatabaseType lastType = AllDatabases;
};

class FolderDrive : public Device
{
public:
    explicit FolderDrive(std::string path)
        : _path(std::move(path))
    { }
    std::string getPath() const override { return _path; }
    bool isMain() const override { return false; }

private:
    std::string _path;
};

class CrateTablesTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        tracksLibrarian = std::make_shared<TracksLibrarian>(log.callback());
        db = std::make_shared<ListIdDatabase>(log.callback(), path("m.db"), MainDatabase, tracksLibrarian);
        c = open(db);
        for (const char* sql : kCrateTables)
            exec(*c, sql);
        exec(*c,
            "INSERT INTO Crate (id, title, path) VALUES (1, 'a', 'a;'), (2, 'b', 'a;b;'), (3, 'c', 'c;'), (4, 'd', "
            "'d;')");
        exec(*c, "INSERT INTO Track (id, title) VALUES (1, 't1'), (2, 't2')");
    }

    std::shared_ptr<TracksLibrarian> tracksLibrarian;
    std::shared_ptr<ListIdDatabase> db;
    std::unique_ptr<DatabaseConnectionSqlite> c;
};

} // namespace

TEST_F(CrateTablesTest, HierarchyPairsAreAddedOnceAndQueriedBothWays)
{
    EXPECT_EQ(CrateHierarchy_1_8_1::addCrateByCrateIdToCratesByCrateIds(*c, 1, {}), Success);
    EXPECT_EQ(CrateHierarchy_1_8_1::addCrateByCrateIdToCratesByCrateIds(*c, 1, { 1 }), Success);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM CrateHierarchy"), "0");

    EXPECT_EQ(CrateHierarchy_1_8_1::addCrateByCrateIdToCratesByCrateIds(*c, 1, { 1, 2, 2, 3 }), Success);
    EXPECT_EQ(rows(*c, "SELECT crateId, crateIdChild FROM CrateHierarchy ORDER BY rowid"),
        (std::vector<Row> { { "1", "2" }, { "1", "3" } }));
    EXPECT_EQ(CrateHierarchy_1_8_1::addCrateByCrateIdToCratesByCrateIds(*c, 4, { 2 }), Success);

    Ids children = { 77 };
    EXPECT_EQ(CrateHierarchy_1_8_1::findAllChildrenOfCrateById(*c, 1, children), Success);
    EXPECT_EQ(children, (Ids { 2, 3 }));
    EXPECT_EQ(CrateHierarchy_1_8_1::findAllChildrenOfCrateById(*c, 3, children), Success);
    EXPECT_EQ(children, Ids {});

    Ids parents = { 77 };
    EXPECT_EQ(CrateHierarchy_1_8_1::findAllCrateIdsWhereCrateIdChildIs(*c, 2, parents), Success);
    EXPECT_EQ(parents, (Ids { 1, 4 }));

    EXPECT_EQ(CrateHierarchy_1_8_1::removeByCrateIdChildAndNotCrateId(*c, 2, 4), Success);
    EXPECT_EQ(rows(*c, "SELECT crateId, crateIdChild FROM CrateHierarchy ORDER BY rowid"),
        (std::vector<Row> { { "1", "3" }, { "4", "2" } }));
    EXPECT_EQ(CrateHierarchy_1_8_1::removeByCrateIdChild(*c, 2), Success);
    EXPECT_EQ(rows(*c, "SELECT crateId, crateIdChild FROM CrateHierarchy"), (std::vector<Row> { { "1", "3" } }));

    // NULL children are skipped; a NULL parent reads as 0.
    exec(*c, "INSERT INTO CrateHierarchy VALUES (1, NULL), (NULL, 3)");
    EXPECT_EQ(CrateHierarchy_1_8_1::findAllChildrenOfCrateById(*c, 1, children), Success);
    EXPECT_EQ(children, (Ids { 3 }));
    EXPECT_EQ(CrateHierarchy_1_8_1::findAllCrateIdsWhereCrateIdChildIs(*c, 3, parents), Success);
    EXPECT_EQ(parents, (Ids { 1, 0 }));
}

TEST_F(CrateTablesTest, SavingPairs)
{
    CrateTrackList_1_8_1 member;
    member.setCrateId(1);
    member.setTrackId(2);
    EXPECT_TRUE(member.isChanged());
    ASSERT_EQ(member.save(*c), Success);
    EXPECT_FALSE(member.isChanged());
    ASSERT_EQ(member.save(*c), Success);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM CrateTrackList"), "1");

    // NULL never equals NULL: such a pair is inserted every time.
    CrateTrackList_1_8_1 open;
    open.setCrateId(1);
    ASSERT_EQ(open.save(*c), Success);
    ASSERT_EQ(open.save(*c), Success);
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM CrateTrackList WHERE trackId IS NULL"), "2");

    // A pair naming a missing crate is refused by the table.
    CrateTrackList_1_8_1 dangling;
    dangling.setCrateId(99);
    dangling.setTrackId(1);
    EXPECT_EQ(dangling.save(*c), ConstraintViolation);

    // A failing existence check inserts nothing.
    exec(*c, "DROP TABLE CrateParentList");
    CrateParentList_1_8_1 parent;
    parent.setCrateOriginId(2);
    parent.setCrateParentId(1);
    EXPECT_NE(parent.save(*c), Success);
    EXPECT_TRUE(parent.isChanged());

    // A failed insert in a list of crates keeps the pairs made before it.
    EXPECT_EQ(CrateHierarchy_1_8_1::addCrateByCrateIdToCratesByCrateIds(*c, 1, { 2, 99, 3 }), ConstraintViolation);
    EXPECT_EQ(rows(*c, "SELECT crateId, crateIdChild FROM CrateHierarchy"), (std::vector<Row> { { "1", "2" } }));
}

TEST_F(CrateTablesTest, ParentOfACrate)
{
    CrateParentList_1_8_1 row;
    row.setCrateParentId(4);
    row.resetChangedFlags();
    EXPECT_EQ(CrateParentList_1_8_1::findByCrateOriginId(*c, 2, row), NoMoreRows);
    EXPECT_TRUE(row.crateOriginId().isNull());

    exec(*c, "INSERT INTO CrateParentList VALUES (2, 1), (3, 1), (3, 4)");
    EXPECT_EQ(CrateParentList_1_8_1::findByCrateOriginId(*c, 3, row), 45);
    EXPECT_TRUE(row.crateOriginId().isNull());

    ASSERT_EQ(CrateParentList_1_8_1::findByCrateOriginId(*c, 2, row), Success);
    EXPECT_EQ(row.crateOriginId().getValue(), 2);
    EXPECT_TRUE(row.crateOriginId().isChanged());
    EXPECT_EQ(row.crateParentId().getValue(), 1);
    EXPECT_TRUE(row.crateParentId().isChanged());
    row.resetChangedFlags();
    ASSERT_EQ(CrateParentList_1_8_1::findByCrateOriginId(*c, 2, row), Success);
    EXPECT_FALSE(row.isChanged());

    EXPECT_EQ(CrateParentList_1_8_1::removeByCrateOriginId(*c, 3), Success);
    EXPECT_EQ(CrateParentList_1_8_1::removeByCrateOriginId(*c, 3), Success);
    EXPECT_EQ(rows(*c, "SELECT * FROM CrateParentList"), (std::vector<Row> { { "2", "1" } }));
}

TEST_F(CrateTablesTest, ColumnDescriptionsNameTheCrateTable)
{
    CrateHierarchy_1_8_1 hierarchy;
    EXPECT_EQ(hierarchy.crateId().getConstraintClause(),
        "FOREIGN KEY ( [crateId] ) REFERENCES Crate ( [id] )  ON DELETE CASCADE");
    EXPECT_TRUE(hierarchy.crateIdChild().isIndexed());
    CrateTrackList_1_8_1 member;
    EXPECT_EQ(member.trackId().getConstraintClause(),
        "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE");
    Crate_1_8_1 crate;
    EXPECT_EQ(crate.id().getConstraintClause(), "PRIMARY KEY AUTOINCREMENT");
    EXPECT_TRUE(crate.title().isIndexed());
    EXPECT_TRUE(crate.path().isIndexed());
}

TEST_F(CrateTablesTest, CratePathTexts)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Crate_1_8_1::convertFromVectorCratePathToStringCratePath({ "A", "B" }), "A;B;");
    EXPECT_EQ(Crate_1_8_1::convertFromVectorCratePathToStringCratePath({}), "");
    EXPECT_EQ(Crate_1_8_1::convertFromVectorCratePathToStringCratePath({ "" }), ";");

    struct Case
    {
        const char* stored;
        V titles;
    };
    const Case cases[] = { { "A;B;", { "A", "B" } }, { "A;B", { "A", "B" } }, { "A;;B;", { "A", "", "B" } },
        { ";", { "" } }, { "", {} } };
    int id = 10;
    for (const Case& k : cases) {
        exec(*c, "INSERT INTO Crate (id, title, path) VALUES (?, 't', ?)",
            { SqlValue(static_cast<long long>(id)), SqlValue(std::string(k.stored)) });
        Crate_1_8_1 crate;
        ASSERT_EQ(Crate_1_8_1::findById(*c, id++, crate), Success);
        EXPECT_EQ(crate.getCratePath(), k.titles) << k.stored;
    }

    Crate_1_8_1 crate;
    crate.setCratePath({ "x;y" });
    EXPECT_EQ(crate.getCratePath(), (V { "x", "y" }));
    crate.setCratePath({ "top", "mid" });
    EXPECT_EQ(crate.path().getValue(), "top;mid;");
    EXPECT_EQ(crate.title().getValue(), "mid");
    crate.resetChangedFlags();
    crate.setCratePath({ "top", "mid" });
    EXPECT_FALSE(crate.isChanged());
    crate.setCratePath({});
    EXPECT_EQ(crate.title().getValue(), "");
    EXPECT_TRUE(crate.title().isChanged());
    EXPECT_TRUE(crate.path().isChanged());
}

TEST_F(CrateTablesTest, CrateRowsAreReadWrittenAndLinked)
{
    Crate_1_8_1 crate;
    EXPECT_EQ(crate.getUniqueCrateId(), -1);
    EXPECT_EQ(crate.update(), Crate_1_8_1::kNoDatabase);
    EXPECT_EQ(crate.addTrackById(1), Crate_1_8_1::kNoDatabase);
    EXPECT_EQ(crate.getTrackCollection(MainDatabase, nullptr), nullptr);

    EXPECT_EQ(Crate_1_8_1::findById(*c, 42, crate), NoMoreRows);
    EXPECT_EQ(crate.id().getValue(), 42);
    EXPECT_TRUE(crate.id().isChanged());
    EXPECT_EQ(crate.getDatabase(), nullptr);

    ASSERT_EQ(Crate_1_8_1::findById(*c, 2, crate), Success);
    EXPECT_EQ(crate.title().getValue(), "b");
    EXPECT_EQ(crate.getCratePath(), (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(crate.isChanged());
    EXPECT_EQ(crate.getDatabase(), db);
    EXPECT_EQ(crate.getLibrarian(), tracksLibrarian);
    const long long unique = crate.getUniqueCrateId();
    EXPECT_EQ(unique, 1000);
    EXPECT_EQ(crate.getUniqueCrateId(), unique);
    EXPECT_EQ(db->ids.begin()->first, std::make_pair(2LL, 4));

    // A loaded row is updated in place; saving it again collides with its id.
    crate.setCratePath({ "a", "renamed" });
    ASSERT_EQ(crate.update(), Success);
    EXPECT_FALSE(crate.isChanged());
    EXPECT_EQ(
        rows(*c, "SELECT title, path FROM Crate WHERE id = 2"), (std::vector<Row> { { "renamed", "a;renamed;" } }));
    EXPECT_EQ(crate.save(*c), ConstraintViolation);

    ASSERT_EQ(crate.addTrackById(2), Success);
    ASSERT_EQ(crate.addTrackById(2), Success);
    EXPECT_EQ(rows(*c, "SELECT crateId, trackId FROM CrateTrackList"), (std::vector<Row> { { "2", "2" } }));

    // A crate without a path or drives stands for all tracks of the library.
    EXPECT_EQ(crate.getTrackCollection(MainDatabase, nullptr), nullptr);
    EXPECT_EQ(tracksLibrarian->calls, 0);
    Crate_1_8_1 all(db);
    all.getTrackCollection({ { static_cast<ETrackColumn>(3), Descending } }, FileSystemDatabase, nullptr);
    EXPECT_EQ(tracksLibrarian->calls, 1);
    EXPECT_EQ(tracksLibrarian->lastType, FileSystemDatabase);
    ASSERT_EQ(tracksLibrarian->lastOrder.size(), 1u);
    EXPECT_EQ(tracksLibrarian->lastOrder[0].second, Descending);

    Crate_1_8_1 fresh(db);
    fresh.setCratePath({ "new" });
    ASSERT_EQ(fresh.save(*c), Success);
    EXPECT_EQ(fresh.id().getValue(), 5);
    EXPECT_FALSE(fresh.isChanged());

    std::vector<std::shared_ptr<Crate_1_8_1>> all5 = { std::make_shared<Crate_1_8_1>() };
    ASSERT_EQ(Crate_1_8_1::findAll(*c, all5), Success);
    ASSERT_EQ(all5.size(), 6u);
    EXPECT_EQ(all5[5]->title().getValue(), "new");
    for (const auto& row : all5)
        EXPECT_EQ(row->getDatabase(), db);
}

TEST_F(CrateTablesTest, DatabaseWithoutConnection)
{
    // A database whose file cannot be opened gives no connection.
    {
        QFile blocker(QString::fromStdString(path("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto unreachable = librarian->addDatabase(path("blocker/m.db"));
    Crate_1_8_1 crate(unreachable);
    EXPECT_EQ(crate.update(), Crate_1_8_1::kNoConnection);
    EXPECT_EQ(crate.addTrackById(1), Crate_1_8_1::kNoDatabase);
    EXPECT_TRUE(log.contains("Failed to get MetaData database connection:"));
}

TEST_F(CrateTablesTest, DrivesAreListedOncePerLivingPath)
{
    Crate_1_8_1 crate;
    auto usb = std::make_shared<FolderDrive>("/media/usb");
    crate.addDevices(
        { usb, std::make_shared<FolderDrive>("/media/usb"), nullptr, std::make_shared<FolderDrive>("/media/sd") });
    EXPECT_EQ(crate.getDevices().size(), 2u);
    usb.reset();
    crate.addDevice(std::make_shared<FolderDrive>("/media/usb"));
    EXPECT_EQ(crate.getDevices().size(), 3u);
}
