#pragma once

#include <atomic>
#include <memory>
#include <mutex>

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
// internal storage, then continues at the same position on the copy. The move to the copy is
// made by the next read or seek on the user's thread, so it falls exactly between two reads and
// the caching thread never waits for a file to open. One object serialises its own reads and
// seeks; no lock shared with the caching thread is held while a file is read, opened or closed.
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
    bool eof() override;
    bool canRead() override;
    bool canWrite() override;
    bool truncate(int64_t size) override;
    int remove() override;
    // Through the source's own lock entry, so that a tag writer and the decks reading through
    // cached files still exclude each other.
    vyxFileLock::LockResult lock(vyxFileLock::Level level) override;
    vyxFileLock::Level getLockLevel() override;
    int sectorSize() override;

    // Caching thread, with the thread's lock held: records the status only.
    void notifyAboutCache(vyxFileCachingStatus status) override;

    // Any thread.
    vyxFileCachingStatus cacheStatus() const { return m_cacheStatus.load(); }
    vyx::refptr<vyxFile> activeFile() const;
    vyx::refptr<vyxFile> originalFile() const { return m_originalFile; }
    vyx::refptr<vyxFile> cachedFile() const;
    vyx::refptr<vyxFileCachingThread> cachingThread() const { return m_thread; }
    void disableCaching();

private:
    // Moves to the copy when it is complete and this object is open on its source.
    void switchToCopyIfReady();
    bool countedOpen() const;

    // Serialises this object's open, close, read and seek, and the move to the copy: they share
    // one position. Taken before m_stateMutex or the thread's lock, never after.
    std::mutex m_ioMutex;
    // Guards the fields below for short looks and swaps only.
    mutable std::mutex m_stateMutex;
    vyx::refptr<vyxFile> m_activeFile;
    vyx::refptr<vyxFile> m_originalFile;
    vyx::refptr<vyxFile> m_cachedFile;
    std::ios_base::openmode m_openMode {};
    vyx::refptr<vyxFileCachingThread> m_thread;
    std::atomic<vyxFileCachingStatus> m_cacheStatus { CACHE_NOT_STARTED };
    bool m_countedOpen = false;
    // Set once a move to the copy was tried while open; cleared by close.
    bool m_switchTried = false;
};
