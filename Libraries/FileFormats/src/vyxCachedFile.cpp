#include "FileFormats/vyxCachedFile.h"

#include <QDebug>

#include <mutex>
#include <stdexcept>

#include "FileFormats/FileFormatsLogging.h"

vyxCachedFileFactory::vyxCachedFileFactory()
{
    vyxFileCachingUtils::getTempPathAndCreateIfNotExists();
}

vyxCachedFileFactory::~vyxCachedFileFactory()
{
    vyxFileCachingUtils::deleteTempFolder();
}

vyx::refptr<vyxFile> vyxCachedFileFactory::createCachedFile(
    vyx::refptr<vyxFile> source, std::shared_ptr<vyxFileFactory> factory, bool prefetchOnly)
{
    if (!source || !source->open(std::ios_base::in | std::ios_base::binary)) {
        return nullptr;
    }
    const int64_t length = source->length();
    source->close();
    const auto folder = vyxFileCachingUtils::getTempPathAndCreateIfNotExists();
    // An unknown amount of room counts as none: the plain file still plays.
    const int64_t available = vyxFileCachingUtils::availableSpace(folder);
    if (available < 0 || available < length) {
        qInfo() << "Couldn't cache file" << logFileName(source->fileName());
        return nullptr;
    }
    return vyx::make<vyxCachedFile>(source, std::move(factory), prefetchOnly);
}

vyxCachedFile::vyxCachedFile(vyx::refptr<vyxFile> source, std::shared_ptr<vyxFileFactory> factory, bool prefetchOnly)
{
    qCInfo(log_vyx_file_caching) << "Cached file created:" << logFileName(source->fileName());
    m_thread = vyx::make<vyxFileCachingThread>(source, std::move(factory), prefetchOnly);
    m_thread->addListener(vyx::weakptr<vyxFileCachingThreadListener>(this));
    m_originalFile = source->clone();
    m_activeFile = m_originalFile;
}

vyxCachedFile::vyxCachedFile(vyx::refptr<vyxFileCachingThread> thread)
    : m_thread(std::move(thread))
{
    std::unique_lock<std::shared_mutex> guard(m_thread->lock());
    m_cacheStatus = m_thread->status();
    m_thread->addListener(vyx::weakptr<vyxFileCachingThreadListener>(this));
    m_originalFile = m_thread->sourceFile()->clone();
    if (m_cacheStatus == CACHE_DONE && m_thread->cachedFile()) {
        m_cachedFile = m_thread->cachedFile()->clone();
        m_activeFile = m_cachedFile;
    } else {
        m_activeFile = m_originalFile;
    }
}

vyxCachedFile::~vyxCachedFile()
{
    close();
    m_thread->removeListener(this);
    m_thread.reset();
    m_activeFile.reset();
    m_originalFile.reset();
    m_cachedFile.reset();
}

const char* vyxCachedFile::fileName()
{
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    return m_originalFile->fileName();
}

bool vyxCachedFile::open(std::ios_base::openmode mode)
{
    if (mode & std::ios_base::out) {
        throw std::runtime_error("Writing is currently not supported for cached files");
    }
    bool result = false;
    {
        std::unique_lock<std::shared_mutex> guard(m_thread->lock());
        result = m_activeFile->open(mode);
        m_openMode = mode;
        if (!m_countedOpen) {
            m_thread->notifyAboutFileOpen();
            m_countedOpen = true;
        }
    }
    m_thread->notify();
    return result;
}

void vyxCachedFile::close()
{
    {
        std::unique_lock<std::shared_mutex> guard(m_thread->lock());
        if (m_cachedFile) {
            m_cachedFile->close();
            // The copy goes away with the last close; a later open starts again on the source.
            m_activeFile = m_originalFile;
            m_cachedFile.reset();
        }
        m_originalFile->close();
        if (m_countedOpen) {
            m_thread->notifyAboutFileClose();
            m_countedOpen = false;
        }
    }
    m_thread->notify();
}

vyx::refptr<vyxFile> vyxCachedFile::clone()
{
    return vyx::make<vyxCachedFile>(m_thread);
}

int64_t vyxCachedFile::read(void* buffer, int64_t size)
{
    // The read holds the shared side, so the switch to the copy (exclusive side) happens between
    // reads and the copy starts exactly where the source stopped.
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    if (!m_countedOpen) {
        return -1;
    }
    vyx::refptr<vyxFile> active = m_activeFile;
    return active->read(buffer, size);
}

int64_t vyxCachedFile::write(const void*, int64_t)
{
    throw std::runtime_error("writing is currently not supported with cached files.");
}

bool vyxCachedFile::seek(int64_t offset)
{
    std::unique_lock<std::shared_mutex> guard(m_thread->lock());
    return m_activeFile->seek(offset);
}

int vyxCachedFile::sync()
{
    vyx::refptr<vyxFile> cached = cachedFile();
    vyx::refptr<vyxFile> active = activeFile();
    if (cached) {
        cached->sync();
    }
    return active->sync();
}

vyx::refptr<vyxFile> vyxCachedFile::activeFile() const
{
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    return m_activeFile;
}

vyx::refptr<vyxFile> vyxCachedFile::cachedFile() const
{
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    return m_cachedFile;
}

int vyxCachedFile::flush()
{
    return 0;
}

int64_t vyxCachedFile::position()
{
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    return m_activeFile->position();
}

int64_t vyxCachedFile::length()
{
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    return m_originalFile->length();
}

bool vyxCachedFile::canRead()
{
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    return m_activeFile->canRead();
}

bool vyxCachedFile::canWrite()
{
    std::shared_lock<std::shared_mutex> guard(m_thread->lock());
    return m_activeFile->canWrite();
}

bool vyxCachedFile::truncate(int64_t size)
{
    std::unique_lock<std::shared_mutex> guard(m_thread->lock());
    if (m_cachedFile) {
        m_cachedFile->truncate(size);
    }
    return m_activeFile->truncate(size);
}

int vyxCachedFile::remove()
{
    std::unique_lock<std::shared_mutex> guard(m_thread->lock());
    if (m_cachedFile) {
        m_cachedFile->remove();
    }
    return m_activeFile->remove();
}

vyxFileLock::LockResult vyxCachedFile::lock(vyxFileLock::Level level)
{
    return m_originalFile->lock(level);
}

vyxFileLock::Level vyxCachedFile::getLockLevel()
{
    return m_originalFile->getLockLevel();
}

int vyxCachedFile::sectorSize()
{
    return m_originalFile->sectorSize();
}

void vyxCachedFile::disableCaching()
{
    m_thread->disableCaching();
}

void vyxCachedFile::notifyAboutCache(vyxFileCachingStatus status)
{
    if (status == CACHE_DONE && m_openMode != std::ios_base::openmode {} && m_thread->cachedFile()
        && m_activeFile == m_originalFile) {
        m_cachedFile = m_thread->cachedFile()->clone();
        if (m_cachedFile->open(m_openMode) && m_cachedFile->seek(m_originalFile->position())) {
            qCDebug(log_vyx_file_caching) << "Switching to cached version of" << logFileName(m_activeFile->fileName())
                                          << ", at:" << logFileName(m_cachedFile->fileName());
            m_activeFile = m_cachedFile;
        } else {
            qCWarning(log_vyx_file_caching) << "Failed to open cachend file: " << logFileName(m_activeFile->fileName());
            m_cachedFile->close();
        }
    }
    m_cacheStatus = status;
}
