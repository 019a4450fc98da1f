#include "LibrarianTestSupport.h"

#include "Librarian/DatabaseInterruptor.h"
#include "Librarian/Exception.h"
#include "Librarian/MultipleDatabaseConnectionPool.h"
#include "Librarian/UniqueConnection.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sqlite3.h>
#include <system_error>

using namespace librarian;
using namespace librarian::test;
using namespace std::chrono_literals;

using InterruptTest = LibraryFixture;

namespace {
// A statement that runs for minutes unless it is stopped; started() tells when SQLite is inside it.
const char* kLongQuery
    = "WITH RECURSIVE c(x) AS (SELECT started() UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c";

struct StartSignal
{
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
};

void startedFunction(sqlite3_context* context, int, sqlite3_value**)
{
    auto* signal = static_cast<StartSignal*>(sqlite3_user_data(context));
    {
        std::lock_guard<std::mutex> lock(signal->mutex);
        signal->started = true;
    }
    signal->changed.notify_all();
    sqlite3_result_int(context, 1);
}
} // namespace

TEST_F(InterruptTest, LongStatementIsStoppedFromAnotherThreadAndTheConnectionIsReusable)
{
    auto db = database("m.db");
    DatabaseInterruptor token;
    DatabaseConnectionSqlite* raw = nullptr;
    StartSignal signal;
    {
        auto connection = db->getConnection() + token;
        raw = connection->as<DatabaseConnectionSqlite>();
        ASSERT_EQ(sqlite3_create_function_v2(raw->getConnection(), "started", 0, SQLITE_UTF8, &signal, &startedFunction,
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        auto statement = connection->prepareStatement(std::string(kLongQuery));
        auto running = std::async(std::launch::async, [&] { return statement->executeForNextResult(); });
        {
            std::unique_lock<std::mutex> lock(signal.mutex);
            ASSERT_TRUE(signal.changed.wait_for(lock, 30s, [&] { return signal.started; }));
        }
        token.interrupt();
        ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(running.get(), Interrupted);
        EXPECT_TRUE(token.wasInterrupted());
        EXPECT_TRUE(log.contains("Error in StatementSqlite::executeForNextResult:"));
        // Everything that checks the token now refuses to start.
        std::shared_ptr<StatementInterface> s;
        EXPECT_EQ(connection->prepareStatement("SELECT 1", s), Interrupted);
        EXPECT_EQ(statement->executeForNextResult(), Interrupted);
        EXPECT_EQ(connection->executeQueryWithBindingsNoResult("SELECT 1", {}), Interrupted);
        statement->reset();
        EXPECT_EQ(statement->reset(), 0) << "reset still reaches the statement";
    }
    // Back in the pool the connection was cleared and is usable.
    auto again = db->getConnection();
    EXPECT_EQ(again->as<DatabaseConnectionSqlite>(), raw);
    EXPECT_EQ(again->executeQueryWithBindingsNoResult("SELECT 1", {}), Success);
}

TEST_F(InterruptTest, TokenRules)
{
    auto db = database("m.db");
    DatabaseInterruptor token;
    DatabaseInterruptor copy = token;
    EXPECT_TRUE(copy == token);
    EXPECT_FALSE(DatabaseInterruptor() == DatabaseInterruptor());

    auto connection = db->getConnection();
    auto bound = connection + token;
    EXPECT_EQ(bound + token, bound) << "binding twice to one token adds no layer";
    DatabaseInterruptor other;
    try {
        auto twice = bound + other;
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, LogicError);
        EXPECT_STREQ(
            e.what(), "Logic error. There is nonsence to bound connection to more than one interruptor at a time");
    }
    auto statement = bound->prepareStatement(std::string("SELECT 1"));
    EXPECT_NE(statement->as(typeid(InterruptableStatement)), nullptr);
    EXPECT_THROW(statement + other, exception);
    EXPECT_EQ(statement + token, statement);
    // The connection's cache never holds decorators; reading it through the binding decorates.
    auto cached = bound->getOrCreateCachedStatement("k", DatabaseConnectionInterface::EStatementType(80), "SELECT 2");
    EXPECT_EQ(connection->getStatementFor("k", DatabaseConnectionInterface::EStatementType(80))
                  ->as(typeid(InterruptableStatement)),
        nullptr);
    EXPECT_NE(bound->getStatementFor("k", DatabaseConnectionInterface::EStatementType(80))
                  ->as(typeid(InterruptableStatement)),
        nullptr);

    copy.interrupt();
    copy.interrupt();
    EXPECT_TRUE(token.wasInterrupted());
    EXPECT_TRUE(static_cast<bool>(token));
    // A connection bound after the interrupt is refused at once.
    auto late = db->getConnection() + token;
    EXPECT_EQ(late->cleanup(), Interrupted);

    DatabaseInterruptor moved = std::move(other);
    EXPECT_THROW(other.wasInterrupted(), std::system_error);
    EXPECT_FALSE(moved.wasInterrupted());
}

TEST_F(InterruptTest, MultipleConnectionBindings)
{
    auto pool = std::make_shared<MultipleDatabaseConnectionPool>(log.callback());
    auto a = database("a.db");
    pool->attach(a);
    std::shared_ptr<MultipleDatabaseConnectionInterface> lease
        = std::make_shared<MultipleDatabaseConnectionHandle>(pool);
    DatabaseInterruptor token;
    auto bound = lease + token;
    EXPECT_EQ(bound + token, bound);
    EXPECT_THROW(bound + DatabaseInterruptor(), std::logic_error);
    std::shared_ptr<StatementInterface> s;
    EXPECT_EQ(bound->prepareStatement("SELECT 1", s, nullptr), Success);
    EXPECT_NE(s->as(typeid(InterruptableStatement)), nullptr);
    for (auto& c : bound->getAllDatabaseConnections())
        EXPECT_NE(c->as<InterruptableConnection>(), nullptr);
    token.interrupt();
    EXPECT_EQ(bound->prepareStatement("SELECT 1", s, nullptr), Interrupted);
    EXPECT_EQ(s->executeForNextResult(), Interrupted);
}
