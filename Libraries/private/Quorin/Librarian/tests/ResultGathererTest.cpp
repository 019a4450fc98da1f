#include "LibrarianTestSupport.h"

#include "Librarian/ResultGatherer.h"

using namespace librarian;
using namespace librarian::test;

class ResultGathererTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        connection = DatabaseConnectionSqlite::create(database("g.db"), false);
        ASSERT_EQ(connection->executeQueryWithBindingsNoResult("CREATE TABLE R (i INTEGER, t TEXT, b BLOB)", {}), Success);
    }
    void insertRows(int count)
    {
        for (int r = 1; r <= count; ++r)
            ASSERT_EQ(connection->executeQueryWithBindingsNoResult("INSERT INTO R VALUES (?, ?, ?)",
                          { SqlValue(r), SqlValue("row" + std::to_string(r)), SqlValue(Blob { uint8_t(r) }) }),
                Success);
    }
    std::shared_ptr<StatementInterface> select(const std::string& sql = "SELECT i, t, b FROM R ORDER BY i")
    {
        return connection->prepareStatement(sql);
    }
    std::unique_ptr<DatabaseConnectionSqlite> connection;
};

TEST_F(ResultGathererTest, EveryColumnReachesItsFunctionInRowOrder)
{
    insertRows(3);
    std::vector<std::string> seen;
    ResultGatherer gatherer(select());
    ColumnProcessingFunction ints = std::function<EErrorCode(long long)>([&](long long v) {
        seen.push_back("i" + std::to_string(v));
        return Success;
    });
    ColumnProcessingFunction texts = std::function<EErrorCode(const std::string&)>([&](const std::string& v) {
        seen.push_back(v);
        return Success;
    });
    ColumnProcessingFunction blobs = std::function<EErrorCode(const Blob&)>([&](const Blob& v) {
        seen.push_back("b" + std::to_string(v.size() == 1 ? v[0] : -1));
        return Success;
    });
    gatherer.addFunctionForColumnProcessing(ints);
    gatherer.addFunctionForColumnProcessing(texts);
    gatherer.addFunctionForColumnProcessing(blobs);
    EXPECT_EQ(gatherer.gather(), Success);
    EXPECT_EQ(seen, (std::vector<std::string> { "i1", "row1", "b1", "i2", "row2", "b2", "i3", "row3", "b3" }));
}

// Rows, first interval, interval: the row counts at which progress is reported.
TEST_F(ResultGathererTest, ProgressComesBeforeTheStepAfterEachInterval)
{
    struct Case
    {
        int rows;
        unsigned first;
        unsigned interval;
        std::vector<int> callsAtRow;
    };
    const Case cases[] = {
        { 0, 2, 2, {} },
        { 0, 0, 2, { 0 } },
        { 3, 2, 2, { 2 } },
        { 4, 2, 2, { 2, 4 } },
        { 7, 1, 3, { 1, 4, 7 } },
        { 120, 50, 500, { 50 } },
    };
    for (const auto& c : cases) {
        ASSERT_EQ(connection->executeQueryWithBindingsNoResult("DELETE FROM R", {}), Success);
        insertRows(c.rows);
        int rowsRead = 0;
        std::vector<int> calls;
        ResultGatherer gatherer(select());
        ColumnProcessingFunction count = std::function<EErrorCode(int)>([&](int) {
            ++rowsRead;
            return Success;
        });
        gatherer.addFunctionForColumnProcessing(count);
        gatherer.setIntermediateFunction(
            [&] {
                calls.push_back(rowsRead);
                return Success;
            },
            c.interval, c.first);
        EXPECT_EQ(gatherer.gather(), Success);
        EXPECT_EQ(rowsRead, c.rows);
        EXPECT_EQ(calls, c.callsAtRow) << c.rows << " rows, first " << c.first << ", interval " << c.interval;
    }
}

