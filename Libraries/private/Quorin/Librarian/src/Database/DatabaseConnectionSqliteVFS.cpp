#include "Librarian/DatabaseConnectionSqliteVFS.h"

#include "FileFormats/vyxFile.h"
#include "FileFormats/vyxFileFactory.h"
#include "Librarian/Librarian.h"
#include "Sanitise.h"
#include "SleepMilliseconds.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <new>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

namespace librarian {

const std::string DatabaseConnectionSqliteVFS::kVirtualFileSystemName = "NetworkVirtualFilesystem";

namespace {

const char* levelName(int vyxLevel)
{
    switch (vyxLevel) {
    case vyxFileLock::NONE:
        return "vyxFileLock::Level::NONE";
    case vyxFileLock::SHARED:
        return "vyxFileLock::Level::SHARED";
    case vyxFileLock::RESERVED:
        return "vyxFileLock::Level::RESERVED";
    case vyxFileLock::EXCLUSIVE:
        return "vyxFileLock::Level::EXCLUSIVE";
    default:
        return "vyxFileLock::Level::INVALID";
    }
}

// The object SQLite allocates for each open file; it begins with SQLite's own header, so the
// sqlite3_file pointer SQLite hands back is this object.
struct DatabaseConnectionSqliteVFSFile
{
    DatabaseConnectionSqliteVFSFile(
        const LoggingObject::LoggingCallback& callback, vyx::refptr<vyxFile> file, bool deleteOnClose);
    ~DatabaseConnectionSqliteVFSFile();

    sqlite3_file base;
    LoggingObject _logging;
    vyx::refptr<vyxFile> _file;
    bool _deleteOnClose;
    int _failedLockCount = 0;

