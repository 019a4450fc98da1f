#include "LibrarianTestSupport.h"

#include "Librarian/Exception.h"
#include "Librarian/MultipleDatabaseConnectionPool.h"
#include "Librarian/UniqueConnection.h"

#include <set>

using namespace librarian;
using namespace librarian::test;

class MultipleDatabaseTest : public LibraryFixture
{
protected:
    std::shared_ptr<TestDatabase> drive(const std::string& name, const std::string& title)
    {
        auto db = database(name);
        auto c = db->getConnection();
        EXPECT_EQ(c->executeQueryWithBindingsNoResult(
                      "INSERT INTO Track (path, title) VALUES (?, ?)", { SqlValue(name), SqlValue(title) }),
            Success);
        return db;
    }

    // Titles of every attached database, through one statement over all aliases.
    static std::set<std::string> titles(const std::shared_ptr<MultipleDatabaseConnectionInterface>& c)
    {
        std::string sql;
        for (const std::string& alias : c->getAllDatabaseAlias()) {
            if (!sql.empty())
                sql += " UNION ALL ";
            sql += "SELECT title FROM " + (alias.empty() ? std::string() : alias + ".") + "Track";
        }
        std::shared_ptr<StatementInterface> s;
        EXPECT_EQ(c->prepareStatement(sql, s, nullptr), Success) << sql;
        std::set<std::string> result;
        while (s && s->step()) {
            std::string t;
            s->getResult(0, t);
            result.insert(t);
        }
        return result;
    }

    static std::set<std::string> attachedFiles(const std::shared_ptr<MultipleDatabaseConnectionInterface>& c)
    {
        std::shared_ptr<StatementInterface> s;
        c->prepareStatement("PRAGMA database_list", s, nullptr);
        std::set<std::string> files;
        while (s && s->step()) {
            std::string file;
            s->getResult(2, file);
            files.insert(boost::filesystem::path(file).filename().string());
        }
        return files;
    }

    std::shared_ptr<MultipleDatabaseConnectionPool> pool
        = std::make_shared<MultipleDatabaseConnectionPool>(log.callback());
};

TEST_F(MultipleDatabaseTest, AliasesAndACrossDatabaseQuery)
{
    auto a = drive("a.db", "A");
    auto b = drive("b.db", "B");
    auto c = drive("c.db", "C");
    for (auto& db : { a, b, c })
        pool->attach(db);
    pool->attach(a);
    EXPECT_EQ(pool->numberOfDatabases(), 3u);
    auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    EXPECT_EQ(lease->getAllDatabaseAlias(), (std::vector<std::string> { "", "db1", "db2" }));
    EXPECT_EQ(lease->getAttachedDatabaseByIndex(1), b);
    EXPECT_EQ(lease->getAttachedDatabaseByIndex(7), nullptr);
    EXPECT_EQ(lease->getDatabaseAliasForDatabase(7), "");
    EXPECT_EQ(titles(lease), (std::set<std::string> { "A", "B", "C" }));
    EXPECT_EQ(lease->getDatabaseAliasesOfDatabaseType(MainDatabase).size(), 3u);
    EXPECT_EQ(lease->getDatabaseAliasesOfDatabaseType(SeratoDatabase).size(), 0u);
    EXPECT_EQ(lease->getAllDatabaseConnections().size(), 3u);
    EXPECT_NE(lease->as<MultipleDatabaseConnectionSqlite>(), nullptr);
    EXPECT_EQ(lease->as(typeid(MultipleDatabaseConnectionHandle)), lease.get());
}

