#include "LibrarianTestSupport.h"

#include "Librarian/DatabaseVersion.h"
#include "Librarian/Exception.h"
#include "Librarian/SqlValue.h"
#include "Librarian/StatementSqlite.h"

#include <set>
#include <sqlite3.h>
#include <thread>

using namespace librarian;
using namespace librarian::test;

TEST(LoggingObjectTest, StreamDeliversExactlyWhatWasWrittenOnceWithOwnerNameAndTag)
{
    LogRecorder recorder;
    LoggingObject owner(recorder.callback(), "conn");
    {
        LoggingObject::WarningStream line(owner, ".pool");
        line << "Journal mode now:" << 42;
    }
    {
        LoggingObject::DebugStream empty(owner, "");
    }
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LoggingObject::Warning);
    EXPECT_EQ(lines[0].name, "conn.pool");
    EXPECT_EQ(lines[0].text, "Journal mode now:42");
    EXPECT_EQ(lines[1].level, LoggingObject::Debug);
    EXPECT_EQ(lines[1].text, "");
}

TEST(LibrarianExceptionTest, CarriesCodeAndMessage)
{
    const exception e(100, "");
    EXPECT_EQ(e.code, 100);
    EXPECT_STREQ(e.what(), "");
    const exception f(98, std::string("Unable"));
    EXPECT_STREQ(f.what(), "Unable");
}

TEST(DatabaseVersionTest, OrderValidityAndCompatibility)
{
    const DatabaseVersion none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.getVersion(), "-1.-1.-1");
    EXPECT_LT(none, DatabaseVersion(0, 0, 0));
    EXPECT_FALSE(DatabaseVersion(2, -1, 0).isValid());
    EXPECT_LT(DatabaseVersion(2, 0, 0), DatabaseVersion(2, 0, 1));
    EXPECT_LT(DatabaseVersion(2, 0, 1), DatabaseVersion(2, 1, 0));
    EXPECT_LT(DatabaseVersion(2, 1, 0), DatabaseVersion(3, 0, 0));
    EXPECT_LE(DatabaseVersion(2, 1, 0), DatabaseVersion(2, 1, 0));
    EXPECT_GE(DatabaseVersion(2, 1, 0), DatabaseVersion(2, 1, 0));
    EXPECT_EQ(DatabaseVersion(2, 18, 0).getVersion(), "2.18.0");
    const DatabaseVersion v(2, 5, 3);
    EXPECT_TRUE(v.isCompatibleTo(DatabaseVersion(2, 5, 3)));
    EXPECT_TRUE(v.isCompatibleTo(DatabaseVersion(2, 4, 9)));
    EXPECT_FALSE(v.isCompatibleTo(DatabaseVersion(2, 5, 4)));
    EXPECT_FALSE(v.isCompatibleTo(DatabaseVersion(1, 5, 3)));
}

TEST(SqlValueTest, GettersNeverWidenAndNeverLeaveStaleValues)
{
    long long ll = 99;
    EXPECT_EQ(getValueFromSqlValue(SqlValue(7), ll), TypeMismatch);
    EXPECT_EQ(ll, 0);
    ll = 5;
    EXPECT_EQ(getValueFromSqlValue(SqlValue(boost::blank()), ll), NullValue);
    EXPECT_EQ(ll, 5);
    EXPECT_EQ(getValueFromSqlValue(SqlValue(7LL), ll), Success);
    EXPECT_EQ(ll, 7);
    std::string text = "old";
    EXPECT_EQ(getValueFromSqlValue(SqlValue(true), text), TypeMismatch);
    EXPECT_EQ(text, "");
    Blob blob { 1, 2 };
    EXPECT_EQ(getValueFromSqlValue(SqlValue(1.5), blob), TypeMismatch);
    EXPECT_TRUE(blob.empty());
}

TEST(SqlValueTest, IncrementKeepsAlternative)
{
    SqlValue i = 41;
    EXPECT_EQ(incrementSqlValue(i), Success);
    EXPECT_TRUE(i == SqlValue(42));
    SqlValue ll = 4294967295LL;
    EXPECT_EQ(incrementSqlValue(ll), Success);
    EXPECT_TRUE(ll == SqlValue(4294967296LL));
    SqlValue d = 1.5;
    EXPECT_EQ(incrementSqlValue(d), Success);
    EXPECT_TRUE(d == SqlValue(2.5));
    SqlValue t = std::string("7");
    EXPECT_EQ(incrementSqlValue(t), NotNumeric);
    EXPECT_TRUE(t == SqlValue(std::string("7")));
    SqlValue n = boost::blank();
    EXPECT_EQ(incrementSqlValue(n), NotNumeric);
    EXPECT_TRUE(isNull(n));
}

TEST(SqlValueTest, ToStringTable)
{
    struct Case
    {
        ValueType type;
        SqlValue value;
        std::string text;
    };
    const std::vector<Case> cases = {
        { ValueType::Int, SqlValue(5LL), "" },
        { ValueType::LongLong, SqlValue(-5LL), "-5" },
        { ValueType::String, SqlValue(std::string("it's")), "it's" },
        { ValueType::Bool, SqlValue(true), "1" },
        { ValueType::Double, SqlValue(0.1), "0.1" },
        { ValueType::Double, SqlValue(100000000.0), "1e+08" },
        { ValueType::Float, SqlValue(0.5f), "0.5" },
        { ValueType::Blob, SqlValue(Blob { 0x41, 0x00, 0x42 }), std::string("A\0B", 3) },
        { ValueType::Null, SqlValue(boost::blank()), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sqlValueToString(c.type, c.value), c.text) << static_cast<int>(c.type);
}

TEST(SqlValueTest, TypeNamesAndOrdering)
{
    const ValueToStringHelperSqLite helper;
    EXPECT_EQ(helper.getTypeName(ValueType::Int), "INTEGER");
    EXPECT_EQ(helper.getTypeName(ValueType::LongLong), "INTEGER");
    EXPECT_EQ(helper.getTypeName(ValueType::Float), "REAL");
    EXPECT_EQ(helper.getTypeName(ValueType::DateTime), "DATETIME");
    EXPECT_EQ(helper.getTypeName(ValueType::Null), "undefined");
    EXPECT_EQ(helper.getTypeName(static_cast<ValueType>(11)), "undefined");
    EXPECT_EQ(ValueToStringHelperSqLite::TYPE_NAME_DATE, "TIMESTAMP");

    const std::set<SqlValue> values
        = { SqlValue(1LL), SqlValue(2), SqlValue(boost::blank()), SqlValue(std::string("a")) };
    std::vector<int> order;
    for (const auto& v : values)
        order.push_back(v.which());
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 7 }));
}

