#pragma once

#include <atomic>
#include <memory>

#include "FileFormats/vyxFileCaching.h"

// Makes cached files and owns the temporary folder's lifetime.
class vyxCachedFileFactory : public vyx::refcounted
{
public:
    vyxCachedFileFactory();
    ~vyxCachedFileFactory() override;

    // Null when the source does not open or the temporary folder has no room for it.
    vyx::refptr<vyxFile> createCachedFile(
        vyx::refptr<vyxFile> source, std::shared_ptr<vyxFileFactory> factory, bool prefetchOnly);
};

// A read-only file that reads its source until the caching thread reports a complete copy in
// internal storage, then continues at the same position on the copy.
class vyxCachedFile : public vyxFile, public vyxFileCachingThreadListener
{
public:
    vyxCachedFile(vyx::refptr<vyxFile> source, std::shared_ptr<vyxFileFactory> factory, bool prefetchOnly);
    explicit vyxCachedFile(vyx::refptr<vyxFileCachingThread> thread);
    ~vyxCachedFile() override;

    const char* fileName() override;
    bool open(std::ios_base::openmode mode) override;
    void close() override;
    vyx::refptr<vyxFile> clone() override;
    int64_t read(void* buffer, int64_t size) override;
    int64_t write(const void* buffer, int64_t size) override;
    bool seek(int64_t offset) override;
    int sync() override;
    int flush() override;
    int64_t position() override;
    int64_t length() override;
    bool canRead() override;
    bool canWrite() override;
    bool truncate(int64_t size) override;
    int remove() override;
    // Through the source's own lock entry, so that a tag writer and the decks reading through
    // cached files still exclude each other.
    vyxFileLock::LockResult lock(vyxFileLock::Level level) override;
    vyxFileLock::Level getLockLevel() override;
    int sectorSize() override;

    void notifyAboutCache(vyxFileCachingStatus status) override;

    // Any thread: the caching thread changes these while user threads look.
    vyxFileCachingStatus cacheStatus() const { return m_cacheStatus.load(); }
    vyx::refptr<vyxFile> activeFile() const;
    vyx::refptr<vyxFile> originalFile() const { return m_originalFile; }
    vyx::refptr<vyxFile> cachedFile() const;
    vyx::refptr<vyxFileCachingThread> cachingThread() const { return m_thread; }
    void disableCaching();

private:
    vyx::refptr<vyxFile> m_activeFile;
    vyx::refptr<vyxFile> m_originalFile;
    vyx::refptr<vyxFile> m_cachedFile;
    std::ios_base::openmode m_openMode {};
    vyx::refptr<vyxFileCachingThread> m_thread;
    std::atomic<vyxFileCachingStatus> m_cacheStatus { CACHE_NOT_STARTED };
    bool m_countedOpen = false;
};
