#pragma once

// The least library core a program needs to open databases: a librarian that ignores
// notifications and counts corruption reports, and a main database at a path. For programs that
// stand apart from the library's test fixtures (benchmarks, link checks, fuzzers).

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Device.h"
#include "Librarian/Librarian.h"

#include <memory>
#include <string>

namespace librarian::minimal {

inline void ignoreLine(LoggingObject::Level, const std::string&, const std::string&) { }

class MinimalLibrarian : public Librarian
{
public:
    MinimalLibrarian()
        : Librarian(&ignoreLine, std::string())
    { }
    bool isEmbedded() const override { return false; }
    const std::string& getDateFormatString() const override { return kDefaultDateFormatString; }
    const std::string& getTimeAndDateFormatString() const override { return kDefaultTimeAndDateFormatString; }
    std::shared_ptr<DatabaseConnectionSqliteVFS> getVirtualFileSystem() const override { return vfs; }
    void runNotificationQueue(unsigned long long) override { }
    void cancelNotificationQueue(unsigned long long) override { }
    std::string getDriveMountPoint(const std::string&) const override { return {}; }
    std::string normalizeDrivePath(const std::string& path) const override { return path; }
    std::shared_ptr<Database> getDatabaseByMetaDataDatabaseUuid(const std::string&) const override { return nullptr; }
    bool findCorruptedDeviceAndHandleCorruption(EDatabaseType) override
    {
        ++corruptionReports;
        return answersCorruptionHandled;
    }
    void handleCorruptedDatabase(const std::shared_ptr<Database>&) override { }

    // What a program may set: the file layer's VFS, and whether a corruption report counts as
    // handled (it is counted either way).
    std::shared_ptr<DatabaseConnectionSqliteVFS> vfs;
    bool answersCorruptionHandled = false;
    int corruptionReports = 0;
};

// A drive that is a folder.
class FolderDrive : public Device
{
public:
    explicit FolderDrive(std::string path)
        : _path(std::move(path))
    { }
    std::string getPath() const override { return _path; }
    bool isMain() const override { return true; }

private:
    std::string _path;
};

class MinimalDatabase : public Database
{
public:
    MinimalDatabase(std::string path, const std::shared_ptr<Librarian>& owner)
        : Database(&ignoreLine, std::string())
        , _path(std::move(path))
        , _owner(owner)
    { }
    ~MinimalDatabase() override { dispose(); }
    const std::string& getAbsoluteDbPath() const override { return _path; }
    EDatabaseType getDatabaseType() const override { return MainDatabase; }
    std::shared_ptr<Librarian> getLibrarian() const override { return _owner.lock(); }
    std::string getLibraryFolder() const override { return _path.substr(0, _path.rfind('/')); }
    std::string getUuid() const override
    {
        auto connection = getDatabaseConnectionMetaData();
        return connection ? connection->getUuid() : std::string();
    }
    void updateTrackCache(long long, std::weak_ptr<Track>) override { }
    void removePerformanceDataFromCache(long long) override { }

private:
    std::string _path;
    std::weak_ptr<Librarian> _owner;
};

} // namespace librarian::minimal