    void log(LoggingObject::Level level, const std::string& text) const
    {
        if (const auto& callback = _logging.loggingCallback())
            callback(level, _logging.loggerName(), text);
    }
};

const sqlite3_io_methods* ioMethods();

DatabaseConnectionSqliteVFSFile::DatabaseConnectionSqliteVFSFile(
    const LoggingObject::LoggingCallback& callback, vyx::refptr<vyxFile> file, bool deleteOnClose)
    : _logging(callback, "vfs.file")
    , _file(std::move(file))
    , _deleteOnClose(deleteOnClose)
{
    base.pMethods = ioMethods();
}

DatabaseConnectionSqliteVFSFile::~DatabaseConnectionSqliteVFSFile()
{
    if (!_file)
        return;
    _file->close();
    if (_deleteOnClose && _file->remove() != 0)
        log(LoggingObject::Warning, std::string("Failed to remove temporary file: ") + _file->fileName());
    _file = nullptr;
}

DatabaseConnectionSqliteVFSFile* self(sqlite3_file* file)
{
    return reinterpret_cast<DatabaseConnectionSqliteVFSFile*>(file);
}

int xClose(sqlite3_file* file)
{
    self(file)->~DatabaseConnectionSqliteVFSFile();
    return SQLITE_OK;
}

int xRead(sqlite3_file* file, void* buffer, int count, sqlite3_int64 offset)
{
    vyxFile* f = self(file)->_file.get();
    // A missing file or a failed seek is an I/O error. Only a read that really came up short may
    // be zero-filled: SQLite takes zeros for pages past the end, and for anything else they would
    // look like a corrupt database.
    if (!f || !f->seek(offset))
        return SQLITE_IOERR_READ;
    int64_t done = 0;
    while (done < count) {
        const int64_t n = f->read(static_cast<char*>(buffer) + done, count - done);
        if (n < 0)
            return SQLITE_IOERR_READ;
        if (n == 0)
            break;
        done += n;
    }
    if (done == count)
        return SQLITE_OK;
    std::memset(static_cast<char*>(buffer) + done, 0, static_cast<size_t>(count - done));
    return SQLITE_IOERR_SHORT_READ;
}

int xWrite(sqlite3_file* file, const void* buffer, int count, sqlite3_int64 offset)
{
    DatabaseConnectionSqliteVFSFile* s = self(file);
    vyxFile* f = s->_file.get();
    if (!f)
        return SQLITE_IOERR_CLOSE;
    if (!f->seek(offset))
        return SQLITE_IOERR_SEEK;
    int64_t done = 0;
    while (done < count) {
        const int64_t n = f->write(static_cast<const char*>(buffer) + done, count - done);
        if (n < 0)
            return SQLITE_IOERR_WRITE;
        if (n == 0)
            return SQLITE_FULL;
        done += n;
        if (done < count && f->position() != offset + done) {
            // The file layer broke its own contract; refuse the write rather than guess.
            s->log(LoggingObject::Critical, "Internal logic error!");
            return SQLITE_IOERR_WRITE;
        }
    }
    return SQLITE_OK;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    vyxFile* f = self(file)->_file.get();
    if (!f)
        return SQLITE_IOERR_CLOSE;
    return f->truncate(size) ? SQLITE_OK : SQLITE_IOERR;
}

int xSync(sqlite3_file* file, int)
{
    vyxFile* f = self(file)->_file.get();
    if (!f)
        return SQLITE_IOERR_CLOSE;
    return f->sync() == 0 ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    vyxFile* f = self(file)->_file.get();
    if (!f)
        return SQLITE_IOERR_CLOSE;
    const int64_t length = f->length();
    if (length < 0)
        return SQLITE_IOERR_FSTAT;
    *size = length;
    return SQLITE_OK;
}

int toVyxLevel(int sqliteLevel)
{
    switch (sqliteLevel) {
    case SQLITE_LOCK_NONE:
        return vyxFileLock::NONE;
    case SQLITE_LOCK_SHARED:
        return vyxFileLock::SHARED;
    case SQLITE_LOCK_RESERVED:
        return vyxFileLock::RESERVED;
    case SQLITE_LOCK_EXCLUSIVE:
        return vyxFileLock::EXCLUSIVE;
    default:
        return -1;
    }
}

int xLock(sqlite3_file* file, int level)
{
    DatabaseConnectionSqliteVFSFile* s = self(file);
    if (level == SQLITE_LOCK_PENDING)
        return SQLITE_NOTFOUND;
    const int mapped = toVyxLevel(level);
    if (mapped < 0)
        return SQLITE_BUSY;
    if (!s->_file)
        return SQLITE_IOERR_LOCK;
    const vyxFileLock::LockResult result = s->_file->lock(static_cast<vyxFileLock::Level>(mapped));
    if (result == vyxFileLock::SUCCESS) {
        s->_failedLockCount = 0;
        return SQLITE_OK;
    }
    if (result == vyxFileLock::BUSY) {
        s->_failedLockCount = 0;
        return SQLITE_BUSY;
    }
    ++s->_failedLockCount;
    if (s->_failedLockCount <= 4) {
        s->log(LoggingObject::Critical,
            "Lock failed, but we have only had " + std::to_string(s->_failedLockCount)
                + " so far, so we'll say BUSY instead of FAILED (level:" + levelName(mapped) + ")");
        return SQLITE_BUSY;
    }
    s->log(LoggingObject::Critical,
        std::string("File locking failed ( Error: ")
            + (result == vyxFileLock::FAILED ? "vyxFileLock::LockResult::FAILED" : "")
            + ", file: " + sanitise(s->_file->fileName()) + ", requested level:" + levelName(mapped) + ")");
    return SQLITE_IOERR;
}

// Whether any file object of this path, this one included, holds RESERVED or more. The file layer
// answers that by refusing a RESERVED request of a new object on the same path.
int xCheckReservedLock(sqlite3_file* file, int* result)
{
    DatabaseConnectionSqliteVFSFile* s = self(file);
    *result = 0;
    if (!s->_file)
        return SQLITE_IOERR_CHECKRESERVEDLOCK;
    const int own = s->_file->getLockLevel();
    if (own >= vyxFileLock::RESERVED) {
        *result = 1;
        return SQLITE_OK;
    }
    vyx::refptr<vyxFile> probe = s->_file->clone();
    if (!probe)
        return SQLITE_IOERR_CHECKRESERVEDLOCK;
    const vyxFileLock::LockResult answer = probe->lock(vyxFileLock::RESERVED);
    if (answer == vyxFileLock::SUCCESS)
        probe->lock(vyxFileLock::NONE);
    else if (answer == vyxFileLock::BUSY)
        *result = 1;
    else
        return SQLITE_IOERR_CHECKRESERVEDLOCK;
    return SQLITE_OK;
}

int xFileControl(sqlite3_file* file, int operation, void* argument)
{
    DatabaseConnectionSqliteVFSFile* s = self(file);
    switch (operation) {
    case SQLITE_FCNTL_LOCKSTATE: {
        int level = s->_file ? s->_file->getLockLevel() : vyxFileLock::NONE;
        // SQLite numbers EXCLUSIVE 4; the file layer's invalid level reads as no lock.
        *static_cast<int*>(argument)
            = level == vyxFileLock::EXCLUSIVE ? SQLITE_LOCK_EXCLUSIVE : (level < 0 ? 0 : level);
        return SQLITE_OK;
    }
    case SQLITE_FCNTL_BUSYHANDLER:
    case SQLITE_FCNTL_MMAP_SIZE:
    case SQLITE_FCNTL_PDB:
        return SQLITE_OK;
    case SQLITE_FCNTL_HAS_MOVED:
        *static_cast<int*>(argument) = (s->_file && s->_file->canRead()) ? 0 : 1;
        return SQLITE_OK;
    default:
        return SQLITE_NOTFOUND;
    }
}

int xSectorSize(sqlite3_file* file)
{
    vyxFile* f = self(file)->_file.get();
    return f ? f->sectorSize() : 512;
}

int xDeviceCharacteristics(sqlite3_file*)
{
    return SQLITE_IOCAP_SEQUENTIAL | SQLITE_IOCAP_UNDELETABLE_WHEN_OPEN;
}

const sqlite3_io_methods* ioMethods()
{
    static const sqlite3_io_methods methods = {
        1,
        &xClose,
        &xRead,
        &xWrite,
        &xTruncate,
        &xSync,
        &xFileSize,
        &xLock,
        &xLock,
        &xCheckReservedLock,
        &xFileControl,
        &xSectorSize,
        &xDeviceCharacteristics,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &methods;
}

DatabaseConnectionSqliteVFS* owner(sqlite3_vfs* vfs)
{
    return static_cast<DatabaseConnectionSqliteVFS*>(vfs->pAppData);
}

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    return owner(vfs)->open(name, file, flags, outFlags);
}
int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory)
{
    return owner(vfs)->deleteFile(name, syncDirectory);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return owner(vfs)->access(name, flags, result);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return owner(vfs)->fullPathname(name, size, out);
}
int vfsRandomness(sqlite3_vfs*, int count, char* buffer)
{
    return DatabaseConnectionSqliteVFS::randomness(count, buffer);
}
int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return DatabaseConnectionSqliteVFS::sleep(microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* julianDay)
{
    return DatabaseConnectionSqliteVFS::currentTime(julianDay);
}

} // namespace

