#include "FileFormats/vyxFileCaching.h"

#include <QDebug>
#include <QThread>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "FileFormats/FileFormatsLogging.h"
#include "FileFormats/vyxFileFactory.h"
#include "Platform/UnitPaths.h"

namespace fs = boost::filesystem;

namespace {

std::mutex s_hooksMutex;
std::function<int64_t(const fs::path&)> s_spaceQuery;
std::function<void(int)> s_throttleSleep;

QString pathText(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

namespace vyxFileCachingUtils {

fs::path getTempFolder()
{
    const QString internal = platform::unitPath(QString::fromUtf8(platform::kInternalPartition));
    return fs::path(internal.toStdString()) / "BelcoraTempFiles";
}

fs::path getTempPathAndCreateIfNotExists()
{
    const fs::path folder = getTempFolder();
    boost::system::error_code error;
    if (!fs::exists(folder, error)) {
        qCInfo(log_vyx_file_caching) << "Creating temp folder for temp files:" << pathText(folder.filename());
        // Only this one folder: a missing internal partition must not be invented here.
        if (!fs::create_directory(folder, error) || error) {
            qCCritical(log_vyx_file_caching) << "Failed to create temp files folder:" << pathText(folder.filename());
        }
    }
    return folder;
}

fs::path getTempFilename(const fs::path& source)
{
    const fs::path folder = getTempPathAndCreateIfNotExists();
    const fs::path unique = fs::unique_path("%%%%-%%%%-%%%%-%%%%");
    return folder / (unique.string() + "_" + source.filename().string());
}

void deleteTempFolder()
{
    const fs::path folder = getTempFolder();
    try {
        boost::system::error_code error;
        fs::remove_all(folder, error);
        if (error) {
            qCCritical(log_vyx_file_caching).nospace() << "Failed to delete tempFolder:" << pathText(folder.filename())
                                                       << " because of: " << QString::fromStdString(error.message());
        }
    } catch (const fs::filesystem_error& e) {
        // Its what() names the full paths; the log gets the folder's name and the reason only.
        qCWarning(log_vyx_file_caching) << "Failed to delete tempFolder:" << pathText(folder.filename())
                                        << QString::fromStdString(e.code().message());
    } catch (const std::exception& e) {
        qCWarning(log_vyx_file_caching) << "Failed to delete tempFolder:" << e.what();
    }
}

int64_t availableSpace(const fs::path& folder)
{
    std::function<int64_t(const fs::path&)> query;
    {
        std::lock_guard<std::mutex> guard(s_hooksMutex);
        query = s_spaceQuery;
    }
    if (query) {
        return query(folder);
    }
    boost::system::error_code error;
    const fs::space_info info = fs::space(folder, error);
    if (error) {
        return -1;
    }
    return static_cast<int64_t>(info.available);
}

void setAvailableSpaceQuery(std::function<int64_t(const fs::path&)> query)
{
    std::lock_guard<std::mutex> guard(s_hooksMutex);
    s_spaceQuery = std::move(query);
}

} // namespace vyxFileCachingUtils

void vyxFileCachingThread::setThrottleSleep(std::function<void(int)> sleep)
{
    std::lock_guard<std::mutex> guard(s_hooksMutex);
    s_throttleSleep = std::move(sleep);
}

int vyxFileCachingThread::throttleDelay(int64_t readMs)
{
    if (readMs <= 25) {
        return 0;
    }
    return static_cast<int>(std::min<int64_t>(readMs * 10, 1000));
}

// Priority 5 keeps the copy below every real-time thread of the decks.
vyxFileCachingThread::vyxFileCachingThread(
    vyx::refptr<vyxFile> source, std::shared_ptr<vyxFileFactory> factory, bool prefetchOnly)
    : vyx::Thread(5, -1)
    , m_source(std::move(source))
    , m_factory(std::move(factory))
    , m_prefetchOnly(prefetchOnly)
{
    startThread(-2);
    setStatus(CACHE_WAITING);
}

vyxFileCachingThread::~vyxFileCachingThread()
{
    askThreadToStop();
    notify();
    for (int i = 0; i < 60000 && (m_cacheRequested.load() || m_deleteRequested.load()); ++i) {
        vyx::Thread::sleep(1);
    }
    stopThread();
    m_listeners.clear();
    m_factory.reset();
    m_source.reset();
    m_tempFile.reset();
}

void vyxFileCachingThread::addListener(vyx::weakptr<vyxFileCachingThreadListener> listener)
{
    // The object is taken from its life sign without counting a reference: the listener is
    // usually still being constructed.
    vyx::refcounted* counted = listener.lifeSignHandle() ? listener.lifeSignHandle()->object.load() : nullptr;
    auto* object = dynamic_cast<vyxFileCachingThreadListener*>(static_cast<vyx::Irefcounted*>(counted));
    if (object) {
        m_listeners.push_back({ std::move(listener), object });
    }
}

void vyxFileCachingThread::removeListener(vyxFileCachingThreadListener* listener)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (listener) {
        m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                              [listener](const Listener& l) { return l.object == listener; }),
            m_listeners.end());
    } else {
        m_listeners.erase(
            std::remove_if(m_listeners.begin(), m_listeners.end(), [](const Listener& l) { return !l.weak.lock(); }),
            m_listeners.end());
    }
}

vyx::refptr<vyxFile> vyxFileCachingThread::cachedFile()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tempFile;
}

