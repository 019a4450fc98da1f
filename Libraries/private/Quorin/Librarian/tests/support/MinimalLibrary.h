#pragma once

// The least library core a program needs to open databases: a librarian without a file layer that
// ignores notifications and corruption reports, and a main database at a path. For programs that
// stand apart from the library's test fixtures (benchmarks, link checks).

#include "Librarian/Database.h"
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
    std::shared_ptr<DatabaseConnectionSqliteVFS> getVirtualFileSystem() const override { return nullptr; }
    void runNotificationQueue(unsigned long long) override { }
    void cancelNotificationQueue(unsigned long long) override { }
    bool findCorruptedDeviceAndHandleCorruption(EDatabaseType) override { return false; }
    void handleCorruptedDatabase(const std::shared_ptr<Database>&) override { }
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

private:
    std::string _path;
    std::weak_ptr<Librarian> _owner;
};

} // namespace librarian::minimal
