#include "LibrarianTestSupport.h"

#include "Librarian/ConnectionPoolBase.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementSqlite.h"
#include "Librarian/Transaction.h"
#include "Librarian/UniqueConnection.h"

#include <chrono>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace librarian;
using namespace librarian::test;
using namespace std::chrono_literals;

using PoolTest = LibraryFixture;

TEST_F(PoolTest, MostRecentlyReturnedConnectionGoesOutFirst)
{
    auto db = database("m.db");
    DatabaseConnectionInterface* first = nullptr;
    DatabaseConnectionInterface* second = nullptr;
    {
        auto a = db->getConnection();
        auto b = db->getConnection();
        first = a->as<DatabaseConnectionSqlite>();
        second = b->as<DatabaseConnectionSqlite>();
        ASSERT_NE(first, second);
        a.reset();
        b.reset();
    }
    auto c = db->getConnection();
    EXPECT_EQ(c->as<DatabaseConnectionSqlite>(), second);
}

TEST_F(PoolTest, DisposedPoolAndMissingPool)
{
    auto db = database("m.db");
    db->dispose();
    db->dispose();
    try {
        db->getConnection();
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, PoolUnavailable);
        EXPECT_STREQ(e.what(), "pool is disposed");
    }
    EXPECT_EQ(db->getDatabaseConnectionMetaData(), nullptr);
    EXPECT_TRUE(log.contains("Failed to get MetaData database connection:pool is disposed"));
    try {
        DatabaseConnectionHandle handle(std::shared_ptr<DatabaseConnectionPool> {});
        FAIL();
    } catch (const exception& e) {
        EXPECT_STREQ(e.what(), "pool is nullptr");
    }
    EXPECT_THROW(db->getConnectionPool()->push(nullptr), std::logic_error);
}

TEST_F(PoolTest, CloseAllWhileInUseOrphansTheLeaseAndOpensAFreshOne)
{
    auto db = database("m.db");
    auto lease = db->getConnection();
    auto* old = lease->as<DatabaseConnectionSqlite>();
    db->closeAllOpenedConnections();
    EXPECT_TRUE(lease->wasReleased());
    std::shared_ptr<StatementInterface> s;
    EXPECT_EQ(lease->prepareStatement("SELECT 1", s), NotConnected);
    lease.reset(); // filed as orphan
    auto fresh = db->getConnection();
    EXPECT_FALSE(fresh->wasReleased());
    EXPECT_NE(fresh->as<DatabaseConnectionSqlite>(), nullptr);
    (void)old;
    db->closeAllOpenedConnections();
}

TEST_F(PoolTest, AStatementOutlivingItsConnectionFailsCleanly)
{
    auto db = database("m.db");
    std::shared_ptr<StatementInterface> statement;
    {
        auto lease = db->getConnection();
        ASSERT_EQ(lease->prepareStatement("SELECT COUNT(*) FROM Track WHERE id > ?", statement), Success);
    }
    // The connection went back to the pool; disposing the pool closes and frees it.
    db->dispose();
    EXPECT_EQ(statement->bindValue(SqlValue(0), 1), NotConnected);
    EXPECT_EQ(statement->executeForNextResult(), NotConnected);
    long long count = -1;
    EXPECT_EQ(statement->getResult(0, count), NotConnected);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(statement->reset(), 0);
    statement.reset();
}

namespace {
// Tells, once, that the statement calling it runs.
struct RunningSignal
{
    std::promise<void> running;
    std::atomic<bool> told { false };
    static void call(sqlite3_context* context, int, sqlite3_value**)
    {
        auto* self = static_cast<RunningSignal*>(sqlite3_user_data(context));
        if (!self->told.exchange(true))
            self->running.set_value();
        sqlite3_result_int(context, 1);
    }
};
} // namespace

TEST_F(PoolTest, ClosingAllWhileAnotherThreadRunsAStatementStopsItAndFreesNothingInUse)
{
    auto db = database("m.db");
    auto lease = db->getConnection();
    RunningSignal signal;
    ASSERT_EQ(sqlite3_create_function(
                  lease->getConnection(), "running", 0, SQLITE_UTF8, &signal, &RunningSignal::call, nullptr, nullptr),
        SQLITE_OK);
    auto statement = lease->prepareStatement(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                                         "n WHERE i < 20000000) SELECT SUM(running()) FROM n"));
    auto worker = std::async(std::launch::async, [&] { return statement->executeForNextResult(); });
    signal.running.get_future().wait();
    // The drive goes while the statement runs on the worker thread.
    db->closeAllOpenedConnections();
    EXPECT_EQ(worker.get(), Interrupted);
    EXPECT_TRUE(lease->wasReleased());
    std::shared_ptr<StatementInterface> refused;
    EXPECT_EQ(lease->prepareStatement("SELECT 1", refused), NotConnected);
    // Its user gives it back: only now is it closed, and the pool serves a fresh one.
    statement.reset();
    lease.reset();
    auto fresh = db->getConnection();
    EXPECT_FALSE(fresh->wasReleased());
    EXPECT_EQ(fresh->executeQueryWithBindingsNoResult("INSERT INTO Track (path) VALUES ('after')", {}), Success);
}