TEST_F(MultipleDatabaseTest, DrivesComingAndGoingAreSeenByPooledConnections)
{
    auto a = drive("a.db", "A");
    auto b = drive("b.db", "B");
    pool->attach(a);
    pool->attach(b);
    MultipleDatabaseConnectionInterface* reused = nullptr;
    {
        auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
        reused = lease->as<MultipleDatabaseConnectionSqlite>();
        EXPECT_EQ(titles(lease), (std::set<std::string> { "A", "B" }));
    }
    // B leaves while the connection is idle: it is detached from it.
    pool->detach(b);
    {
        auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
        EXPECT_EQ(lease->as<MultipleDatabaseConnectionSqlite>(), reused);
        EXPECT_EQ(titles(lease), (std::set<std::string> { "A" }));
        EXPECT_EQ(attachedFiles(lease).count("b.db"), 0u) << "the removed drive's file stays open";
    }
    // B comes back and C is new: the idle connection gets both.
    auto c = drive("c.db", "C");
    pool->attach(b);
    pool->attach(c);
    {
        auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
        EXPECT_EQ(lease->as<MultipleDatabaseConnectionSqlite>(), reused);
        EXPECT_EQ(titles(lease), (std::set<std::string> { "A", "B", "C" }));
        EXPECT_EQ(lease->getAllDatabaseAlias(), (std::vector<std::string> { "", "db2", "db3" }));
    }
    // The first database of the idle connection leaves: the connection cannot let it go, so a new
    // one is made without it.
    pool->detach(a);
    {
        auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
        EXPECT_EQ(titles(lease), (std::set<std::string> { "B", "C" }));
        EXPECT_EQ(attachedFiles(lease).count("a.db"), 0u);
    }
    // A drive that goes while a connection is in use: the lease is closed, the next one is right.
    auto inUse = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    pool->detach(c);
    EXPECT_TRUE(inUse->wasReleased());
    inUse.reset();
    auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    EXPECT_EQ(titles(lease), (std::set<std::string> { "B" }));
}

TEST_F(MultipleDatabaseTest, ADatabaseThatDiedWhileAttachedIsDroppedFromPooledConnections)
{
    auto a = drive("a.db", "A");
    auto b = drive("b.db", "B");
    pool->attach(a);
    pool->attach(b);
    {
        auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    }
    librarian->databases.clear();
    b.reset();
    auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    EXPECT_EQ(lease->getNumberOfDatabases(), 1u);
    EXPECT_EQ(titles(lease), (std::set<std::string> { "A" }));
}

TEST_F(MultipleDatabaseTest, MoreThanTenDrivesInOneQuery)
{
    std::set<std::string> expected;
    std::vector<std::shared_ptr<TestDatabase>> drives;
    for (int i = 0; i < 20; ++i) {
        drives.push_back(drive("drive" + std::to_string(i) + ".db", "T" + std::to_string(i)));
        pool->attach(drives.back());
        expected.insert("T" + std::to_string(i));
    }
    auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    EXPECT_EQ(lease->getNumberOfDatabases(), 20u);
    EXPECT_EQ(titles(lease), expected);
}

TEST_F(MultipleDatabaseTest, PathsFromDrivesAreBoundNotWrittenIntoSql)
{
    auto a = drive("a.db", "A");
    boost::filesystem::create_directories(path("it's 100% \"odd\"?#&"));
    auto odd = drive("it's 100% \"odd\"?#&/m.db", "Odd");
    pool->attach(a);
    pool->attach(odd);
    auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    EXPECT_EQ(titles(lease), (std::set<std::string> { "A", "Odd" }));
}

TEST_F(MultipleDatabaseTest, EmptyPoolAndDisposedPool)
{
    try {
        auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, NoConnectionAvailable);
    }
    auto connection = std::make_shared<MultipleDatabaseConnectionSqlite>(log.callback());
    try {
        connection->attach(nullptr);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, IncompatibleDatabase);
        EXPECT_STREQ(e.what(), "Incompatible database for attach");
    }
    EXPECT_EQ(connection->interruptStatmentExecution(), NotConnected);
    pool->dispose();
    pool->attach(database("a.db"));
    EXPECT_EQ(pool->numberOfDatabases(), 0u);
    EXPECT_THROW(std::make_shared<MultipleDatabaseConnectionHandle>(pool), exception);
}

