#include "LibrarianTestSupport.h"

#include "Librarian/Exception.h"
#include "Librarian/StatementSqlite.h"
#include "Librarian/UniqueConnection.h"

#include <QFile>
#include <fstream>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace librarian;
using namespace librarian::test;

namespace {
std::string text(const SqlValue& v)
{
    const std::string* s = boost::get<std::string>(&v);
    return s ? *s : std::string("<not text>");
}
long long integer(const SqlValue& v)
{
    const long long* i = boost::get<long long>(&v);
    return i ? *i : -999;
}
} // namespace

using ConnectionTest = LibraryFixture;

TEST_F(ConnectionTest, NewFileInMissingFolderGetsFolderSettingsAndSchemaInOneGo)
{
    auto db = database("Vantor Library/Database2/m.db");
    auto c = DatabaseConnectionSqlite::create(db, false);
    EXPECT_TRUE(boost::filesystem::exists(path("Vantor Library/Database2/m.db")));
    EXPECT_FALSE(c->wasReleased());
    EXPECT_EQ(text(queryValue(*c, "PRAGMA journal_mode")), "persist");
    EXPECT_EQ(integer(queryValue(*c, "PRAGMA foreign_keys", ValueType::LongLong)), 1);
    EXPECT_TRUE(c->isTableAvailable("Information"));
    EXPECT_TRUE(c->isTableAvailable("Track"));
    EXPECT_FALSE(c->isTableAvailable("Nothing"));
    EXPECT_EQ(c->getUuid(), "0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(c->getVersion(), DatabaseVersion(2, 18, 0));
    EXPECT_EQ(c->setDatabaseVersion(DatabaseVersion(2, 19, 1)), Success);
    EXPECT_EQ(c->getVersion(), DatabaseVersion(2, 19, 1));
    EXPECT_TRUE(log.contains("Journal mode now:persist"));
    EXPECT_FALSE(c->isTemporaryDatabase());
    EXPECT_FALSE(c->isReadOnly());
}

TEST_F(ConnectionTest, ClosingSetsJournalModeBackToDelete)
{
    auto db = database("m.db");
    DatabaseConnectionSqlite::create(db, false).reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path("m.db").c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "delete");
    sqlite3_finalize(s);
    sqlite3_close(raw);
    EXPECT_TRUE(log.contains("Closed database m.db"));
}

TEST_F(ConnectionTest, ExistingFileWithInformationGetsNoSchemaWork)
{
    auto db = database("m.db");
    {
        auto c = DatabaseConnectionSqlite::create(db, false);
        ASSERT_EQ(c->executeQueryWithBindingsNoResult("DROP TABLE Track", {}), Success);
    }
    auto c = DatabaseConnectionSqlite::create(db, false);
    EXPECT_FALSE(c->isTableAvailable("Track"));
    EXPECT_EQ(c->getUuid(), "0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b");
}

TEST_F(ConnectionTest, FileWithoutInformationTableIsCompleted)
{
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path("m.db").c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE Track ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [path] TEXT, [title] TEXT)",
            nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::TrackSchema, [](DatabaseConnectionInterface& c) {
        return c.isTableAvailable("Track") ? 0
                                           : c.executeQueryWithBindingsNoResult("CREATE TABLE Track (id INTEGER)", {});
    });
    auto c = DatabaseConnectionSqlite::create(database("m.db"), false);
    EXPECT_TRUE(c->isTableAvailable("Information"));
    EXPECT_EQ(c->getVersion(), DatabaseVersion(2, 18, 0));
}

TEST_F(ConnectionTest, FailingSchemaStepRemovesTheNewFileAndLeavesNothingHalfMade)
{
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::PackSchema, [](DatabaseConnectionInterface&) { return 42; });
    try {
        DatabaseConnectionSqlite::create(database("m.db"), false);
        FAIL() << "expected an exception";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, 42);
        EXPECT_STREQ(
            e.what(), "Failed to check the existing tables of the performance database in the 6 function call");
    }
    EXPECT_FALSE(boost::filesystem::exists(path("m.db")));
    EXPECT_TRUE(log.contains("in the 6 function call"));
}

