#pragma once

// Real SQLite files in a temporary folder for the small tables, made by the real schema steps of
// the information and album-art tables (and, for the track tests, the track steps). The library core is stood in for by
// the access layer's test librarian and databases.

#include "LibrarianTestSupport.h"

#include "Librarian/Information.h"

#include <sqlite3.h>
#include <tuple>

namespace librarian::tablestest {

using librarian::test::LogRecorder;
using librarian::test::TestDatabase;
using librarian::test::TestLibrarian;

// A database object that already knows its uuid before its file is made.
class UuidDatabase : public TestDatabase, public DatabaseUuidSource
{
public:
    UuidDatabase(LoggingCallback callback, std::string path, std::shared_ptr<Librarian> librarian, std::string uuid)
        : TestDatabase(std::move(callback), std::move(path), MainDatabase, std::move(librarian))
        , _uuid(std::move(uuid))
    { }
    std::string getUuid() const override { return _uuid; }

private:
    std::string _uuid;
};

class TablesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only this library's own tables make a new file here.
        for (int step = 1; step <= kNumberOfNewDatabaseSchemaSteps; ++step)
            NewDatabaseSchema::setCreator(static_cast<NewDatabaseSchemaStep>(step), {});
        Information::registerWithNewDatabaseSchema();
        // The small tables' tests make their own stand-in Track and list tables; the track and
        // list tests put the library's steps back.
        for (NewDatabaseSchemaStep step : { NewDatabaseSchemaStep::TrackSchema, NewDatabaseSchemaStep::ChangeLogSchema,
                 NewDatabaseSchemaStep::TrackTriggers, NewDatabaseSchemaStep::PackSchema,
                 NewDatabaseSchemaStep::PerformanceDataSchema, NewDatabaseSchemaStep::PerformanceDataTriggers })
            NewDatabaseSchema::setCreator(step, {});
        for (int step = static_cast<int>(NewDatabaseSchemaStep::CraylistEntitiesSchema);
             step <= static_cast<int>(NewDatabaseSchemaStep::PreparelistEntitySchema); ++step)
            NewDatabaseSchema::setCreator(static_cast<NewDatabaseSchemaStep>(step), {});
        librarian = std::make_shared<TestLibrarian>(log.callback());
    }

    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    std::shared_ptr<TestDatabase> database(const std::string& name = "m.db")
    {
        return librarian->addDatabase(path(name));
    }

    std::unique_ptr<DatabaseConnectionSqlite> open(const std::shared_ptr<Database>& db)
    {
        return DatabaseConnectionSqlite::create(db, false);
    }

    static void exec(DatabaseConnectionInterface& c, const std::string& sql, const std::vector<SqlValue>& values = {})
    {
        ASSERT_EQ(c.executeQueryWithBindingsNoResult(sql, values), Success) << sql;
    }

    // Every row of a query, each column read as text (NULL as "<NULL>").
    static std::vector<std::vector<std::string>> rows(DatabaseConnectionInterface& c, const std::string& sql)
    {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(c.getConnection(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot prepare " << sql;
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                row.push_back(text ? std::string(reinterpret_cast<const char*>(text)) : std::string("<NULL>"));
            }
            result.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return result;
    }

    static std::string single(DatabaseConnectionInterface& c, const std::string& sql)
    {
        auto r = rows(c, sql);
        return r.empty() || r.front().empty() ? std::string("<no row>") : r.front().front();
    }

    QTemporaryDir dir;
    LogRecorder log;
    std::shared_ptr<TestLibrarian> librarian;
};

} // namespace librarian::tablestest