TEST_F(MultipleDatabaseTest, UnifiedConnectionKeepsItsLeaseAlive)
{
    auto a = drive("a.db", "A");
    pool->attach(a);
    auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    auto* inner = lease->as<MultipleDatabaseConnectionSqlite>();
    std::shared_ptr<DatabaseConnectionInterface> unified = lease->getUnifiedDatabaseConnection(nullptr);
    lease.reset();
    // The lease did not go back: a new lease gets another connection.
    auto other = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    EXPECT_NE(other->as<MultipleDatabaseConnectionSqlite>(), inner);
    EXPECT_FALSE(unified->wasReleased());

    MultipleDatabaseConnectionHandle onStack(pool);
    std::shared_ptr<StatementInterface> s;
    EXPECT_THROW(onStack.prepareStatement("SELECT 1", s, nullptr), std::bad_weak_ptr);
}

TEST_F(MultipleDatabaseTest, AFailedDetachIsNotHidden)
{
    auto a = drive("a.db", "A");
    auto b = drive("b.db", "B");
    auto connection = std::make_shared<MultipleDatabaseConnectionSqlite>(log.callback());
    connection->attach(a);
    connection->attach(b);
    // A statement still reading from db1 keeps it busy: DETACH is refused.
    std::shared_ptr<StatementInterface> reading;
    ASSERT_EQ(connection->prepareStatement("SELECT title FROM db1.Track", reading, nullptr), Success);
    ASSERT_EQ(reading->executeForNextResult(), Success);
    connection->detach(b);
    EXPECT_EQ(connection->getNumberOfDatabases(), 2u) << "the database stays listed while it stays attached";
    EXPECT_TRUE(log.contains(" error while detaching b.db"));
    reading->reset();
    connection->detach(b);
    EXPECT_EQ(connection->getNumberOfDatabases(), 1u);
    connection->dispose();
    EXPECT_TRUE(connection->wasReleased());
}

TEST_F(MultipleDatabaseTest, OneConnectionReaches63DatabasesAndRefusesTheNext)
{
    auto connection = std::make_shared<MultipleDatabaseConnectionSqlite>(log.callback());
    std::vector<std::shared_ptr<TestDatabase>> drives;
    std::set<std::string> expected;
    for (int i = 0; i < 64; ++i) {
        drives.push_back(drive("drive" + std::to_string(i) + ".db", "T" + std::to_string(i)));
        if (i < 63)
            expected.insert("T" + std::to_string(i));
    }
    // Its own database and 62 attached ones.
    for (int i = 0; i < 63; ++i)
        connection->attach(drives[static_cast<size_t>(i)]);
    EXPECT_EQ(connection->getNumberOfDatabases(), 63u);
    EXPECT_THROW(connection->attach(drives.back()), exception);
    EXPECT_EQ(connection->getNumberOfDatabases(), 63u);
    EXPECT_EQ(titles(connection), expected);
    connection->dispose();
}

TEST_F(MultipleDatabaseTest, ThePoolClosesAnIdleConnectionWhoseDetachFailed)
{
    auto a = drive("a.db", "A");
    auto b = drive("b.db", "B");
    pool->attach(a);
    pool->attach(b);
    std::shared_ptr<StatementInterface> reading;
    {
        auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
        ASSERT_EQ(lease->prepareStatement("SELECT title FROM db1.Track", reading, nullptr), Success);
    }
    // The connection is idle in the pool, and a read started on it keeps db1 in use: its DETACH
    // fails, and the pool closes the connection rather than keep the leaving drive's file open.
    ASSERT_EQ(reading->executeForNextResult(), Success);
    log.clear();
    pool->detach(b);
    EXPECT_TRUE(log.contains(" error while detaching b.db"));
    EXPECT_EQ(reading->executeForNextResult(), NotConnected) << "its connection is closed";
    reading.reset();
    auto lease = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    EXPECT_EQ(attachedFiles(lease).count("b.db"), 0u);
    EXPECT_EQ(titles(lease), (std::set<std::string> { "A" }));
}
