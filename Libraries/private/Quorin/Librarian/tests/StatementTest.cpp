#include "LibrarianTestSupport.h"

#include "Librarian/Exception.h"
#include "Librarian/StatementSqlite.h"

#include <sqlite3.h>
#include <sstream>

using namespace librarian;
using namespace librarian::test;

class StatementTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        connection = DatabaseConnectionSqlite::create(database("m.db"), false);
        ASSERT_EQ(connection->executeQueryWithBindingsNoResult(
                      "CREATE TABLE V (i INTEGER, ll INTEGER, t TEXT, d REAL, f REAL, b BOOLEAN, blob BLOB)", {}),
            Success);
    }
    std::unique_ptr<DatabaseConnectionSqlite> connection;
};

TEST_F(StatementTest, EveryValueTypeRoundTrips)
{
    auto insert = connection->prepareStatement(std::string("INSERT INTO V VALUES (?, ?, ?, ?, ?, ?, ?)"));
    const std::vector<SqlValue> row = { SqlValue(-7), SqlValue(1LL << 40), SqlValue(std::string("Ünïcode ✓")),
        SqlValue(0.25), SqlValue(1.5f), SqlValue(true), SqlValue(Blob { 0, 1, 2, 255 }) };
    insert->executeAndReset(row);
    insert->executeAndReset({ SqlValue(boost::blank()), SqlValue(boost::blank()), SqlValue(boost::blank()),
        SqlValue(boost::blank()), SqlValue(boost::blank()), SqlValue(boost::blank()), SqlValue(Blob {}) });

    auto select = connection->prepareStatement(std::string("SELECT i, ll, t, d, f, b, blob FROM V ORDER BY rowid"));
    ASSERT_TRUE(select->step());
    const ValueType types[] = { ValueType::Int, ValueType::LongLong, ValueType::String, ValueType::Double,
        ValueType::Float, ValueType::Bool, ValueType::Blob };
    for (int c = 0; c < 7; ++c) {
        SqlValue v;
        ASSERT_EQ(select->getResult(types[c], c, v), Success);
        EXPECT_TRUE(v == row[c]) << "column " << c;
    }
    int i = 0;
    long long ll = 0;
    std::string t;
    double d = 0;
    float f = 0;
    bool b = false;
    Blob blob;
    EXPECT_EQ(select->getResult(0, i), Success);
    EXPECT_EQ(select->getResult(1, ll), Success);
    EXPECT_EQ(select->getResult(2, t), Success);
    EXPECT_EQ(select->getResult(3, d), Success);
    EXPECT_EQ(select->getResult(4, f), Success);
    EXPECT_EQ(select->getResult(5, b), Success);
    EXPECT_EQ(select->getResult(6, blob), Success);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(t, "Ünïcode ✓");
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(blob, (Blob { 0, 1, 2, 255 }));

    ASSERT_TRUE(select->step());
    // NULL columns: a NULL SqlValue, and NullValue with the variable left as it was.
    SqlValue v = 3;
    EXPECT_EQ(select->getResult(ValueType::Int, 0, v), Success);
    EXPECT_TRUE(isNull(v));
    i = 11;
    EXPECT_EQ(select->getResult(0, i), NullValue);
    EXPECT_EQ(i, 11);
    // An empty blob is stored as NULL.
    EXPECT_EQ(select->getResult(6, blob), NullValue);
    EXPECT_FALSE(select->step());
    // Past the last row nothing is read and the output is untouched.
    v = 5;
    EXPECT_EQ(select->getResult(ValueType::Int, 0, v), NoMoreRows);
    EXPECT_TRUE(v == SqlValue(5));
}

TEST_F(StatementTest, ReadingRules)
{
    auto s = connection->prepareStatement(std::string("SELECT 2, -1, 0, 'x'"));
    ASSERT_TRUE(s->step());
    bool b = false;
    EXPECT_EQ(s->getResult(0, b), Success);
    EXPECT_TRUE(b);
    EXPECT_EQ(s->getResult(1, b), Success);
    EXPECT_TRUE(b);
    EXPECT_EQ(s->getResult(2, b), Success);
    EXPECT_FALSE(b);
    SqlValue v = 9;
    EXPECT_EQ(s->getResult(ValueType::Null, 0, v), UnsupportedValueType);
    EXPECT_EQ(s->getResult(ValueType::Undefined, 0, v), UnsupportedValueType);
    EXPECT_TRUE(v == SqlValue(9));
    std::string date;
    EXPECT_EQ(s->getResult(ValueType::Date, 3, v), Success);
    EXPECT_TRUE(v == SqlValue(std::string("x")));
    EXPECT_EQ(s->executeForNoResult(), Success);
    EXPECT_EQ(s->getResult(ValueType::Int, 0, v), NoMoreRows);
}