DatabaseConnectionSqliteVFS::DatabaseConnectionSqliteVFS(
    LoggingCallback callback, const std::shared_ptr<vyxFileFactory>& fileFactory, const char* name)
    : LoggingObject(std::move(callback), std::string())
    , _fileFactory(fileFactory)
    , _name(name ? name : kVirtualFileSystemName)
    , _vfs(std::make_unique<sqlite3_vfs>())
{
    std::memset(_vfs.get(), 0, sizeof(sqlite3_vfs));
    _vfs->iVersion = 1;
    _vfs->szOsFile = sizeof(DatabaseConnectionSqliteVFSFile);
    _vfs->mxPathname = 4096;
    _vfs->zName = _name.c_str();
    _vfs->pAppData = this;
    _vfs->xOpen = &vfsOpen;
    _vfs->xDelete = &vfsDelete;
    _vfs->xAccess = &vfsAccess;
    _vfs->xFullPathname = &vfsFullPathname;
    _vfs->xRandomness = &vfsRandomness;
    _vfs->xSleep = &vfsSleep;
    _vfs->xCurrentTime = &vfsCurrentTime;
    sqlite3_vfs_register(_vfs.get(), 0);
}

DatabaseConnectionSqliteVFS::~DatabaseConnectionSqliteVFS()
{
    sqlite3_vfs_unregister(_vfs.get());
}

std::string DatabaseConnectionSqliteVFS::createTemporaryFileName()
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (int n = 0; n < std::numeric_limits<int>::max(); ++n) {
        const std::string candidate = temporaryFolder + std::to_string(n) + ".tmp";
        // Created exclusively: a name another opener (or a link planted by someone else) holds
        // is never reused.
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            log(Critical, "Cannot create temporary file: " + std::string(std::strerror(errno)));
            return {};
        }
    }
    return {};
}

