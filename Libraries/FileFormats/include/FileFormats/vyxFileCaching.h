#pragma once

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FileFormats/vyxFile.h"
#include "vyx/Thread.h"
#include "vyx/refcounted.h"

class vyxFileFactory;

enum vyxFileCachingStatus : int
{
    CACHE_NOT_STARTED = 0,
    CACHE_WAITING = 1,
    CACHE_RUNNING = 2,
    CACHE_DONE = 3,
    CACHE_FAILED = 4,
    CACHE_REMOVED = 5,
};

// Told by the caching thread about every status change, on the caching thread, with the thread's
// lock held: a listener only records the status and never touches a file there.
class vyxFileCachingThreadListener : public virtual vyx::Irefcounted
{
public:
    virtual void notifyAboutCache(vyxFileCachingStatus status) = 0;
};

// The temporary folder of the file cache, "BelcoraTempFiles" on the internal partition.
namespace vyxFileCachingUtils {
boost::filesystem::path getTempFolder();
boost::filesystem::path getTempPathAndCreateIfNotExists();
boost::filesystem::path getTempFilename(const boost::filesystem::path& source);
void deleteTempFolder();
// Bytes available to an unprivileged user in the folder; -1 when it cannot be determined.
// Replaceable so that tests can simulate a full medium; an empty function restores the default.
int64_t availableSpace(const boost::filesystem::path& folder);
void setAvailableSpaceQuery(std::function<int64_t(const boost::filesystem::path&)> query);
} // namespace vyxFileCachingUtils

// Copies one source file into the temporary folder while at least one cached file of it is open,
// and deletes the copy when the last one closes. Prefetch-only: reads the source once, no copy.
class vyxFileCachingThread : public vyx::Thread, public vyx::refcounted
{
public:
    vyxFileCachingThread(vyx::refptr<vyxFile> source, std::shared_ptr<vyxFileFactory> factory, bool prefetchOnly);
    ~vyxFileCachingThread() override;

    // Called while the listener is being built; takes no lock.
    void addListener(vyx::weakptr<vyxFileCachingThreadListener> listener);
    // Null: forgets every listener that no longer exists.
    void removeListener(vyxFileCachingThreadListener* listener);
    // Callers hold the exclusive lock.
    void notifyListeners();

    vyxFileCachingStatus status() const { return m_status.load(); }
    void setStatus(vyxFileCachingStatus status);
    vyx::refptr<vyxFile> sourceFile() const { return m_source; }
    // The temporary file while a copy exists (null before the first copy and once it is deleted).
    // Takes the lock: never call it with the lock held.
    vyx::refptr<vyxFile> cachedFile();

    // Open/close bookkeeping; callers hold the lock.
    void notifyAboutFileOpen();
    void notifyAboutFileClose();
    void disableCaching() { m_cachingEnabled = false; }

    // Steps of the thread body; caching thread only.
    void cacheFile();
    bool cloneToTempFile();
    void deleteTempFileFromDisk();

    // Guards the status, the temporary file, the listeners and the open count. Held only for
    // that bookkeeping, never across a read, write, open, close or unlink: decoders and the
    // caching thread both take it, and neither may wait on the other's drive. (A reader-writer
    // lock would also let a stream of readers starve the caching thread.)
    std::mutex& lock() { return m_lock; }
    int openCount() const { return m_openCount; }

    // Replaceable pause of the copy throttle, for tests; empty restores the real sleep.
    static void setThrottleSleep(std::function<void(int milliseconds)> sleep);
    // How long the copy pauses after a read that took `readMs`.
    static int throttleDelay(int64_t readMs);

protected:
    void run() override;

private:
    std::mutex m_lock;
    vyx::refptr<vyxFile> m_source;
    vyx::refptr<vyxFile> m_tempFile;
    std::shared_ptr<vyxFileFactory> m_factory;
    std::atomic<vyxFileCachingStatus> m_status { CACHE_NOT_STARTED };
    struct Listener
    {
        vyx::weakptr<vyxFileCachingThreadListener> weak;
        vyxFileCachingThreadListener* object;
    };
    // Listeners are called through their plain pointers: each removes itself under the lock
    // before it is freed, so an entry seen under the lock is alive, and the caching thread
    // never holds a reference that could make it destroy a cached file (and so itself).
    std::vector<Listener> m_listeners;
    int m_openCount = 0;
    std::atomic<bool> m_cacheRequested { false };
    std::atomic<bool> m_deleteRequested { false };
    std::atomic<bool> m_cachingEnabled { true };
    bool m_prefetchOnly;
};
