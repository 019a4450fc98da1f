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
    {
        std::lock_guard<std::mutex> guard(m_thread->lock());
        m_thread->addListener(vyx::weakptr<vyxFileCachingThreadListener>(this));
    }
    m_originalFile = source->clone();
    m_activeFile = m_originalFile;
}

vyxCachedFile::vyxCachedFile(vyx::refptr<vyxFileCachingThread> thread)
    : m_thread(std::move(thread))
{
    m_originalFile = m_thread->sourceFile()->clone();
    vyx::refptr<vyxFile> copy;
    {
        std::lock_guard<std::mutex> guard(m_thread->lock());
        m_cacheStatus = m_thread->status();
        m_thread->addListener(vyx::weakptr<vyxFileCachingThreadListener>(this));
    }
    if (m_cacheStatus == CACHE_DONE) {
        copy = m_thread->cachedFile();
    }
    if (copy) {
        m_cachedFile = copy->clone();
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
    return m_originalFile->fileName();
}

bool vyxCachedFile::open(std::ios_base::openmode mode)
{
    if (mode & std::ios_base::out) {
        throw std::runtime_error("Writing is currently not supported for cached files");
    }
    std::lock_guard<std::mutex> io(m_ioMutex);
    const bool result = activeFile()->open(mode);
    bool count = false;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_openMode = mode;
        count = !m_countedOpen;
        m_countedOpen = true;
    }
    if (count) {
        std::lock_guard<std::mutex> guard(m_thread->lock());
        m_thread->notifyAboutFileOpen();
    }
    m_thread->notify();
    return result;
}

void vyxCachedFile::close()
{
    std::lock_guard<std::mutex> io(m_ioMutex);
    vyx::refptr<vyxFile> cached;
    bool uncount = false;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        // The copy goes away with the last close; a later open starts again on the source.
        cached = m_cachedFile;
        m_cachedFile.reset();
        m_activeFile = m_originalFile;
        uncount = m_countedOpen;
        m_countedOpen = false;
        m_switchTried = false;
    }
    if (cached) {
        cached->close();
    }
    m_originalFile->close();
    if (uncount) {
        std::lock_guard<std::mutex> guard(m_thread->lock());
        m_thread->notifyAboutFileClose();
    }
    m_thread->notify();
}

vyx::refptr<vyxFile> vyxCachedFile::clone()
{
    return vyx::make<vyxCachedFile>(m_thread);
}

bool vyxCachedFile::countedOpen() const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_countedOpen;
}

void vyxCachedFile::switchToCopyIfReady()
{
    if (m_cacheStatus.load() != CACHE_DONE) {
        return;
    }
    std::ios_base::openmode mode {};
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (!m_countedOpen || m_switchTried || m_activeFile != m_originalFile
            || m_openMode == std::ios_base::openmode {}) {
            return;
        }
        m_switchTried = true;
        mode = m_openMode;
    }
    const vyx::refptr<vyxFile> temp = m_thread->cachedFile();
    if (!temp) {
        return; // deleted meanwhile: the source goes on serving
    }
    vyx::refptr<vyxFile> copy = temp->clone();
    // The caller holds m_ioMutex, so the source stands exactly where the last read left it.
    if (copy->open(mode) && copy->seek(m_originalFile->position())) {
        qCDebug(log_vyx_file_caching) << "Switching to cached version of" << logFileName(m_originalFile->fileName())
                                      << ", at:" << logFileName(copy->fileName());
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_cachedFile = copy;
        m_activeFile = copy;
    } else {
        qCWarning(log_vyx_file_caching) << "Failed to open cachend file: " << logFileName(m_originalFile->fileName());
        copy->close();
    }
}

int64_t vyxCachedFile::read(void* buffer, int64_t size)
{
    std::lock_guard<std::mutex> io(m_ioMutex);
    if (!countedOpen()) {
        return -1;
    }
    switchToCopyIfReady();
    return activeFile()->read(buffer, size);
}

int64_t vyxCachedFile::write(const void*, int64_t)
{
    throw std::runtime_error("writing is currently not supported with cached files.");
}

bool vyxCachedFile::seek(int64_t offset)
{
    std::lock_guard<std::mutex> io(m_ioMutex);
    switchToCopyIfReady();
    return activeFile()->seek(offset);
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
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_activeFile;
}

vyx::refptr<vyxFile> vyxCachedFile::cachedFile() const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_cachedFile;
}

int vyxCachedFile::flush()
{
    return 0;
}

int64_t vyxCachedFile::position()
{
    return activeFile()->position();
}

int64_t vyxCachedFile::length()
{
    return m_originalFile->length();
}

bool vyxCachedFile::eof()
{
    // The copy holds the source's bytes, so the active file's own (cheap) end test answers.
    return activeFile()->eof();
}

bool vyxCachedFile::canRead()
{
    return activeFile()->canRead();
}

bool vyxCachedFile::canWrite()
{
    return activeFile()->canWrite();
}

bool vyxCachedFile::truncate(int64_t size)
{
    vyx::refptr<vyxFile> cached = cachedFile();
    if (cached) {
        cached->truncate(size);
    }
    return activeFile()->truncate(size);
}

int vyxCachedFile::remove()
{
    vyx::refptr<vyxFile> cached = cachedFile();
    if (cached) {
        cached->remove();
    }
    return activeFile()->remove();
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
    m_cacheStatus = status;
}
