#include "TablesTestSupport.h"

#include "Librarian/ListTables_1_7_1.h"

using namespace librarian;
using namespace librarian::tablestest;

namespace {

using Row = std::vector<std::string>;

// A database of schema 1.7.1 as far as its lists go.
const char* const kListTables[] = {
    "CREATE TABLE Track ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT)",
    "CREATE TABLE Playlist ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT)",
    "CREATE TABLE Historylist ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT)",
    "CREATE TABLE Preparelist ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT)",
    "CREATE TABLE PlaylistTrackList ( playlistId INTEGER, trackId INTEGER, trackIdInOriginDatabase INTEGER, "
    "databaseUuid "
    "TEXT, trackNumber INTEGER, FOREIGN KEY ( [playlistId] ) REFERENCES Playlist ( [id] )  ON DELETE CASCADE, FOREIGN "
    "KEY "
    "( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE)",
    "CREATE TABLE HistorylistTrackList ( historylistId INTEGER, trackId INTEGER, trackIdInOriginDatabase INTEGER, "
    "databaseUuid TEXT, date INTEGER)",
    "CREATE TABLE PreparelistTrackList ( playlistId INTEGER, trackId INTEGER, trackIdInOriginDatabase INTEGER, "
    "databaseUuid TEXT, trackNumber INTEGER)",
};

class ListTablesTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        db = database();
        c = open(db);
        for (const char* sql : kListTables)
            exec(*c, sql);
    }

    std::shared_ptr<TestDatabase> db;
    std::unique_ptr<DatabaseConnectionSqlite> c;
};

} // namespace

TEST_F(ListTablesTest, FindAllReadsEveryListAndLinksEveryRowToTheDatabase)
{
    std::vector<std::shared_ptr<Playlist_1_7_1>> playlists = { std::make_shared<Playlist_1_7_1>() };
    EXPECT_EQ(playlists[0]->getDatabase(), nullptr);
    ASSERT_EQ(Playlist_1_7_1::findAll(*c, playlists), Success);
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(playlists[0]->getDatabase(), db);

    exec(*c, "INSERT INTO Playlist (id, title) VALUES (1, 'Warm up'), (2, NULL)");
    exec(*c, "INSERT INTO Historylist (id, title) VALUES (7, 'Friday')");
    exec(*c, "INSERT INTO Preparelist (id, title) VALUES (3, 'Prepare')");
    ASSERT_EQ(Playlist_1_7_1::findAll(*c, playlists), Success);
    ASSERT_EQ(playlists.size(), 3u);
    EXPECT_EQ(playlists[1]->id().getValue(), 1);
    EXPECT_EQ(playlists[1]->title().getValue(), "Warm up");
    EXPECT_EQ(playlists[2]->title().getValue(), "");
    for (const auto& p : playlists)
        EXPECT_EQ(p->getDatabase(), db);

    std::vector<std::shared_ptr<Historylist_1_7_1>> histories;
    ASSERT_EQ(Historylist_1_7_1::findAll(*c, histories), Success);
    ASSERT_EQ(histories.size(), 1u);
    EXPECT_EQ(histories[0]->title().getValue(), "Friday");
    std::vector<std::shared_ptr<Preparelist_1_7_1>> prepares;
    ASSERT_EQ(Preparelist_1_7_1::findAll(*c, prepares), Success);
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(prepares[0]->id().getValue(), 3);

    // A row's link follows its database: gone with it. Destroying through the list base is whole.
    std::shared_ptr<ListInterface_1_7_1> list = playlists[1];
    playlists.clear();
    c.reset();
    db.reset();
    EXPECT_EQ(list->getDatabase(), nullptr);
    list.reset();
}

TEST_F(ListTablesTest, FailingReadLinksNothing)
{
    // Reading through a connection whose database is gone is refused before anything is read.
    {
        auto goneDb = database("gone.db");
        auto gone = open(goneDb);
        goneDb.reset();
        std::vector<std::shared_ptr<Playlist_1_7_1>> none;
        EXPECT_THROW(Playlist_1_7_1::findAll(*gone, none), exception);
        EXPECT_TRUE(none.empty());
    }
    exec(*c, "DROP TABLE Preparelist");
    std::vector<std::shared_ptr<Preparelist_1_7_1>> prepares = { std::make_shared<Preparelist_1_7_1>() };
    EXPECT_NE(Preparelist_1_7_1::findAll(*c, prepares), Success);
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(prepares[0]->getDatabase(), nullptr);
}

TEST_F(ListTablesTest, HistoryListsCompareByIdAndExactTitle)
{
    exec(*c, "INSERT INTO Historylist (id, title) VALUES (1, 'Set'), (2, 'set'), (3, '')");
    std::vector<std::shared_ptr<Historylist_1_7_1>> rows;
    ASSERT_EQ(Historylist_1_7_1::findAll(*c, rows), Success);
    auto otherDb = database("other.db");
    auto other = open(otherDb);
    exec(*other, "CREATE TABLE Historylist ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT)");
    exec(*other, "INSERT INTO Historylist (id, title) VALUES (1, 'Set'), (2, 'Set'), (3, '')");
    std::vector<std::shared_ptr<Historylist_1_7_1>> others;
    ASSERT_EQ(Historylist_1_7_1::findAll(*other, others), Success);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(others[0]->getDatabase(), otherDb);
    EXPECT_TRUE(*rows[0] == *others[0]);
    EXPECT_FALSE(*rows[1] == *others[1]);
    EXPECT_TRUE(*rows[2] == *others[2]);
    EXPECT_FALSE(*rows[0] == *rows[2]);
}