TEST_F(StatementTest, StepAndErrorsToCodes)
{
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("CREATE TABLE U (k INTEGER UNIQUE)", {}), Success);
    auto insert = connection->prepareStatement(std::string("INSERT INTO U VALUES (?)"));
    insert->executeAndReset({ SqlValue(1) });
    try {
        insert->executeAndReset({ SqlValue(1) });
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, ConstraintViolation);
    }
    // The statement was reset and unbound even though it threw.
    insert->executeAndReset({ SqlValue(2) });

    std::shared_ptr<StatementInterface> bad;
    EXPECT_EQ(connection->prepareStatement("SELEC nonsense", bad), PrepareFailed);
    EXPECT_EQ(bad, nullptr);
    EXPECT_TRUE(log.contains("Error in StatementSqlite::initialize:"));
    EXPECT_THROW(connection->prepareStatement(std::string("SELECT * FROM Missing")), exception);

    auto s = connection->prepareStatement(std::string("SELECT 1"));
    EXPECT_TRUE(s->step());
    EXPECT_FALSE(s->step());
    EXPECT_EQ(s->bindValue(SqlValue(1), 5), BindFailed);
}

TEST_F(StatementTest, ExecuteWithValuesClearsOldBindings)
{
    auto insert = connection->prepareStatement(std::string("INSERT INTO V (i, t) VALUES (?, ?)"));
    EXPECT_EQ(insert->executeForNoResultWithValues({ SqlValue(1), SqlValue(std::string("a")) }), Success);
    EXPECT_EQ(insert->executeForNoResultWithValues({ SqlValue(2) }), Success);
    auto select = connection->prepareStatement(std::string("SELECT t FROM V WHERE i = 2"));
    ASSERT_TRUE(select->step());
    SqlValue v;
    select->getResult(ValueType::String, 0, v);
    EXPECT_TRUE(isNull(v));
}

TEST_F(StatementTest, DiagnosticTexts)
{
    const std::string hundred = "SELECT '" + std::string(86, 'x') + "' AS c";
    ASSERT_EQ(hundred.size(), 100u);
    auto held = connection->prepareStatement(hundred);
    auto* exact = static_cast<StatementSqlite*>(held.get());
    std::ostringstream a;
    exact->outputShortInfo(a);
    EXPECT_NE(a.str().find("* Query string: " + hundred + "\n"), std::string::npos);
    EXPECT_NE(a.str().find("* Main db filename: m.db\n"), std::string::npos);
    EXPECT_NE(a.str().find("Status: Ok"), std::string::npos);

    const std::string longer = "SELECT '" + std::string(87, 'x') + "' AS c";
    auto keep = connection->prepareStatement(longer);
    auto* cut = static_cast<StatementSqlite*>(keep.get());
    std::ostringstream b;
    cut->outputShortInfo(b);
    EXPECT_NE(b.str().find("* Query string: " + longer.substr(0, 97) + "...\n"), std::string::npos);
    std::ostringstream full;
    cut->executeForNoResult();
    cut->outputDebugInfo(full);
    EXPECT_NE(full.str().find("* Execute count: 1\n"), std::string::npos);
    EXPECT_NE(full.str().find("* DB filename: m.db"), std::string::npos);
}

TEST_F(StatementTest, APrepareThatStaysBusyIsTriedTwentyTimesThenFails)
{
    // Rolling back a schema change makes the connection read the schema again at its next
    // prepare, which needs the database's shared lock.
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("BEGIN", {}), Success);
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("CREATE TABLE Scratch (x)", {}), Success);
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("ROLLBACK", {}), Success);
    // Another connection holds the exclusive lock; this one answers busy at once.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path("m.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_handler(connection->getConnection(), nullptr, nullptr);
    const int savedPause = StatementSqlite::prepareRetryPauseMilliseconds;
    StatementSqlite::prepareRetryPauseMilliseconds = 0;
    log.clear();
    std::shared_ptr<StatementInterface> statement;
    EXPECT_EQ(connection->prepareStatement("SELECT COUNT(*) FROM V", statement), PrepareFailed);
    EXPECT_EQ(log.count("Got BUSY result from prepare, retrying ..."), 19);
    // Once the lock is gone the same prepare succeeds at the first attempt.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    log.clear();
    EXPECT_EQ(connection->prepareStatement("SELECT COUNT(*) FROM V", statement), Success);
    EXPECT_EQ(log.count("Got BUSY result from prepare"), 0);
    StatementSqlite::prepareRetryPauseMilliseconds = savedPause;
    sqlite3_close(other);
}
