#pragma once

#include "Librarian/LoggingObject.h"

#include <memory>
#include <mutex>
#include <string>

struct sqlite3_vfs;
class vyxFileFactory;

namespace librarian {

// The SQLite VFS over the in-house file objects: databases on the unit's storage, on drives and on
// network shares are all reached through vyxFile, and locks between connections go through the
// file layer's lock levels. Registered from construction to destruction; connections that use it
// must be closed before it goes. Any thread.
class DatabaseConnectionSqliteVFS : private LoggingObject
{
public:
    static const std::string kVirtualFileSystemName;

    DatabaseConnectionSqliteVFS(
        LoggingCallback callback, const std::shared_ptr<vyxFileFactory>& fileFactory, const char* name = nullptr);
    ~DatabaseConnectionSqliteVFS() override;
    DatabaseConnectionSqliteVFS(const DatabaseConnectionSqliteVFS&) = delete;
    DatabaseConnectionSqliteVFS& operator=(const DatabaseConnectionSqliteVFS&) = delete;

    const std::string& name() const { return _name; }
    std::shared_ptr<vyxFileFactory> fileFactory() const { return _fileFactory; }

    // A new file "/tmp/<n>.tmp", created exclusively so that no other opener can take the same
    // name; empty when none could be made.
    std::string createTemporaryFileName();

    // The VFS entries SQLite calls (found through pAppData).
    int open(const char* name, void* file, int flags, int* outFlags);
    int deleteFile(const char* name, int syncDirectory);
    int access(const char* name, int flags, int* result);
    int fullPathname(const char* name, int size, char* out);
    static int randomness(int count, char* buffer);
    static int sleep(int microseconds);
    static int currentTime(double* julianDay);

    // Tests point the temporary files somewhere else.
    std::string temporaryFolder = "/tmp/";

private:
    std::mutex _mutex;
    std::shared_ptr<vyxFileFactory> _fileFactory;
    std::string _name;
    std::unique_ptr<sqlite3_vfs> _vfs;
};

} // namespace librarian
