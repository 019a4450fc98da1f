#pragma once

#include "Librarian/DatabaseType.h"
#include "Librarian/LoggingObject.h"

#include "vyx/Notifier.h"

#include <atomic>
#include <memory>
#include <string>

namespace librarian {

class Database;
class DatabaseConnectionSqliteVFS;
class Track;

// The librarian as the database access layer sees it: what connections, statements and
// transactions ask of it. The library core implements it.
class Librarian : public LoggingObject, public std::enable_shared_from_this<Librarian>
{
public:
    using LoggingObject::LoggingObject;
    ~Librarian() override = default;

    // Paths of databases reached over the network begin with this.
    static const std::string kNetworkProtocol;
    static const std::string kDefaultDateFormatString;
    static const std::string kDefaultTimeAndDateFormatString;
    static bool isNetworkPath(const std::string& path);

    // Read-only databases are attached to multiple-database connections only when true.
    virtual bool isEmbedded() const = 0;
    virtual const std::string& getDateFormatString() const = 0;
    virtual const std::string& getTimeAndDateFormatString() const = 0;
    // The SQLite file layer over the in-house files; empty when the librarian has none.
    virtual std::shared_ptr<DatabaseConnectionSqliteVFS> getVirtualFileSystem() const = 0;

    // The notifier's queue of notifications held back for one connection (identified by the
    // connection object's address): delivered after a commit, dropped on a rollback.
    virtual void runNotificationQueue(unsigned long long queueId) = 0;
    virtual void cancelNotificationQueue(unsigned long long queueId) = 0;

    // Checks the databases of that type (0: all) of every drive and hands those whose integrity
    // check confirms corruption to handleCorruptedDatabase. True when one was found.
    virtual bool findCorruptedDeviceAndHandleCorruption(EDatabaseType type) = 0;
    virtual void handleCorruptedDatabase(const std::shared_ptr<Database>& database) = 0;

    // Any thread: the next universal id (1, 2, ...), never handed out twice while the program runs.
    long long takeNextUniversalId() { return ++_lastUniversalId; }

    // Paths. The library core knows where each drive is mounted now.
    //
    // Any thread: the current mount point of the drive that holds `path`; empty when none does.
    virtual std::string getDriveMountPoint(const std::string& path) const = 0;
    // Any thread: `path` moved onto the current mount point of the drive that holds it (a network
    // path onto its device's root).
    virtual std::string normalizeDrivePath(const std::string& path) const = 0;
    // Any thread: the known database with that uuid text.
    virtual std::shared_ptr<Database> getDatabaseByMetaDataDatabaseUuid(const std::string& uuid) const = 0;
    // normalizeDrivePath made lexically normal; a network path keeps "net://".
    std::string normalizeFilePath(const std::string& path) const;
    // The form a track's path is stored in: relative to the database's library folder, except in
    // the file-system database and for paths that are already relative.
    static std::string makePathRelativeToDatabasePath(const std::string& path, const Database& database);

    // The one notifier of this librarian: tracks and track collections register there.
    vyx::Notifier& getNotifier() { return _notifier; }
    // Any thread: announces a saved track (its universal id, -1 without a track) on this thread.
    void notifyTrackChanged(const std::shared_ptr<Track>& track, bool flag);

private:
    std::atomic<long long> _lastUniversalId { 0 };
    vyx::Notifier _notifier;
};

} // namespace librarian