void vyxFileCachingThread::notifyListeners()
{
    const vyxFileCachingStatus current = m_status.load();
    for (const Listener& listener : m_listeners) {
        listener.object->notifyAboutCache(current);
    }
}

void vyxFileCachingThread::setStatus(vyxFileCachingStatus status)
{
    m_status = status;
    notifyListeners();
}

void vyxFileCachingThread::notifyAboutFileOpen()
{
    ++m_openCount;
    const vyxFileCachingStatus s = m_status.load();
    if (s == CACHE_WAITING || s == CACHE_RUNNING || s == CACHE_REMOVED) {
        m_cacheRequested = true;
    }
    notify();
}

void vyxFileCachingThread::notifyAboutFileClose()
{
    if (m_openCount > 1) {
        --m_openCount;
        notify();
        return;
    }
    if (m_openCount == 1) {
        m_openCount = 0;
    }
    m_deleteRequested = true;
    notify();
}

void vyxFileCachingThread::run()
{
    QThread::currentThread()->setObjectName(
        QStringLiteral("File cache thread (%1)").arg(logFileName(m_source->fileName())));
    for (;;) {
        if (threadShouldStop()) {
            // A copy left behind by the last close is removed before the thread ends, and the
            // destructor then does not wait out its minute for requests nobody would serve.
            if (m_deleteRequested.load()) {
                deleteTempFileFromDisk();
            }
            m_cacheRequested = false;
            m_deleteRequested = false;
            return;
        }
        wait(300);
        if (m_cacheRequested.load() && !m_deleteRequested.load()) {
            cacheFile();
            m_cacheRequested = false;
        }
        if (m_deleteRequested.load()) {
            deleteTempFileFromDisk();
            m_deleteRequested = false;
        }
    }
}

void vyxFileCachingThread::cacheFile()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        setStatus(CACHE_RUNNING);
    }
    if (m_cachingEnabled.load()) {
        if (!cloneToTempFile()) {
            std::lock_guard<std::mutex> guard(m_lock);
            setStatus(CACHE_FAILED);
        }
    } else {
        std::lock_guard<std::mutex> guard(m_lock);
        setStatus(CACHE_FAILED);
    }
}

bool vyxFileCachingThread::cloneToTempFile()
{
    const QString sourceName = logFileName(m_source->fileName());
    if (!m_prefetchOnly) {
        const fs::path tempPath = vyxFileCachingUtils::getTempFilename(fs::path(m_source->fileName()));
        vyx::refptr<vyxFile> temp = m_factory->createFile(tempPath.string().c_str(), false);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_tempFile = temp;
        }
        qCInfo(log_vyx_file_caching) << "Starting caching of file:" << sourceName
                                     << ", at:" << logFileName(temp->fileName());
    }
    bool opened = m_source->open(std::ios_base::in | std::ios_base::binary);
    if (opened && !m_prefetchOnly) {
        opened = m_tempFile->open(std::ios_base::out | std::ios_base::binary);
    }
    if (!opened) {
        std::lock_guard<std::mutex> guard(m_lock);
        setStatus(CACHE_WAITING);
        return false;
    }

    bool complete = false;
    char buffer[4096];
    for (;;) {
        if (m_source->eof()) {
            // The copy's last bytes may still sit in the file's write buffer: a cached file that
            // switches at once must find them on disk.
            if (!m_prefetchOnly && m_tempFile->flush() != 0) {
                m_deleteRequested = true;
                std::lock_guard<std::mutex> guard(m_lock);
                setStatus(CACHE_WAITING);
                break;
            }
            qCInfo(log_vyx_file_caching) << "File cached:" << sourceName;
            std::lock_guard<std::mutex> guard(m_lock);
            setStatus(m_prefetchOnly ? CACHE_WAITING : CACHE_DONE);
            complete = true;
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        const int64_t got = m_source->read(buffer, sizeof buffer);
        const int64_t tookMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        // Leave the medium to the decoders that read the same drive.
        if (const int pause = throttleDelay(tookMs)) {
            std::function<void(int)> sleep;
            {
                std::lock_guard<std::mutex> guard(s_hooksMutex);
                sleep = s_throttleSleep;
            }
            if (sleep) {
                sleep(pause);
            } else {
                vyx::Thread::sleep(pause);
            }
        }
        if (threadShouldStop() || got < 0 || (!m_prefetchOnly && got > 0 && m_tempFile->write(buffer, got) != got)) {
            m_deleteRequested = true;
        }
        if (got == 0 && !m_source->eof()) {
            // The source shrank or stopped answering: never spin on it.
            m_deleteRequested = true;
        }
        if (m_deleteRequested.load()) {
            std::lock_guard<std::mutex> guard(m_lock);
            setStatus(CACHE_WAITING);
            break;
        }
    }
    if (!threadShouldStop()) {
        m_source->close();
        if (m_tempFile) {
            m_tempFile->close();
        }
    }
    return complete;
}

void vyxFileCachingThread::deleteTempFileFromDisk()
{
    // The copy leaves the shared state first, so that no cached file opens it from now on; the
    // close and the unlink then run without the lock. A cached file that already reads the copy
    // keeps its own open handle.
    vyx::refptr<vyxFile> temp;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        temp = m_tempFile;
        m_tempFile.reset();
    }
    if (temp) {
        temp->close();
        if (temp->remove() != 0) {
            qCCritical(log_vyx_file_caching).nospace()
                << "Failed removing cached file! (original File:" << logFileName(m_source->fileName()) << ")";
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    setStatus(CACHE_REMOVED);
}
