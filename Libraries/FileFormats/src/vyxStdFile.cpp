#include "FileFormats/vyxStdFile.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

#include "FileFormats/FileFormatsLogging.h"

QString logFileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString logFileName(const char* path)
{
    return logFileName(QString::fromUtf8(path ? path : ""));
}

vyxFileInfo::vyxFileInfo(const vyx::refptr<vyxFile>& file)
{
    if (file) {
        m_file = vyx::weakptr<vyxFile>(file);
    }
}

std::string vyxFileInfo::fileName() const
{
    vyx::refptr<vyxFile> file = m_file.lock();
    if (!file) {
        return {};
    }
    std::string path = file->fileName();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string vyxFileInfo::fileExtension(bool fromFirstDot) const
{
    const std::string name = fileName();
    const auto dot = fromFirstDot ? name.find('.') : name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string vyxFileInfo::filePath() const
{
    vyx::refptr<vyxFile> file = m_file.lock();
    if (!file) {
        return {};
    }
    std::string path = file->fileName();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

vyxStdFilePrivate::vyxStdFilePrivate(const char* path, std::shared_ptr<vyxFileLock> lock)
    : m_device(QString::fromUtf8(path))
    , m_path(path)
    , m_lock(std::move(lock))
{ }

vyxStdFilePrivate::~vyxStdFilePrivate()
{
    m_device.close();
    if (m_lock) {
        m_lock->erase();
    }
}

bool vyxStdFilePrivate::open(std::ios_base::openmode mode)
{
    QIODevice::OpenMode flags = QIODevice::NotOpen;
    if (mode & std::ios_base::in) {
        flags |= QIODevice::ReadOnly;
    }
    if (mode & std::ios_base::out) {
        flags |= QIODevice::WriteOnly;
    }
    if (mode & std::ios_base::app) {
        flags |= QIODevice::Append;
    }
    if (mode & std::ios_base::trunc) {
        flags |= QIODevice::Truncate;
    }
    if (!(mode & std::ios_base::binary)) {
        flags |= QIODevice::Text;
    }
    // As with a standard stream, reading and writing without truncating needs an existing file.
    if ((mode & std::ios_base::in) && (mode & std::ios_base::out) && !(mode & std::ios_base::trunc)
        && !(mode & std::ios_base::app)) {
        flags |= QIODevice::ExistingOnly;
    }
    if (!m_device.open(flags)) {
        qCDebug(log_vyx_file_std).nospace().noquote() << "Failed to open file (" << logFileName(m_path.c_str())
                                                      << "). Error message is:" << m_device.errorString();
        return false;
    }
    m_knownSize = m_device.size();
    if (mode & std::ios_base::out) {
        m_device.seek(m_knownSize);
    }
    return true;
}

void vyxStdFilePrivate::close()
{
    m_device.close();
    m_knownSize = 0;
}

int64_t vyxStdFilePrivate::read(void* buffer, int64_t size)
{
    return m_device.read(static_cast<char*>(buffer), size);
}

int64_t vyxStdFilePrivate::write(const void* buffer, int64_t size)
{
    const qint64 written = m_device.write(static_cast<const char*>(buffer), size);
    if (written < 0) {
        qCCritical(log_vyx_file_std) << "Failed writing to file " << logFileName(m_path.c_str())
                                     << ": Error:" << m_device.errorString();
    } else {
        m_knownSize = std::max<int64_t>(m_knownSize, m_device.pos());
    }
    return written;
}

bool vyxStdFilePrivate::seek(int64_t offset)
{
    return m_device.seek(offset);
}

int vyxStdFilePrivate::sync()
{
    return m_device.flush() ? 0 : -1;
}

int vyxStdFilePrivate::flush()
{
    return m_device.flush() ? 0 : -1;
}

int64_t vyxStdFilePrivate::position() const
{
    return m_device.pos();
}

int64_t vyxStdFilePrivate::length() const
{
    return m_device.size();
}

bool vyxStdFilePrivate::eof()
{
    const int64_t at = m_device.pos();
    if (at < m_knownSize) {
        return false;
    }
    m_knownSize = m_device.size();
    return at >= m_knownSize;
}

bool vyxStdFilePrivate::canRead() const
{
    return m_device.isReadable();
}

bool vyxStdFilePrivate::canWrite() const
{
    return m_device.isWritable();
}

bool vyxStdFilePrivate::truncate(int64_t size)
{
    const bool resized = m_device.resize(size);
    m_knownSize = m_device.size();
    return resized;
}

int vyxStdFilePrivate::remove()
{
    if (m_device.isOpen()) {
        m_device.close();
    }
    return m_device.remove() ? 0 : -1;
}

vyxFileLock::LockResult vyxStdFilePrivate::lock(vyxFileLock::Level level)
{
    if (!m_lock) {
        return vyxFileLock::FAILED;
    }
    return m_lock->master()->lock(m_lock.get(), level);
}

vyxFileLock::Level vyxStdFilePrivate::getLockLevel() const
{
    return m_lock ? m_lock->getLevel() : vyxFileLock::NONE;
}

vyxStdFile::vyxStdFile(const char* path, std::shared_ptr<vyxFileLock> lock)
    : m_d(path, std::move(lock))
{ }

vyxStdFile::~vyxStdFile() = default;

// The path and the lock entry never change after construction: naming and cloning do not wait
// for a read that another thread is making through this object (the caching thread reads its
// source while decoders clone it).
const char* vyxStdFile::fileName()
{
    return m_d.fileName();
}

bool vyxStdFile::open(std::ios_base::openmode mode)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.open(mode);
}

void vyxStdFile::close()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_d.close();
}

vyx::refptr<vyxFile> vyxStdFile::clone()
{
    std::shared_ptr<vyxFileLock> lock = m_d.fileAccessLock();
    return vyx::make<vyxStdFile>(m_d.fileName(), lock ? lock->clone() : nullptr);
}

int64_t vyxStdFile::read(void* buffer, int64_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.read(buffer, size);
}

int64_t vyxStdFile::write(const void* buffer, int64_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.write(buffer, size);
}

bool vyxStdFile::seek(int64_t offset)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.seek(offset);
}

int vyxStdFile::sync()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.sync();
}

int vyxStdFile::flush()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.flush();
}

int64_t vyxStdFile::position()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.position();
}

int64_t vyxStdFile::length()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.length();
}

bool vyxStdFile::eof()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.eof();
}

bool vyxStdFile::canRead()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.canRead();
}

bool vyxStdFile::canWrite()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.canWrite();
}

bool vyxStdFile::truncate(int64_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.truncate(size);
}

int vyxStdFile::remove()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.remove();
}

vyxFileLock::LockResult vyxStdFile::lock(vyxFileLock::Level level)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.lock(level);
}

vyxFileLock::Level vyxStdFile::getLockLevel()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_d.getLockLevel();
}