TEST(SqliteErrNameTest, NamesKnownCodesAndFormatsUnknownOnesPerThread)
{
    EXPECT_STREQ(sqlite3ErrName(266), "SQLITE_IOERR_READ");
    EXPECT_STREQ(sqlite3ErrName(4874), "SQLITE_IOERR_SHMSIZE");
    EXPECT_STREQ(sqlite3ErrName(513), "SQLITE_ERROR");
    EXPECT_STREQ(sqlite3ErrName(1000), "SQLITE_UNKNOWN(1000)");
    // Each thread keeps its own text of an unknown code.
    const char* mine = sqlite3ErrName(1001);
    std::string other;
    std::thread([&] { other = sqlite3ErrName(2001); }).join();
    EXPECT_STREQ(mine, "SQLITE_UNKNOWN(1001)");
    EXPECT_EQ(other, "SQLITE_UNKNOWN(2001)");
}

TEST(SqlTextTest, FormatStringFillsBothTexts)
{
    const char* prefix = "db1.";
    const char* id = "";
    EXPECT_EQ(formatString("DELETE FROM %sPlaylistEntity WHERE x = '%s'", prefix, id),
        "DELETE FROM db1.PlaylistEntity WHERE x = ''");
}

TEST(SqlTextTest, LikeEscapingChoosesAnUnusedCharacter)
{
    char escape = 'x';
    EXPECT_EQ(DatabaseConnectionSqlite::escapeSqlite("abc", escape), "abc");
    EXPECT_EQ(escape, 0);
    EXPECT_EQ(DatabaseConnectionSqlite::escapeSqlite("50%", escape), "50\\%");
    EXPECT_EQ(escape, '\\');
    EXPECT_EQ(DatabaseConnectionSqlite::escapeSqlite("a\\b_%", escape), "a\\b!_!%");
    EXPECT_EQ(escape, '!');
    const std::string all = DatabaseConnectionSqlite::kPossibleEscapingCharacters + "%";
    const std::string escaped = DatabaseConnectionSqlite::escapeSqlite(all, escape);
    EXPECT_EQ(escape, 'z');
    EXPECT_EQ(escaped.substr(escaped.size() - 4), "zzz%");
}

TEST(SqlTextTest, UriFormEncodesEveryReservedCharacter)
{
    EXPECT_EQ(DatabaseConnectionSqlite::convertPathToUri("/a/b?c#d"), "file:/a/b%3fc%23d");
    EXPECT_EQ(DatabaseConnectionSqlite::convertPathToUri("/m/100% Mix/x y.db"), "file:/m/100%25%20Mix/x%20y.db");
    EXPECT_EQ(DatabaseConnectionSqlite::convertPathToUri("/m/a&b=c'd"), "file:/m/a%26b%3dc%27d");
}

TEST(SqlTextTest, PlainNames)
{
    EXPECT_TRUE(isPlainSqlName("Track"));
    EXPECT_TRUE(isPlainSqlName("db12"));
    EXPECT_TRUE(isPlainSqlName("_x"));
    EXPECT_FALSE(isPlainSqlName(""));
    EXPECT_FALSE(isPlainSqlName("1db"));
    EXPECT_FALSE(isPlainSqlName("a b"));
    EXPECT_FALSE(isPlainSqlName("t; DROP TABLE x"));
    EXPECT_FALSE(isPlainSqlName("a\"b"));
}

TEST(BusyHandlerTest, WaitScheduleAndGiveUp)
{
    const std::vector<std::pair<int, int>> schedule
        = { { 0, 1 }, { 1, 1 }, { 50, 50 }, { 99, 99 }, { 100, 100 }, { 599, 100 } };
    for (const auto& [count, ms] : schedule)
        EXPECT_EQ(DatabaseConnectionSqlite::busyHandlerSleepMilliseconds(count), ms) << count;
    EXPECT_EQ(DatabaseConnectionSqlite::busyHandler(nullptr, 3), 4);
    EXPECT_EQ(DatabaseConnectionSqlite::busyHandler(nullptr, 600), 0);
}

TEST(SqliteBuildTest, BuiltWithTheUnitsOptions)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA compile_options", -1, &s, nullptr), SQLITE_OK);
    std::set<std::string> options;
    while (sqlite3_step(s) == SQLITE_ROW)
        options.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const char* wanted : { "MAX_ATTACHED=62", "THREADSAFE=1", "DEFAULT_RECURSIVE_TRIGGERS", "TEMP_STORE=3",
             "ENABLE_COLUMN_METADATA", "OMIT_WAL", "OMIT_PROGRESS_CALLBACK" })
        EXPECT_TRUE(options.count(wanted)) << wanted;
    EXPECT_EQ(sqlite3_threadsafe(), 1);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA recursive_triggers", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
}