TEST_F(ResultGathererTest, NullsReachOnlyFunctionsThatAcceptThem)
{
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("INSERT INTO R VALUES (NULL, NULL, NULL)", {}), Success);
    std::vector<std::tuple<int, std::string, size_t, bool, bool, bool>> got;
    int i = -1;
    bool iNull = false;
    std::string t = "x";
    bool tNull = false;
    Blob b { 1 };
    bool bNull = false;
    const std::vector<ColumnProcessingFunction> accepting = {
        std::function<EErrorCode(int, bool)>([&](int v, bool n) {
            i = v;
            iNull = n;
            return Success;
        }),
        std::function<EErrorCode(const std::string&, bool)>([&](const std::string& v, bool n) {
            t = v;
            tNull = n;
            return Success;
        }),
        std::function<EErrorCode(const Blob&, bool)>([&](const Blob& v, bool n) {
            b = v;
            bNull = n;
            return Success;
        }),
    };
    EXPECT_EQ(ResultGatherer(select()).gather(accepting), Success);
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(iNull);
    EXPECT_EQ(t, "");
    EXPECT_TRUE(tNull);
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(bNull);

    bool called = false;
    const std::vector<ColumnProcessingFunction> strict = { std::function<EErrorCode(int)>([&](int) {
        called = true;
        return Success;
    }) };
    EXPECT_EQ(ResultGatherer(select()).gather(strict), NullValue);
    EXPECT_FALSE(called);
}

TEST_F(ResultGathererTest, NineStopsWithoutErrorFromAColumnButNotFromProgress)
{
    insertRows(3);
    std::vector<int> seen;
    std::vector<ColumnProcessingFunction> functions = {
        std::function<EErrorCode(int)>([&](int v) {
            seen.push_back(v);
            return v == 2 ? NoMoreRows : Success;
        }),
        std::function<EErrorCode(const std::string&)>([&](const std::string&) {
            seen.push_back(100);
            return Success;
        }),
    };
    auto statement = select();
    EXPECT_EQ(ResultGatherer(statement).gather(functions), Success);
    // The second row's text was never handed over and the third row never stepped.
    EXPECT_EQ(seen, (std::vector<int> { 1, 100, 2 }));
    int next = 0;
    ASSERT_EQ(statement->executeForNextResult(), Success);
    ASSERT_EQ(statement->getResult(0, next), Success);
    EXPECT_EQ(next, 3);

    ResultGatherer progress(select());
    progress.setIntermediateFunction([] { return NoMoreRows; }, 1);
    EXPECT_EQ(progress.gather(), NoMoreRows);
}

TEST_F(ResultGathererTest, FailuresAreReturnedAsTheStatementReportsThem)
{
    insertRows(2);
    EXPECT_EQ(ResultGatherer(nullptr).gather(), NoPreparedStatement);

    // A step that fails (integer overflow) ends the read with the statement's code.
    bool called = false;
    const std::vector<ColumnProcessingFunction> any = { std::function<EErrorCode(long long)>([&](long long) {
        called = true;
        return Success;
    }) };
    const EErrorCode overflow = ResultGatherer(select("SELECT abs(-9223372036854775807 - 1) FROM R")).gather(any);
    EXPECT_NE(overflow, Success);
    EXPECT_NE(overflow, NoMoreRows);
    EXPECT_FALSE(called);

    int rows = 0;
    const std::vector<ColumnProcessingFunction> failing = { std::function<EErrorCode(int)>([&](int) {
        ++rows;
        return ConstraintViolation;
    }) };
    EXPECT_EQ(ResultGatherer(select()).gather(failing), ConstraintViolation);
    EXPECT_EQ(rows, 1);

    // Without functions every row is still stepped.
    int progressCalls = 0;
    ResultGatherer counting(select());
    counting.setIntermediateFunction(
        [&] {
            ++progressCalls;
            return Success;
        },
        1);
    EXPECT_EQ(counting.gather(), Success);
    EXPECT_EQ(progressCalls, 2);
}
