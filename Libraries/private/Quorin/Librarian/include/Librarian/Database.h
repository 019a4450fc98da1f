#pragma once

#include "Librarian/DatabaseType.h"
#include "Librarian/LoggingObject.h"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class DatabaseConnectionPool;
class Device;
class Librarian;
class Track;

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
    // The library's main database of a drive (its type has the main bit).
    bool isNormalDatabase() const { return (getDatabaseType() & MainDatabase) != 0; }
    bool isFilesystemDatabase() const { return (getDatabaseType() & FileSystemDatabase) != 0; }
    // The drive that holds the file; empty for a database without one (the library core answers
    // it for its databases).
    virtual std::shared_ptr<Device> getDevice() const { return nullptr; }
    // Any thread: the folder that stored track paths are relative to.
    virtual std::string getLibraryFolder() const = 0;
    // Any thread: a stored path resolved against the library folder and normalised by the
    // librarian; empty without a librarian.
    std::string getAbsoluteFilePath(const std::string& path) const;
    // Any thread: the live track object of a universal id, after it was written.
    virtual void updateTrackCache(long long universalId, std::weak_ptr<Track> track) = 0;
    // Any thread: the uuid text of the database (its Information row).
    virtual std::string getUuid() const = 0;
    // Any thread: forgets the loaded performance data of one track, after its stored data changed
    // underneath the cache.
    virtual void removePerformanceDataFromCache(long long universalId) = 0;

    // Universal ids: the library-wide number of a track row while the program runs, handed out by
    // the librarian's counter on a row's first use and never stored. Any thread.
    //
    // The universal id paired with local row `id`, pairing a new one when there is none. Without a
    // librarian -1.
    long long convertIdToUniversalId(long long id);
    bool containsUniversalId(long long universalId) const;
    // The local row id, -1 when this database does not hold the universal id.
    long long convertUniversalIdToId(long long universalId) const;
    // The local ids of those universal ids that belong to this database, in the given order. The
    // caller holds getIdMapMutex() shared.
    std::vector<long long> convertUniversalIdsToTrackIdsWithoutLocking(
        const std::vector<long long>& universalIds) const;
    std::shared_mutex& getIdMapMutex() const { return _idMapMutex; }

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
    mutable std::shared_mutex _idMapMutex;
    std::unordered_map<long long, long long> _universalIdsById;
    std::unordered_map<long long, long long> _idsByUniversalId;
};

// Whether a remembered database is `database`: the same object, also after the entry expired.
inline bool sameDatabase(const std::weak_ptr<Database>& entry, const std::shared_ptr<Database>& database)
{
    return !entry.owner_before(database) && !database.owner_before(entry);
}

} // namespace librarian
