#include "LibrarianTestSupport.h"

#include "Librarian/Exception.h"
#include "Librarian/StatementSqlite.h"
#include "Librarian/UniqueConnection.h"

#include <fstream>

using namespace librarian;
using namespace librarian::test;

class CorruptionTest : public LibraryFixture
{
public:
    // A healthy database of several pages.
    void makeHealthy(const std::string& name)
    {
        auto db = database(name);
        auto c = DatabaseConnectionSqlite::create(db, false);
        auto insert = c->prepareStatement(std::string("INSERT INTO Track (path, title) VALUES (?, ?)"));
        for (int i = 0; i < 400; ++i)
            insert->executeAndReset({ SqlValue("/music/" + std::to_string(i)), SqlValue(std::string(200, 'x')) });
    }
    void overwrite(const std::string& name, long offset, const std::string& bytes)
    {
        std::fstream f(path(name), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Opens the file and reads every track: the first failure is the outcome.
    int useDatabase(const std::string& name)
    {
        auto db = database(name);
        try {
            auto c = db->getConnection();
            auto s = c->prepareStatement(std::string("SELECT SUM(LENGTH(title)) FROM Track"));
            return s->executeForNextResult();
        } catch (const exception& e) {
            return e.code;
        }
    }
};

TEST_F(CorruptionTest, DamagedFilesAreReportedOnceAndOnlyThen)
{
    struct Case
    {
        const char* name;
        std::function<void(CorruptionTest&, const std::string&)> damage;
    };
    const std::vector<Case> cases = {
        { "not a database",
            [](CorruptionTest& t, const std::string& n) {
                std::ofstream(t.path(n), std::ios::binary | std::ios::trunc) << std::string(8192, 'Z');
            } },
        { "zeroed header", [](CorruptionTest& t, const std::string& n) { t.overwrite(n, 0, std::string(100, '\0')); } },
        { "truncated", [](CorruptionTest&, const std::string& n) {} },
    };
    int index = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string name = "c" + std::to_string(index++) + ".db";
        makeHealthy(name);
        if (std::string(k.name) == "truncated")
            boost::filesystem::resize_file(path(name), boost::filesystem::file_size(path(name)) / 3);
        else
            k.damage(*this, name);
        const int before = librarian->handled.load();
        const int outcome = useDatabase(name);
        EXPECT_EQ(outcome, CorruptDatabase);
        EXPECT_EQ(librarian->handled.load(), before + 1) << "reported exactly once";
        EXPECT_FALSE(boost::filesystem::exists(path(name)));
    }
}

TEST_F(CorruptionTest, AHealthyFileIsNeverDeletedOnACorruptionSuspicion)
{
    makeHealthy("m.db");
    auto db = database("m.db");
    auto c = db->getConnection();
    auto s = c->prepareStatement(std::string("SELECT COUNT(*) FROM Track"));
    // As if SQLite had answered SQLITE_CORRUPT for a transient reason.
    static_cast<StatementSqlite*>(s.get())->handleCorruptDB();
    EXPECT_EQ(s->executeForNextResult(), NoPreparedStatement);
    EXPECT_EQ(librarian->checks.load(), 1);
    EXPECT_EQ(librarian->handled.load(), 0);
    EXPECT_TRUE(boost::filesystem::exists(path("m.db")));
    c.reset();
    EXPECT_EQ(useDatabase("m.db"), Success);
}

TEST_F(CorruptionTest, IntegrityCheckTellsDamageFromUnreadable)
{
    makeHealthy("m.db");
    EXPECT_EQ(DatabaseConnectionSqlite::checkIntegrity(path("m.db")), DatabaseConnectionSqlite::Integrity::Healthy);
    EXPECT_EQ(
        DatabaseConnectionSqlite::checkIntegrity(path("missing.db")), DatabaseConnectionSqlite::Integrity::Unreadable);
    boost::filesystem::create_directories(path("dir.db"));
    EXPECT_EQ(
        DatabaseConnectionSqlite::checkIntegrity(path("dir.db")), DatabaseConnectionSqlite::Integrity::Unreadable);
    overwrite("m.db", 0, std::string(16, 'X'));
    std::string detail;
    EXPECT_EQ(DatabaseConnectionSqlite::checkIntegrity(path("m.db"), {}, &detail),
        DatabaseConnectionSqlite::Integrity::Corrupt);
    EXPECT_FALSE(detail.empty());
}
