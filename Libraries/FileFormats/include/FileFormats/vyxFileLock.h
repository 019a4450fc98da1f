#pragma once

#include <QDataStream>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "vyx/refcounted.h"

class vyxFile;
class vyxFileMasterLock;

// One lock entry: the level one file object holds on its path. Levels are advisory and live in
// memory only; a request never waits, it is granted or answered BUSY.
class vyxFileLock
{
public:
    enum Level : int
    {
        NONE = 0,
        SHARED = 1,
        RESERVED = 2,
        EXCLUSIVE = 3
    };
    enum LockResult : int8_t
    {
        FAILED = -1,
        BUSY = 0,
        SUCCESS = 1
    };

    // A free-standing entry at NONE; the factory uses vyxFileMasterLock::createFileLock instead,
    // which also enters the entry into the master's list.
    explicit vyxFileLock(std::shared_ptr<vyxFileMasterLock> master);
    ~vyxFileLock();
    vyxFileLock(const vyxFileLock&) = delete;
    vyxFileLock& operator=(const vyxFileLock&) = delete;

    LockResult tryLock(Level level);
    LockResult unlock(Level level);
    // Direct access without the master's mutex and without any check.
    Level getLevel() const { return m_level; }
    void setLevel(Level level) { m_level = level; }
    // True when any entry of the master, this one included, is exactly at RESERVED.
    bool isReserved() const;
    // A new entry at NONE on the same master (not a copy of this level).
    std::shared_ptr<vyxFileLock> clone() const;
    // Leaves the master's list; the level then counts for nobody.
    void erase();

    const std::shared_ptr<vyxFileMasterLock>& master() const { return m_master; }

private:
    friend class vyxFileMasterLock;
    std::shared_ptr<vyxFileMasterLock> m_master;
    Level m_level = NONE;
};

// The lock state of one path within one factory: every entry and its level. Always owned by a
// std::shared_ptr (make_shared).
class vyxFileMasterLock : public std::enable_shared_from_this<vyxFileMasterLock>
{
public:
    vyxFileMasterLock() = default;
    virtual ~vyxFileMasterLock();

    std::shared_ptr<vyxFileLock> createFileLock();
    void deleteFileLock(vyxFileLock* entry);
    // Raise, keep or lower the entry's level by the conflict rules. Never answers FAILED.
    vyxFileLock::LockResult lock(vyxFileLock* entry, vyxFileLock::Level level);
    // Lowers the entry's level; FAILED when the request is above the current level.
    vyxFileLock::LockResult unlock(vyxFileLock* entry, vyxFileLock::Level level);
    bool hasReservedLock();
    // The factory is going away: every entry drops to NONE.
    void onFileFactoryDeleted();

private:
    std::mutex m_mutex;
    std::vector<vyxFileLock*> m_entries;
};

// Holds a level on a file object for its own lifetime. The caller keeps the file alive.
class vyxFileLocker
{
public:
    struct LockFailException : std::exception
    {
        const char* what() const noexcept override { return "vyxFile locking failed"; }
    };
    struct UnLockFailException : std::exception
    {
        const char* what() const noexcept override { return "vyxFile unlocking failed"; }
    };
    struct RecursiveLockException : std::exception
    {
        const char* what() const noexcept override { return "vyxFile was already locked"; }
    };

    vyxFileLocker(vyx::refptr<vyxFile> file, vyxFileLock::Level level);
    vyxFileLocker(std::shared_ptr<vyxFile> file, vyxFileLock::Level level);
    ~vyxFileLocker();
    vyxFileLocker(const vyxFileLocker&) = delete;
    vyxFileLocker& operator=(const vyxFileLocker&) = delete;

private:
    void acquire(vyxFile* file, vyxFileLock::Level level);

    vyx::weakptr<vyxFile> m_file;
    std::weak_ptr<vyxFile> m_stdFile;
    bool m_locked = false;
};

// Opens `file` for reading and takes the shared lock that keeps tag writers out while it is
// decoded. Null when either fails; the file is closed again when only the lock failed.
std::unique_ptr<vyxFileLocker> openLockedForReading(const vyx::refptr<vyxFile>& file);

// A peer's lock answer travels as one signed byte.
QDataStream& operator<<(QDataStream& stream, vyxFileLock::LockResult result);
QDataStream& operator>>(QDataStream& stream, vyxFileLock::LockResult& result);