TEST_F(ListTablesTest, PrepareEntryFromPlaylistEntry)
{
    auto plain = std::make_shared<PlaylistTrackList_1_7_1>();
    plain->setListId(4);
    PreparelistTrackList_1_7_1 fromPlain(plain);
    EXPECT_EQ(fromPlain.listId().getValue(), 4);
    EXPECT_TRUE(fromPlain.listId().isChanged());
    EXPECT_FALSE(fromPlain.trackId().isNull());
    EXPECT_TRUE(fromPlain.trackId().isChanged());
    EXPECT_EQ(fromPlain.trackId().getValue(), 0);
    EXPECT_FALSE(fromPlain.trackIdInOriginDatabase().isChanged());
    EXPECT_FALSE(fromPlain.databaseUuid().isChanged());
    EXPECT_FALSE(fromPlain.trackNumber().isChanged());

    auto full = std::make_shared<PlaylistTrackList_1_7_1>();
    full->setListId(1);
    full->setTrackId(9);
    full->setTrackIdInOriginDatabase(90);
    full->setDatabaseUuid("u");
    full->setTrackNumber(3);
    PreparelistTrackList_1_7_1 entry(full);
    EXPECT_EQ(entry.trackId().getValue(), 9);
    EXPECT_EQ(entry.trackIdInOriginDatabase().getValue(), 90);
    EXPECT_EQ(entry.databaseUuid().getValue(), "u");
    EXPECT_EQ(entry.trackNumber().getValue(), 3);
    EXPECT_TRUE(entry.trackNumber().isChanged());

    // The entries are rows like any other: the migrations can write and read them.
    exec(*c, "INSERT INTO Track (id, title) VALUES (9, 't')");
    exec(*c, "INSERT INTO Playlist (id, title) VALUES (1, 'p')");
    ASSERT_EQ(full->save(*c), Success);
    ASSERT_EQ(entry.save(*c), Success);
    EXPECT_EQ(rows(*c, "SELECT * FROM PlaylistTrackList"), (std::vector<Row> { { "1", "9", "90", "u", "3" } }));
    EXPECT_EQ(rows(*c, "SELECT * FROM PreparelistTrackList"), (std::vector<Row> { { "1", "9", "90", "u", "3" } }));
    exec(*c, "DELETE FROM Playlist");
    EXPECT_EQ(single(*c, "SELECT COUNT(*) FROM PlaylistTrackList"), "0");
}

TEST_F(ListTablesTest, NamesOrdersAndColumnDescriptions)
{
    const auto order = createListDefaultOrder();
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(static_cast<int>(order[0].first), 23);
    EXPECT_EQ(order[0].second, Ascending);
    EXPECT_EQ(Playlist_1_7_1::kDefaultOrder, order);
    EXPECT_TRUE(Historylist_1_7_1::kDefaultOrder.empty());

    PlaylistTrackList_1_7_1 play;
    HistorylistTrackList_1_7_1 history;
    PreparelistTrackList_1_7_1 prepare;
    EXPECT_EQ(play.listId().getConstraintClause(),
        "FOREIGN KEY ( [playlistId] ) REFERENCES Playlist ( [id] )  ON DELETE CASCADE");
    EXPECT_EQ(history.listId().getConstraintClause(),
        "FOREIGN KEY ( [historylistId] ) REFERENCES Historylist ( [id] )  ON DELETE CASCADE");
    EXPECT_EQ(prepare.listId().getConstraintClause(),
        "FOREIGN KEY ( [playlistId] ) REFERENCES Preparelist ( [id] )  ON DELETE CASCADE");
    EXPECT_EQ(history.trackId().getConstraintClause(),
        "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE");
    EXPECT_TRUE(history.date().isIndexed());
    EXPECT_FALSE(play.trackNumber().isIndexed());
    EXPECT_EQ(history.date().getValueType(), ValueType::LongLong);
    EXPECT_EQ(play.trackNumber().getValueType(), ValueType::Int);

    std::vector<std::string> names;
    for (auto it = history.getValues(); !it.atEnd(); ++it)
        names.push_back(it->getTableName() + "." + it->getColumnName());
    EXPECT_EQ(names,
        (std::vector<std::string> { "HistorylistTrackList.historylistId", "HistorylistTrackList.trackId",
            "HistorylistTrackList.trackIdInOriginDatabase", "HistorylistTrackList.databaseUuid",
            "HistorylistTrackList.date" }));
    Playlist_1_7_1 playlist;
    EXPECT_EQ(playlist.id().getConstraintClause(), "PRIMARY KEY AUTOINCREMENT");
    EXPECT_EQ(&playlist.getTableName(), &Playlist_1_7_1::kTableName);
    EXPECT_EQ(playlist.title().getTableName(), "Playlist");
}