TEST_F(ConnectionTest, FailingSchemaStepNeverRemovesAFileThatExistedBefore)
{
    {
        std::ofstream empty(path("m.db"));
    }
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::TrackSchema, [](DatabaseConnectionInterface&) { return 7; });
    EXPECT_THROW(DatabaseConnectionSqlite::create(database("m.db"), false), exception);
    ASSERT_TRUE(boost::filesystem::exists(path("m.db")));
    // The transaction left nothing of the failed attempt behind.
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::TrackSchema, {});
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::InformationSchema, {});
    auto c = DatabaseConnectionSqlite::create(database("m.db"), false);
    EXPECT_FALSE(c->isTableAvailable("Information"));
}

TEST_F(ConnectionTest, TwoFirstOpensOfOneFileCreateTheSchemaOnce)
{
    std::atomic<int> informationCreations { 0 };
    auto original = NewDatabaseSchema::creator(NewDatabaseSchemaStep::InformationSchema);
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::InformationSchema, [&](DatabaseConnectionInterface& c) {
        ++informationCreations;
        return original(c);
    });
    auto db = database("m.db");
    std::vector<std::future<void>> opens;
    std::vector<std::unique_ptr<DatabaseConnectionSqlite>> connections(4);
    for (int i = 0; i < 4; ++i)
        opens.push_back(
            std::async(std::launch::async, [&, i] { connections[i] = DatabaseConnectionSqlite::create(db, false); }));
    for (auto& f : opens)
        f.get();
    EXPECT_EQ(informationCreations.load(), 1);
    for (auto& c : connections)
        EXPECT_EQ(c->getUuid(), "0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b");
}

namespace {
std::atomic<int> busyPauses { 0 };
void countBusyPause(int)
{
    ++busyPauses;
}
} // namespace

TEST_F(ConnectionTest, OpeningAMadeDatabaseWhileAnotherWritesDoesNotWait)
{
    auto db = database("m.db");
    auto writer = DatabaseConnectionSqlite::create(db, false);
    ASSERT_EQ(writer->executeQueryWithBindingsNoResult("BEGIN IMMEDIATE TRANSACTION", {}), Success);
    ASSERT_EQ(writer->executeQueryWithBindingsNoResult("INSERT INTO Track (path) VALUES ('x')", {}), Success);
    // Every wait for the writer's lock passes through the busy handler's pause, which counts here
    // instead of sleeping: a wait would show, and would end in a busy failure at once.
    busyPauses = 0;
    auto* const savedPause = DatabaseConnectionSqlite::busyPause;
    DatabaseConnectionSqlite::busyPause = &countBusyPause;
    std::unique_ptr<DatabaseConnectionSqlite> reader;
    EXPECT_NO_THROW(reader = DatabaseConnectionSqlite::create(db, false));
    DatabaseConnectionSqlite::busyPause = savedPause;
    EXPECT_EQ(busyPauses.load(), 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->getUuid(), "0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(writer->executeQueryWithBindingsNoResult("END TRANSACTION", {}), Success);
}

TEST_F(ConnectionTest, ALocalFileThatCannotBeOpenedIsReportedNotReplacedByMemory)
{
    boost::filesystem::create_directories(path("folder.db"));
    try {
        DatabaseConnectionSqlite::create(database("folder.db"), false);
        FAIL() << "expected an exception";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, CannotOpenDatabase);
        EXPECT_NE(std::string(e.what()).find("folder.db"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find(dir.path().toStdString()), std::string::npos)
            << "no folder names in texts";
    }
    EXPECT_TRUE(log.contains("Failed to open connection: "));
}

TEST_F(ConnectionTest, FolderThatCannotBeMadeIsReported)
{
    {
        std::ofstream blocker(path("file"));
    }
    try {
        DatabaseConnectionSqlite::create(database("file/sub/m.db"), false);
        FAIL() << "expected an exception";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, CannotCreateDirectory);
        EXPECT_EQ(std::string(e.what()).rfind("Unable to create directory: sub (", 0), 0u) << e.what();
    }
}