TEST_F(PoolTest, ReturnedConnectionIsRolledBackAndReused)
{
    auto db = database("m.db");
    DatabaseConnectionSqlite* raw = nullptr;
    {
        auto lease = db->getConnection();
        raw = lease->as<DatabaseConnectionSqlite>();
        ASSERT_EQ(lease->executeQueryWithBindingsNoResult("BEGIN IMMEDIATE TRANSACTION", {}), Success);
        ASSERT_EQ(lease->executeQueryWithBindingsNoResult("INSERT INTO Track (path) VALUES ('lost')", {}), Success);
    }
    auto again = db->getConnection();
    EXPECT_EQ(again->as<DatabaseConnectionSqlite>(), raw);
    EXPECT_FALSE(again->isInTransaction());
    auto count = again->prepareStatement(std::string("SELECT COUNT(*) FROM Track"));
    ASSERT_TRUE(count->step());
    long long n = -1;
    count->getResult(0, n);
    EXPECT_EQ(n, 0);
}

TEST_F(PoolTest, HandleOutlivingItsPoolClosesItsConnection)
{
    auto db = database("m.db");
    auto lease = db->getConnection();
    librarian->databases.clear();
    std::weak_ptr<DatabaseConnectionPool> pool = db->getConnectionPool();
    db.reset(); // the database and its pool go
    EXPECT_TRUE(pool.expired());
    lease.reset();
}

TEST_F(PoolTest, LeaseBeyondTheLimitWaitsForAReturn)
{
    auto db = database("m.db");
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> leases;
    for (size_t i = 0; i < DatabaseConnectionPool::kMaxConnections; ++i)
        leases.push_back(db->getConnection());
    auto waiting = std::async(std::launch::async, [&] { return db->getConnection(); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    auto* returned = leases.back()->as<DatabaseConnectionSqlite>();
    leases.pop_back();
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    auto got = waiting.get();
    EXPECT_EQ(got->as<DatabaseConnectionSqlite>(), returned);

    // A waiter is woken with "pool is disposed" when the pool goes away.
    auto blocked = std::async(std::launch::async, [&] { return db->getConnection(); });
    EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
    db->dispose();
    ASSERT_EQ(blocked.wait_for(30s), std::future_status::ready);
    EXPECT_THROW(blocked.get(), exception);
}

TEST_F(PoolTest, ManyThreadsLeaseWriteAndReturn)
{
    auto db = database("m.db");
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                try {
                    auto c = db->getConnection();
                    RollbackTransaction transaction(c);
                    c->prepareStatement(std::string("INSERT INTO Track (path) VALUES (?)"))
                        ->executeAndReset({ SqlValue("t" + std::to_string(t) + "r" + std::to_string(r)) });
                    transaction.commit();
                } catch (const std::exception& e) {
                    ++failures;
                    ADD_FAILURE() << e.what();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto c = db->getConnection();
    auto count = c->prepareStatement(std::string("SELECT COUNT(*) FROM Track"));
    ASSERT_TRUE(count->step());
    long long n = 0;
    count->getResult(0, n);
    EXPECT_EQ(n, kThreads * kRounds);
}

TEST_F(PoolTest, ThreadLockGivesOneConnectionPerThread)
{
    auto db = database("m.db");
    {
        ConnectionThreadLock outer(db);
        auto a = db->getConnection();
        {
            ConnectionThreadLock inner(db);
            EXPECT_EQ(db->getConnection(), a);
        }
        EXPECT_EQ(db->getConnection(), a) << "the inner lock must not unbind";
        std::shared_ptr<DatabaseConnectionInterface> other;
        std::thread([&] { other = db->getConnection(); }).join();
        EXPECT_NE(other, a);
    }
    auto b = db->getConnection();
    auto c = db->getConnection();
    EXPECT_NE(b, c);
    EXPECT_THROW(ConnectionThreadLock(nullptr), std::logic_error);
}
