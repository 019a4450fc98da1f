#pragma once

#include "Librarian/DatabaseType.h"
#include "Librarian/LoggingObject.h"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>

namespace librarian {

class DatabaseConnectionInterface;
class DatabaseConnectionPool;
class Librarian;

// One library database file of a drive, as the database access layer sees it. The library core
// derives the full database from it and answers the path, the type and the librarian; this base
// owns the connection pool and the per-thread connection binding.
class Database : public LoggingObject, public std::enable_shared_from_this<Database>
{
public:
    Database(LoggingCallback callback, std::string name);
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual const std::string& getAbsoluteDbPath() const = 0;
    virtual EDatabaseType getDatabaseType() const = 0;
    virtual std::shared_ptr<Librarian> getLibrarian() const = 0;

    // Any thread. A thread bound by lockThisThreadToOneConnection gets its bound connection; any
    // other a new pooled handle, which gives the connection back when its last pointer goes.
    // Throws when no connection can be had.
    std::shared_ptr<DatabaseConnectionInterface> getConnection() const;
    // As getConnection, but a librarian::exception is logged and answered with an empty pointer.
    std::shared_ptr<DatabaseConnectionInterface> getDatabaseConnectionMetaData() const;
    bool isReadOnly() const;
    bool lockThisThreadToOneConnection();
    void unlockThisThread();
    void dispose();
    void closeAllOpenedConnections();

    const std::shared_ptr<DatabaseConnectionPool>& getConnectionPool() const { return _connectionPool; }

private:
    std::shared_ptr<DatabaseConnectionPool> _connectionPool;
    mutable std::shared_mutex _threadConnectionsMutex;
    std::map<std::thread::id, std::shared_ptr<DatabaseConnectionInterface>> _threadConnections;
};

// Whether a remembered database is `database`: the same object, also after the entry expired.
inline bool sameDatabase(const std::weak_ptr<Database>& entry, const std::shared_ptr<Database>& database)
{
    return !entry.owner_before(database) && !database.owner_before(entry);
}

} // namespace librarian