TEST_F(ConnectionTest, InMemoryDatabases)
{
    auto memory = librarian->addDatabase(":memory:");
    auto c = DatabaseConnectionSqlite::create(memory, false);
    EXPECT_TRUE(c->isTableAvailable("Information"));

    auto file = database("t.db");
    auto t1 = DatabaseConnectionSqlite::create(file, true);
    auto t2 = DatabaseConnectionSqlite::create(file, true);
    EXPECT_TRUE(t1->isTemporaryDatabase());
    EXPECT_EQ(t1->getPathToDatabase(), path("t.db"));
    EXPECT_FALSE(boost::filesystem::exists(path("t.db")));
    const std::string a = t1->createInMemoryDatabaseNameFromPath("x");
    const std::string b = t1->createInMemoryDatabaseNameFromPath("x");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("file:memdb", 0), 0u);
    EXPECT_EQ(t1->createInMemoryDatabaseNameFromPath(a), a);
}

TEST_F(ConnectionTest, ClosedConnectionAnswersNotConnected)
{
    auto c = DatabaseConnectionSqlite::create(database("m.db"), false);
    c->dispose();
    EXPECT_TRUE(c->wasReleased());
    std::shared_ptr<StatementInterface> s;
    EXPECT_EQ(c->prepareStatement("SELECT 1", s), NotConnected);
    EXPECT_EQ(c->interruptStatmentExecution(), NotConnected);
    EXPECT_EQ(c->clearInterrupts(), NotConnected);
    EXPECT_EQ(c->cleanup(), NotConnected);
    EXPECT_FALSE(c->isTableAvailable("Track"));
    EXPECT_FALSE(c->isInTransaction());
    EXPECT_THROW(c->retrieveLastInsertedId(), exception);
    EXPECT_THROW(c->cleanupTemporaryTable(), exception);
    EXPECT_EQ(c->getPathToDatabase(), path("m.db"));
    c->dispose();
    EXPECT_TRUE(log.contains("which was already closed!"));
}

TEST_F(ConnectionTest, DatabaseGoneIsReported)
{
    auto db = database("m.db");
    auto c = DatabaseConnectionSqlite::create(db, false);
    librarian->databases.clear();
    db.reset();
    try {
        c->getDatabase();
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, DatabaseUnavailable);
    }
    EXPECT_EQ(c->getLibrarian(), nullptr);
    EXPECT_EQ(c->getDateFormatString(), Librarian::kDefaultDateFormatString);
}

TEST_F(ConnectionTest, StatementCacheAndGetOrCreate)
{
    auto c = DatabaseConnectionSqlite::create(database("m.db"), false);
    EXPECT_EQ(c->getStatementFor("k", DatabaseConnectionInterface::EStatementType(70)), nullptr);
    auto first = c->getOrCreateCachedStatement("k", DatabaseConnectionInterface::EStatementType(70), "SELECT 1");
    ASSERT_TRUE(first);
    // A cached pair never prepares the given text again (this one would not prepare at all).
    auto second = c->getOrCreateCachedStatement("k", DatabaseConnectionInterface::EStatementType(70), "NOT SQL");
    EXPECT_EQ(first, second);
    EXPECT_THROW(
        c->getOrCreateCachedStatement("k2", DatabaseConnectionInterface::EStatementType(70), "NOT SQL"), exception);
    c->clearStatementCache();
    EXPECT_EQ(c->getStatementFor("k", DatabaseConnectionInterface::EStatementType(70)), nullptr);
}

