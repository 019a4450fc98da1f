#pragma once

// Stand-ins for the library core (databases, librarian) and for the table classes that make a new
// database's schema, so that the access layer is tested on real SQLite files.

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/DatabaseConnectionSqliteVFS.h"
#include "Librarian/Device.h"
#include "Librarian/Librarian.h"
#include "Librarian/NewDatabaseSchema.h"
#include "Librarian/StatementInterface.h"

#include <QTemporaryDir>
#include <atomic>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace librarian::test {

struct LogLine
{
    LoggingObject::Level level;
    std::string name;
    std::string text;
};

class LogRecorder
{
public:
    LoggingObject::LoggingCallback callback()
    {
        return [this](LoggingObject::Level level, const std::string& name, const std::string& text) {
            std::lock_guard<std::mutex> lock(_mutex);
            _lines.push_back({ level, name, text });
        };
    }
    std::vector<LogLine> lines() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    int count(const std::string& needle) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        int n = 0;
        for (const auto& line : _lines)
            if (line.text.find(needle) != std::string::npos)
                ++n;
        return n;
    }
    bool contains(const std::string& needle) const { return count(needle) > 0; }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<LogLine> _lines;
};

class TestLibrarian;

class TestDatabase : public Database
{
public:
    TestDatabase(LoggingCallback callback, std::string path, EDatabaseType type, std::shared_ptr<Librarian> librarian)
        : Database(std::move(callback), std::string())
        , _path(std::move(path))
        , _type(type)
        , _librarian(librarian)
    { }
    ~TestDatabase() override { dispose(); }

    const std::string& getAbsoluteDbPath() const override { return _path; }
    EDatabaseType getDatabaseType() const override { return _type; }
    std::shared_ptr<Librarian> getLibrarian() const override { return _librarian.lock(); }
    std::string getUuid() const override
    {
        auto connection = getDatabaseConnectionMetaData();
        return connection ? connection->getUuid() : std::string();
    }
    void updateTrackCache(long long, std::weak_ptr<Track>) override { }
    void removePerformanceDataFromCache(long long universalId) override
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        droppedFromPerformanceDataCache.push_back(universalId);
    }
    std::shared_ptr<Device> getDevice() const override { return device; }

    std::string getLibraryFolder() const override
    {
        return libraryFolder.empty() ? boost::filesystem::path(_path).parent_path().generic_string() : libraryFolder;
    }

    // The drive holding the file, when a test gives it one.
    std::shared_ptr<Device> device;
    std::string libraryFolder;
    std::mutex cacheMutex;
    std::vector<long long> droppedFromPerformanceDataCache;

private:
    std::string _path;
    EDatabaseType _type;
    std::weak_ptr<Librarian> _librarian;
};

// Checks databases as the library core does: only a confirmed corruption is handled, and handling
// removes the file.
class TestLibrarian : public Librarian
{
public:
    explicit TestLibrarian(LoggingCallback callback)
        : Librarian(std::move(callback), std::string())
    { }

    bool isEmbedded() const override { return embedded; }
    // Drives are folders; a remount maps a drive's old mount point to its new one.
    std::string getDriveMountPoint(const std::string& path) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string best;
        for (const auto& mount : mountPoints)
            if (isBelow(path, mount) && mount.size() > best.size())
                best = mount;
        return best;
    }
    std::string normalizeDrivePath(const std::string& path) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [from, to] : remounts)
            if (isBelow(path, from))
                return to + path.substr(from.size());
        return path;
    }
    std::shared_ptr<Database> getDatabaseByMetaDataDatabaseUuid(const std::string& uuid) const override
    {
        std::vector<std::shared_ptr<Database>> list;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& weak : databases)
                if (auto db = weak.lock())
                    list.push_back(db);
        }
        for (auto& db : list)
            if (!uuid.empty() && db->getUuid() == uuid)
                return db;
        return nullptr;
    }
    static bool isBelow(const std::string& path, const std::string& folder)
    {
        return !folder.empty() && path.compare(0, folder.size(), folder) == 0
            && (path.size() == folder.size() || path[folder.size()] == '/');
    }
    const std::string& getDateFormatString() const override { return dateFormat; }
    const std::string& getTimeAndDateFormatString() const override { return timeFormat; }
    std::shared_ptr<DatabaseConnectionSqliteVFS> getVirtualFileSystem() const override { return vfs; }
    void runNotificationQueue(unsigned long long id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(id);
    }
    void cancelNotificationQueue(unsigned long long id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled.push_back(id);
    }
    bool findCorruptedDeviceAndHandleCorruption(EDatabaseType type) override
    {
        ++checks;
        bool found = false;
        std::vector<std::shared_ptr<Database>> list;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& weak : databases)
                if (auto db = weak.lock())
                    list.push_back(db);
        }
        for (auto& db : list) {
            if (!databaseTypeMatches(type, db->getDatabaseType()))
                continue;
            db->closeAllOpenedConnections();
            if (DatabaseConnectionSqlite::checkIntegrity(db->getAbsoluteDbPath(), vfs ? vfs->name() : std::string())
                == DatabaseConnectionSqlite::Integrity::Corrupt) {
                handleCorruptedDatabase(db);
                found = true;
            }
        }
        return found;
    }
    void handleCorruptedDatabase(const std::shared_ptr<Database>& database) override
    {
        ++handled;
        boost::system::error_code ec;
        boost::filesystem::remove(database->getAbsoluteDbPath(), ec);
    }

    std::shared_ptr<TestDatabase> addDatabase(const std::string& path, EDatabaseType type = MainDatabase)
    {
        auto db = std::make_shared<TestDatabase>(loggingCallback(), path, type, shared_from_this());
        std::lock_guard<std::mutex> lock(mutex);
        databases.push_back(db);
        return db;
    }

    bool embedded = false;
    std::string dateFormat = "%d/%m/%Y";
    std::string timeFormat = "%d/%m/%Y %H:%M";
    std::shared_ptr<DatabaseConnectionSqliteVFS> vfs;
    mutable std::mutex mutex;
    std::vector<std::string> mountPoints;
    std::vector<std::pair<std::string, std::string>> remounts;
    std::vector<unsigned long long> ran;
    std::vector<unsigned long long> cancelled;
    std::vector<std::weak_ptr<Database>> databases;
    std::atomic<int> checks { 0 };
    std::atomic<int> handled { 0 };
};