int DatabaseConnectionSqliteVFS::open(const char* name, void* area, int flags, int* outFlags)
{
    auto* file = static_cast<sqlite3_file*>(area);
    std::string fileName = name ? name : "";
    auto fail = [&]() {
        std::memset(file, 0, sizeof(DatabaseConnectionSqliteVFSFile));
        log(Warning, "DatabaseConnectionSqliteVFSCallbacks::open > failed " + sanitise(fileName));
        return SQLITE_CANTOPEN;
    };

    int allowed = 0x7F5F;
    if (Librarian::isNetworkPath(fileName))
        allowed = 0x7D4F;
    bool deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
    const bool transient = (flags & SQLITE_OPEN_TRANSIENT_DB) != 0;
    if (transient && !deleteOnClose) {
        log(Critical, "Transient without SQLITE_OPEN_DELETEONCLOSE!");
        deleteOnClose = true;
    }
    if (flags & ~allowed) {
        std::memset(file, 0, sizeof(DatabaseConnectionSqliteVFSFile));
        log(Critical, "Unsupported flag encountered!: " + std::to_string(flags & ~allowed));
        return SQLITE_IOERR;
    }
    bool madeTemporary = false;
    if (!name) {
        if (!transient && !deleteOnClose) {
            std::memset(file, 0, sizeof(DatabaseConnectionSqliteVFSFile));
            return SQLITE_ERROR;
        }
        fileName = createTemporaryFileName();
        if (fileName.empty()) {
            std::memset(file, 0, sizeof(DatabaseConnectionSqliteVFSFile));
            return SQLITE_IOERR;
        }
        madeTemporary = true;
    }
    if (!madeTemporary) {
        if (flags & SQLITE_OPEN_EXCLUSIVE) {
            if (_fileFactory->checkAccess(fileName.c_str(), vyxFile::EXISTS)) {
                std::memset(file, 0, sizeof(DatabaseConnectionSqliteVFSFile));
                return SQLITE_IOERR;
            }
        } else if (!(flags & SQLITE_OPEN_CREATE) && !_fileFactory->checkAccess(fileName.c_str(), vyxFile::EXISTS)) {
            std::memset(file, 0, sizeof(DatabaseConnectionSqliteVFSFile));
            return SQLITE_CANTOPEN;
        }
    }
    vyx::refptr<vyxFile> object = _fileFactory->createFile(fileName.c_str(), false);
    if (!object)
        return fail();

    bool opened = false;
    const bool exists = madeTemporary || _fileFactory->checkAccess(fileName.c_str(), vyxFile::EXISTS);
    if (flags & SQLITE_OPEN_READWRITE) {
        std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out | std::ios_base::binary;
        opened = object->open(mode);
        if (!opened && (flags & SQLITE_OPEN_CREATE) && !exists)
            opened = object->open(std::ios_base::out | std::ios_base::binary) && (object->close(), object->open(mode));
        if (!opened)
            opened = object->open(std::ios_base::in | std::ios_base::binary);
    } else if (flags & SQLITE_OPEN_READONLY) {
        opened = object->open(std::ios_base::in | std::ios_base::binary);
    } else {
        opened = object->open(std::ios_base::binary);
    }
    if (!opened) {
        if (flags & SQLITE_OPEN_CREATE)
            log(Critical, "Should have created the file! " + sanitise(fileName));
        if (madeTemporary)
            ::unlink(fileName.c_str());
        return fail();
    }

    if (outFlags) {
        const int journals
            = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_SUPER_JOURNAL;
        if (flags & journals) {
            if (flags & SQLITE_OPEN_READONLY)
                *outFlags = SQLITE_OPEN_DELETEONCLOSE;
            else if (flags & SQLITE_OPEN_READWRITE)
                *outFlags = SQLITE_OPEN_READWRITE;
        } else if (object->canRead()) {
            *outFlags = object->canWrite() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        }
    }
    std::memset(file, 0, sizeof(DatabaseConnectionSqliteVFSFile));
    new (file) DatabaseConnectionSqliteVFSFile(loggingCallback(), std::move(object), deleteOnClose);
    return SQLITE_OK;
}

int DatabaseConnectionSqliteVFS::deleteFile(const char* name, int)
{
    if (!_fileFactory->checkAccess(name, vyxFile::EXISTS))
        return SQLITE_IOERR_DELETE_NOENT;
    vyx::refptr<vyxFile> object = _fileFactory->createFile(name, false);
    if (!object)
        return SQLITE_IOERR;
    return _fileFactory->deleteFile(object) == 0 ? SQLITE_OK : SQLITE_IOERR_DELETE;
}

int DatabaseConnectionSqliteVFS::access(const char* name, int flags, int* result)
{
    switch (flags) {
    case SQLITE_ACCESS_EXISTS:
        *result = _fileFactory->checkAccess(name, vyxFile::EXISTS) ? 1 : 0;
        break;
    case SQLITE_ACCESS_READWRITE:
        *result = _fileFactory->checkAccess(name, vyxFile::READWRITE) ? 1 : 0;
        break;
    case SQLITE_ACCESS_READ:
        *result = _fileFactory->checkAccess(name, vyxFile::READ) ? 1 : 0;
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

int DatabaseConnectionSqliteVFS::fullPathname(const char* name, int size, char* out)
{
    if (size <= 0)
        return SQLITE_OK;
    std::strncpy(out, name, static_cast<size_t>(size));
    out[size - 1] = '\0';
    return SQLITE_OK;
}

int DatabaseConnectionSqliteVFS::randomness(int count, char* buffer)
{
    static std::mt19937 generator;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::uniform_int_distribution<int> digits(0, 9);
    for (int i = 0; i < count; ++i)
        buffer[i] = static_cast<char>(digits(generator));
    return 0;
}

int DatabaseConnectionSqliteVFS::sleep(int microseconds)
{
    sleepMicroseconds(microseconds);
    return 0;
}

int DatabaseConnectionSqliteVFS::currentTime(double* julianDay)
{
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    *julianDay = static_cast<double>(seconds) / 86400.0 + 2440587.5;
    return SQLITE_OK;
}

} // namespace librarian