TEST_F(ConnectionTest, RegexpMatchesWholeSubjectAndRejectsBadPatternsAsSqlErrors)
{
    auto c = DatabaseConnectionSqlite::create(database("m.db"), false);
    struct Case
    {
        const char* sql;
        long long result;
    };
    const std::vector<Case> cases
        = { { "SELECT 'abc' REGEXP 'b'", 0 }, { "SELECT 'abc' REGEXP 'a.c'", 1 }, { "SELECT 'ABC' REGEXP 'abc'", 0 } };
    for (const auto& k : cases)
        EXPECT_EQ(integer(queryValue(*c, k.sql, ValueType::LongLong)), k.result) << k.sql;

    auto bad = c->prepareStatement(std::string("SELECT 'abc' REGEXP '(unclosed'"));
    EXPECT_EQ(bad->executeForNextResult(), StepFailed);
    auto null = c->prepareStatement(std::string("SELECT NULL REGEXP 'a'"));
    EXPECT_EQ(null->executeForNextResult(), StepFailed);
    EXPECT_NE(std::string(sqlite3_errmsg(c->getConnection())).find("regexp() called with invalid arguments"),
        std::string::npos);
    // Neither a long subject nor a pattern that backtracks without end can take the stack or the
    // thread: the answer comes, or an SQL error.
    struct Heavy
    {
        const char* pattern;
        std::string subject;
    };
    std::string alternating(100000, 'a');
    for (size_t i = 1; i < alternating.size(); i += 2)
        alternating[i] = 'b';
    const Heavy heavy[] = { { "(a|b)*", alternating }, { "(a+)+c", std::string(30, 'a') + "bc" },
        { "(x+x+)+y", std::string(40, 'x') } };
    for (const Heavy& h : heavy) {
        auto statement = c->prepareStatement(std::string("SELECT ? REGEXP ?"));
        ASSERT_EQ(statement->bindValue(SqlValue(h.subject), 1), Success);
        ASSERT_EQ(statement->bindValue(SqlValue(std::string(h.pattern)), 2), Success);
        const EErrorCode code = statement->executeForNextResult();
        EXPECT_TRUE(code == Success || code == StepFailed) << h.pattern << ": " << code;
        if (code == Success) {
            long long matched = -1;
            ASSERT_EQ(statement->getResult(0, matched), Success);
            EXPECT_EQ(matched, std::string(h.pattern) == "(a|b)*" ? 1 : 0) << h.pattern;
        }
    }
    // Over many rows the pattern is compiled once per statement and still matches per row.
    ASSERT_EQ(
        c->executeQueryWithBindingsNoResult("INSERT INTO Track (path) VALUES ('a1'), ('b2'), ('a3')", {}), Success);
    EXPECT_EQ(integer(queryValue(*c, "SELECT COUNT(*) FROM Track WHERE path REGEXP 'a[0-9]'", ValueType::LongLong)), 2);
}

TEST_F(ConnectionTest, ClearAndCleanupVacuumOnceAfterRemoval)
{
    auto c = DatabaseConnectionSqlite::create(database("m.db"), false);
    ASSERT_EQ(
        c->executeQueryWithBindingsNoResult("INSERT INTO Track (path) VALUES (?)", { SqlValue(std::string("p")) }),
        Success);
    EXPECT_EQ(c->cleanupIfDataWasRemoved(), Success);
    EXPECT_EQ(c->clear(), Success);
    EXPECT_EQ(integer(queryValue(*c, "SELECT COUNT(*) FROM Track", ValueType::LongLong)), 0);
    EXPECT_EQ(c->cleanupIfDataWasRemoved(), Success);
    EXPECT_EQ(c->cleanupIfDataWasRemoved(), Success);
    c->cleanupTemporaryTable();
}

TEST_F(ConnectionTest, DialectAnswers)
{
    auto c = DatabaseConnectionSqlite::create(database("m.db"), false);
    EXPECT_EQ(c->concatenateStrings({ "a", "b" }, true), "\"a\" || \"b\"");
    EXPECT_EQ(c->concatenateStrings({ "a" }, false), "a");
    EXPECT_EQ(c->concatenateStrings({}, true), "");
    EXPECT_EQ(c->getQueryStringForDateFormatingForSortingOpening() + "col"
            + c->getQueryStringForDateFormatingForSortingClosing(),
        "strftime(\"%Y%m%d\", datetime(col, \"unixepoch\", \"localtime\"))");
    EXPECT_EQ(c->generateTransformationFromSizetToDateWithoutTimeStringQuery("x"),
        "strftime(\"%d/%m/%Y\", datetime(x, \"unixepoch\", \"localtime\"))");
    std::string when;
    EXPECT_EQ(c->transformSizeTToDateWithTimeString(0, when), Success);
    EXPECT_FALSE(when.empty());
    EXPECT_EQ(c->getWildcardString(), "%");
    EXPECT_EQ(c->as(typeid(DatabaseConnectionSqlite)), c.get());
    EXPECT_EQ(c->as(typeid(DatabaseConnectionInterface)), nullptr);
    EXPECT_EQ(c->getAsSharedPointer(), nullptr);
}