// The two tables the stand-in schema makes: the Information table that marks a database as made,
// and a small Track table.
inline void installStandInSchema()
{
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::InformationSchema, [](DatabaseConnectionInterface& c) {
        int code = c.executeQueryWithBindingsNoResult("CREATE TABLE Information ( [id] INTEGER PRIMARY KEY "
                                                      "AUTOINCREMENT, [uuid] TEXT, [schemaVersionMajor] INTEGER, "
                                                      "[schemaVersionMinor] INTEGER, [schemaVersionPatch] INTEGER)",
            {});
        if (code == 0)
            code = c.executeQueryWithBindingsNoResult("INSERT INTO Information VALUES (1, ?, 2, 18, 0)",
                { SqlValue(std::string("0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b")) });
        return code;
    });
    NewDatabaseSchema::setCreator(NewDatabaseSchemaStep::TrackSchema, [](DatabaseConnectionInterface& c) {
        return c.executeQueryWithBindingsNoResult(
            "CREATE TABLE Track ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [path] TEXT, [title] TEXT)", {});
    });
    NewDatabaseSchema::InformationAccess access;
    access.getUuid = [](int id, DatabaseConnectionInterface& c, std::string& uuid, bool) {
        std::shared_ptr<StatementInterface> s;
        int code = c.prepareStatement("SELECT uuid FROM Information WHERE id = ?", s);
        if (code == 0)
            code = s->bindValue(id, 1);
        if (code == 0)
            code = s->executeForNextResult();
        if (code == 0)
            code = s->getResult(0, uuid);
        return code;
    };
    access.getDatabaseVersion = [](int id, DatabaseConnectionInterface& c, DatabaseVersion& version) {
        std::shared_ptr<StatementInterface> s;
        int code = c.prepareStatement(
            "SELECT schemaVersionMajor, schemaVersionMinor, schemaVersionPatch FROM Information WHERE id = ?", s);
        if (code == 0)
            code = s->bindValue(id, 1);
        if (code == 0)
            code = s->executeForNextResult();
        int major = 0, minor = 0, patch = 0;
        if (code == 0)
            code = s->getResult(0, major);
        if (code == 0)
            code = s->getResult(1, minor);
        if (code == 0)
            code = s->getResult(2, patch);
        if (code == 0)
            version.reset(major, minor, patch);
        return code;
    };
    access.updateVersion = [](int id, int major, int minor, int patch, DatabaseConnectionInterface& c) {
        return c.executeQueryWithBindingsNoResult("UPDATE Information SET schemaVersionMajor = ?, schemaVersionMinor = "
                                                  "?, schemaVersionPatch = ? WHERE id = ?",
            { major, minor, patch, id });
    };
    NewDatabaseSchema::setInformationAccess(access);
}

inline void removeStandInSchema()
{
    for (int step = 1; step <= kNumberOfNewDatabaseSchemaSteps; ++step)
        NewDatabaseSchema::setCreator(static_cast<NewDatabaseSchemaStep>(step), {});
    NewDatabaseSchema::setInformationAccess({});
}

// A temporary folder, a librarian and the stand-in schema.
class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The table classes of the library register their own creators at start-up; these tests
        // use the stand-ins and put the registered ones back afterwards.
        for (int step = 1; step <= kNumberOfNewDatabaseSchemaSteps; ++step)
            savedCreators.push_back(NewDatabaseSchema::creator(static_cast<NewDatabaseSchemaStep>(step)));
        savedAccess = NewDatabaseSchema::informationAccess();
        removeStandInSchema();
        installStandInSchema();
        librarian = std::make_shared<TestLibrarian>(log.callback());
    }
    void TearDown() override
    {
        for (int step = 1; step <= kNumberOfNewDatabaseSchemaSteps; ++step)
            NewDatabaseSchema::setCreator(static_cast<NewDatabaseSchemaStep>(step), savedCreators[step - 1]);
        NewDatabaseSchema::setInformationAccess(savedAccess);
    }

    std::vector<NewDatabaseSchema::Creator> savedCreators;
    NewDatabaseSchema::InformationAccess savedAccess;

public:
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

protected:
    std::shared_ptr<TestDatabase> database(const std::string& name, EDatabaseType type = MainDatabase)
    {
        return librarian->addDatabase(path(name), type);
    }

    // One value of a query on the connection.
    static SqlValue queryValue(
        DatabaseConnectionInterface& c, const std::string& sql, ValueType type = ValueType::String)
    {
        auto s = c.prepareStatement(sql);
        SqlValue v = boost::blank();
        if (s->executeForNextResult() == Success)
            s->getResult(type, 0, v);
        return v;
    }

    QTemporaryDir dir;
    LogRecorder log;
    std::shared_ptr<TestLibrarian> librarian;
};

} // namespace librarian::test
