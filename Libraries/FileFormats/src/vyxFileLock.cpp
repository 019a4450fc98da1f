#include "FileFormats/vyxFileLock.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>

#include "FileFormats/vyxFile.h"

vyxFileLock::vyxFileLock(std::shared_ptr<vyxFileMasterLock> master)
    : m_master(std::move(master))
{ }

vyxFileLock::~vyxFileLock()
{
    if (m_master) {
        m_master->deleteFileLock(this);
    }
}

vyxFileLock::LockResult vyxFileLock::tryLock(Level level)
{
    return m_master->lock(this, level);
}

vyxFileLock::LockResult vyxFileLock::unlock(Level level)
{
    return m_master->unlock(this, level);
}

bool vyxFileLock::isReserved() const
{
    return m_master->hasReservedLock();
}

std::shared_ptr<vyxFileLock> vyxFileLock::clone() const
{
    return m_master->createFileLock();
}

void vyxFileLock::erase()
{
    m_master->deleteFileLock(this);
}

vyxFileMasterLock::~vyxFileMasterLock()
{
    // Never free the list under a concurrent holder of the mutex.
    std::lock_guard<std::mutex> guard(m_mutex);
}

std::shared_ptr<vyxFileLock> vyxFileMasterLock::createFileLock()
{
    auto entry = std::make_shared<vyxFileLock>(shared_from_this());
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.push_back(entry.get());
    return entry;
}

void vyxFileMasterLock::deleteFileLock(vyxFileLock* entry)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it != m_entries.end()) {
        *it = m_entries.back();
        m_entries.pop_back();
    }
}

vyxFileLock::LockResult vyxFileMasterLock::lock(vyxFileLock* entry, vyxFileLock::Level level)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    if (level == entry->m_level) {
        return vyxFileLock::SUCCESS;
    }
    if (level < entry->m_level) {
        // A downgrade is two steps: another thread may act in between.
        guard.unlock();
        return unlock(entry, level);
    }
    if (!m_entries.empty()) {
        vyxFileLock::Level highest = vyxFileLock::NONE;
        for (vyxFileLock* other : m_entries) {
            if (other != entry && other->m_level > highest) {
                highest = other->m_level;
            }
        }
        bool granted = false;
        switch (highest) {
        case vyxFileLock::NONE:
            granted = true;
            break;
        case vyxFileLock::SHARED:
            granted = level == vyxFileLock::SHARED || level == vyxFileLock::RESERVED;
            break;
        case vyxFileLock::RESERVED:
            granted = level == vyxFileLock::SHARED;
            break;
        case vyxFileLock::EXCLUSIVE:
            granted = false;
            break;
        }
        if (!granted) {
            return vyxFileLock::BUSY;
        }
    }
    entry->m_level = level;
    return vyxFileLock::SUCCESS;
}

vyxFileLock::LockResult vyxFileMasterLock::unlock(vyxFileLock* entry, vyxFileLock::Level level)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (entry->m_level >= level) {
        entry->m_level = level;
        return vyxFileLock::SUCCESS;
    }
    return vyxFileLock::FAILED;
}

bool vyxFileMasterLock::hasReservedLock()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::any_of(
        m_entries.begin(), m_entries.end(), [](vyxFileLock* e) { return e->m_level == vyxFileLock::RESERVED; });
}

void vyxFileMasterLock::onFileFactoryDeleted()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (vyxFileLock* entry : m_entries) {
        entry->m_level = vyxFileLock::NONE;
    }
}

vyxFileLocker::vyxFileLocker(vyx::refptr<vyxFile> file, vyxFileLock::Level level)
{
    if (!file) {
        throw std::runtime_error("No file in vyxFileLocker constructor");
    }
    m_file = vyx::weakptr<vyxFile>(file);
    acquire(file.get(), level);
}

vyxFileLocker::vyxFileLocker(std::shared_ptr<vyxFile> file, vyxFileLock::Level level)
{
    if (!file) {
        throw std::runtime_error("No file in vyxFileLocker constructor");
    }
    m_stdFile = file;
    acquire(file.get(), level);
}

void vyxFileLocker::acquire(vyxFile* file, vyxFileLock::Level level)
{
    if (file->getLockLevel() != vyxFileLock::NONE) {
        throw RecursiveLockException();
    }
    if (file->lock(level) != vyxFileLock::SUCCESS) {
        throw LockFailException();
    }
    m_locked = true;
}

vyxFileLocker::~vyxFileLocker()
{
    if (!m_locked) {
        return;
    }
    vyx::refptr<vyxFile> counted = m_file.lock();
    std::shared_ptr<vyxFile> shared = m_stdFile.lock();
    vyxFile* file = counted ? counted.get() : shared.get();
    if (!file) {
        return;
    }
    file->lock(vyxFileLock::NONE);
    if (file->getLockLevel() != vyxFileLock::NONE) {
        qCritical() << "Failed to unlock file:" << logFileName(file->fileName());
    }
}

QDataStream& operator<<(QDataStream& stream, vyxFileLock::LockResult result)
{
    stream << static_cast<qint8>(result);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, vyxFileLock::LockResult& result)
{
    qint8 value = 0;
    stream >> value;
    result = static_cast<vyxFileLock::LockResult>(value);
    return stream;
}

std::unique_ptr<vyxFileLocker> openLockedForReading(const vyx::refptr<vyxFile>& file)
{
    if (!file->open(std::ios_base::in | std::ios_base::binary)) {
        return nullptr;
    }
    try {
        return std::make_unique<vyxFileLocker>(file, vyxFileLock::SHARED);
    } catch (const std::exception&) {
        file->close();
        return nullptr;
    }
}
