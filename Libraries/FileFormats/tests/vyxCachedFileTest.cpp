#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <regex>
#include <thread>

#include "FileFormats/MetaDataWriter.h"
#include "FileFormats/vyxCachedFile.h"
#include "FileFormats/vyxFileFactory.h"
#include "FileFormats/vyxFileFormats.h"
#include "Platform/UnitPaths.h"
#include "TestMedia.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempUnitDir.h"
#include "WaitFor.h"

namespace {

using testmedia::waitFor;

class vyxCachedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setSimulationRoot(unit.root());
        QDir().mkpath(unit.unitPath(platform::kInternalPartition));
        source = testmedia::copyTo("ramp_44k_stereo.wav", unit.filePath(""));
        factory = std::make_shared<vyxFileFactory>(true);
    }
    void TearDown() override
    {
        factory.reset();
        vyxFileCachingUtils::setAvailableSpaceQuery(nullptr);
        vyxFileCachingThread::setThrottleSleep(nullptr);
        platform::setSimulationRoot(QString());
    }
    vyx::refptr<vyxCachedFile> cachedFile()
    {
        vyx::refptr<vyxFile> file = factory->createFile(source.toUtf8().constData(), true);
        return vyx::dynamic_pointer_cast<vyxCachedFile>(file);
    }
    QString tempFolder() const { return unit.unitPath("/media/qx77-internal/BelcoraTempFiles"); }

    testsupport::TempUnitDir unit;
    QString source;
    std::shared_ptr<vyxFileFactory> factory;
};

TEST_F(vyxCachedFileTest, ReadsSwitchToTheCopyWithoutLosingABite)
{
    EXPECT_TRUE(QDir(tempFolder()).exists());
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.file.caching.info=true"));
    testsupport::LogCapture log;
    vyx::refptr<vyxCachedFile> file = cachedFile();
    ASSERT_TRUE(file);
    EXPECT_TRUE(log.contains("Cached file created: \"ramp_44k_stereo.wav\""));
    EXPECT_STREQ(file->fileName(), source.toUtf8().constData());
    char byte;
    EXPECT_EQ(file->read(&byte, 1), -1); // not open yet
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    QByteArray read;
    char buffer[1000];
    for (;;) {
        const int64_t got = file->read(buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        read.append(buffer, int(got));
        if (read.size() == 3000) {
            ASSERT_TRUE(waitFor([&] { return file->cacheStatus() == CACHE_DONE; }));
            // The move happens on this thread, at the next read.
            EXPECT_EQ(file->activeFile(), file->originalFile());
        } else if (read.size() == 4000) {
            EXPECT_EQ(file->activeFile(), file->cachedFile());
            EXPECT_EQ(file->position(), 4000);
        }
    }
    EXPECT_EQ(read, testmedia::bytes("ramp_44k_stereo.wav"));
    EXPECT_EQ(file->length(), read.size());
    EXPECT_STREQ(file->fileName(), source.toUtf8().constData());
    EXPECT_EQ(QDir(tempFolder()).entryList(QDir::Files).size(), 1);
    const QString copyName = QDir(tempFolder()).entryList(QDir::Files).front();
    EXPECT_TRUE(std::regex_match(
        copyName.toStdString(), std::regex("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}_ramp_44k_stereo\\.wav")));

    // A clone made now starts on the copy.
    vyx::refptr<vyxFile> clone = file->clone();
    EXPECT_EQ(vyx::dynamic_pointer_cast<vyxCachedFile>(clone)->activeFile(),
        vyx::dynamic_pointer_cast<vyxCachedFile>(clone)->cachedFile());
    clone.reset();

    file->close();
    EXPECT_EQ(file->read(buffer, 1), -1);
    ASSERT_TRUE(waitFor([&] { return file->cacheStatus() == CACHE_REMOVED; }));
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::Files).isEmpty());
    // Log lines name files, never the folders they live in.
    EXPECT_TRUE(log.contains("Starting caching of file:"));
    EXPECT_TRUE(log.contains("File cached:"));
    EXPECT_FALSE(log.contains(unit.root()));
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(vyxCachedFileTest, RefusesWriting)
{
    vyx::refptr<vyxCachedFile> file = cachedFile();
    ASSERT_TRUE(file);
    try {
        file->open(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Writing is currently not supported for cached files");
    }
    try {
        file->write("x", 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "writing is currently not supported with cached files.");
    }
    EXPECT_EQ(file->flush(), 0);
    EXPECT_EQ(file->sectorSize(), 512);
}

TEST_F(vyxCachedFileTest, UnopenedFileNeverSwitches)
{
    vyx::refptr<vyxCachedFile> opened = cachedFile();
    vyx::refptr<vyxCachedFile> idle = vyx::dynamic_pointer_cast<vyxCachedFile>(opened->clone());
    ASSERT_TRUE(opened->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return idle->cacheStatus() == CACHE_DONE; }));
    EXPECT_EQ(idle->activeFile(), idle->originalFile());
    EXPECT_FALSE(idle->cachedFile());
}

TEST_F(vyxCachedFileTest, LocksGoToTheSourcesEntries)
{
    vyx::refptr<vyxCachedFile> deck = cachedFile();
    ASSERT_TRUE(deck);
    {
        vyxFileLocker locker(vyx::refptr<vyxFile>(deck), vyxFileLock::SHARED);
        EXPECT_EQ(deck->getLockLevel(), vyxFileLock::SHARED);
        vyx::refptr<vyxFile> writer = factory->createFile(source.toUtf8().constData(), false);
        EXPECT_EQ(writer->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::BUSY);
    }
    EXPECT_EQ(deck->getLockLevel(), vyxFileLock::NONE);

    // A deck decoding through the cache keeps the tag writer away.
    vyxFileFormats formats(factory);
    auto reader = formats.createReaderFor(source);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(MetaDataWriter::updateMetadata(factory, source, MetaData::Title, "x"));
    reader.reset();
}

TEST_F(vyxCachedFileTest, DecodingThroughTheCacheGivesTheSameSamples)
{
    vyxFileFormats cached(factory);
    vyxFileFormats plain;
    auto a = cached.createReaderFor(source);
    auto b = plain.createReaderFor(source);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(testmedia::readAll(*a, 333), testmedia::readAll(*b, 4096));
}

TEST_F(vyxCachedFileTest, NotCachedWithoutRoom)
{
    const int64_t length = testmedia::bytes("ramp_44k_stereo.wav").size();
    testsupport::LogCapture log;
    vyxFileCachingUtils::setAvailableSpaceQuery([length](const boost::filesystem::path&) { return length - 1; });
    vyx::refptr<vyxFile> tight = factory->createFile(source.toUtf8().constData(), true);
    EXPECT_FALSE(vyx::dynamic_pointer_cast<vyxCachedFile>(tight));
    EXPECT_TRUE(log.contains("Couldn't cache file \"ramp_44k_stereo.wav\""));
    vyxFileCachingUtils::setAvailableSpaceQuery([length](const boost::filesystem::path&) { return length; });
    EXPECT_TRUE(vyx::dynamic_pointer_cast<vyxCachedFile>(factory->createFile(source.toUtf8().constData(), true)));
    vyxFileCachingUtils::setAvailableSpaceQuery([](const boost::filesystem::path&) { return int64_t(-1); });
    EXPECT_FALSE(vyx::dynamic_pointer_cast<vyxCachedFile>(factory->createFile(source.toUtf8().constData(), true)));
}

TEST_F(vyxCachedFileTest, DisabledCachingFailsWithoutACopy)
{
    vyx::refptr<vyxCachedFile> file = cachedFile();
    file->disableCaching();
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return file->cacheStatus() == CACHE_FAILED; }));
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::Files).isEmpty());
    char buffer[64];
    EXPECT_EQ(file->read(buffer, 64), 64);
}

TEST_F(vyxCachedFileTest, FactoryRemovesTheTemporaryFolder)
{
    EXPECT_TRUE(QDir(tempFolder()).exists());
    factory.reset();
    EXPECT_FALSE(QDir(tempFolder()).exists());
}

// A source on a drive of the test's choosing: each read first runs a hook (a slow or stuck
// drive), and the object counts the bytes it delivered. Clones get `cloneHook`.
class HookedFile : public vyxFile
{
public:
    using Hook = std::function<void()>;
    HookedFile(vyx::refptr<vyxFile> inner, Hook hook, Hook cloneHook = {})
        : m_inner(std::move(inner))
        , m_hook(std::move(hook))
        , m_cloneHook(std::move(cloneHook))
    { }
    const char* fileName() override { return m_inner->fileName(); }
    bool open(std::ios_base::openmode mode) override { return m_inner->open(mode); }
    void close() override { m_inner->close(); }
    vyx::refptr<vyxFile> clone() override { return vyx::make<HookedFile>(m_inner->clone(), m_cloneHook, m_cloneHook); }
    int64_t read(void* buffer, int64_t size) override
    {
        if (m_hook) {
            m_hook();
        }
        const int64_t got = m_inner->read(buffer, size);
        m_bytesRead += std::max<int64_t>(got, 0);
        return got;
    }
    int64_t write(const void* buffer, int64_t size) override { return m_inner->write(buffer, size); }
    bool seek(int64_t offset) override { return m_inner->seek(offset); }
    int sync() override { return m_inner->sync(); }
    int flush() override { return m_inner->flush(); }
    int64_t position() override { return m_inner->position(); }
    int64_t length() override { return m_inner->length(); }
    bool eof() override { return m_inner->eof(); }
    bool canRead() override { return m_inner->canRead(); }
    bool canWrite() override { return m_inner->canWrite(); }
    bool truncate(int64_t size) override { return m_inner->truncate(size); }
    int remove() override
    {
        if (m_removeHook) {
            m_removeHook();
        }
        return m_inner->remove();
    }
    vyxFileLock::LockResult lock(vyxFileLock::Level level) override { return m_inner->lock(level); }
    vyxFileLock::Level getLockLevel() override { return m_inner->getLockLevel(); }
    int sectorSize() override { return m_inner->sectorSize(); }
    int64_t bytesRead() const { return m_bytesRead.load(); }
    void setRemoveHook(Hook hook) { m_removeHook = std::move(hook); }

private:
    vyx::refptr<vyxFile> m_inner;
    Hook m_hook;
    Hook m_cloneHook;
    Hook m_removeHook;
    std::atomic<int64_t> m_bytesRead { 0 };
};

// A drive that stops answering until the test lets it go.
class Gate
{
public:
    // Blocks the first caller until open() (later callers pass).
    void block()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_used) {
            return;
        }
        m_used = true;
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_used = false;
    bool m_entered = false;
    bool m_open = false;
};

class StatusRecorder : public vyx::refcounted, public vyxFileCachingThreadListener
{
public:
    static vyx::refptr<StatusRecorder> listenTo(const vyx::refptr<vyxFileCachingThread>& thread)
    {
        auto recorder = vyx::make<StatusRecorder>();
        std::lock_guard<std::mutex> guard(thread->lock());
        thread->addListener(vyx::weakptr<vyxFileCachingThreadListener>(recorder.get()));
        return recorder;
    }
    void notifyAboutCache(vyxFileCachingStatus status) override
    {
        if (onStatus) {
            onStatus(status); // on the caching thread, set before the thread can call
        }
        std::lock_guard<std::mutex> guard(mutex);
        statuses.push_back(status);
    }
    std::function<void(vyxFileCachingStatus)> onStatus;
    std::vector<vyxFileCachingStatus> seen()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return statuses;
    }
    std::mutex mutex;
    std::vector<vyxFileCachingStatus> statuses;
};

TEST_F(vyxCachedFileTest, ClosingDuringTheCopyAbandonsAndRemovesIt)
{
    std::mutex pausesMutex;
    std::vector<int> pauses;
    vyxFileCachingThread::setThrottleSleep([&](int ms) {
        std::lock_guard<std::mutex> guard(pausesMutex);
        pauses.push_back(ms);
    });
    const auto slowRead = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    vyx::refptr<vyxFile> slow
        = vyx::make<HookedFile>(factory->createFile(source.toUtf8().constData(), false), slowRead, slowRead);
    vyx::refptr<vyxCachedFile> first = vyx::dynamic_pointer_cast<vyxCachedFile>(factory->cacheFile(slow, false));
    ASSERT_TRUE(first);
    auto recorder = StatusRecorder::listenTo(first->cachingThread());
    ASSERT_TRUE(first->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return first->cacheStatus() == CACHE_RUNNING; }));
    // A second reader during the copy does not start another one.
    vyx::refptr<vyxFile> second = first->clone();
    ASSERT_TRUE(second->open(std::ios_base::in | std::ios_base::binary));
    EXPECT_EQ(first->cachingThread()->openCount(), 2);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(pausesMutex);
        return !pauses.empty();
    }));
    {
        std::lock_guard<std::mutex> guard(pausesMutex);
        EXPECT_GE(pauses.front(), 300); // a read of 30 ms or more pauses ten times as long
    }
    second->close();
    first->close();
    ASSERT_TRUE(waitFor([&] { return !recorder->seen().empty() && recorder->seen().back() == CACHE_REMOVED; }));
    const std::vector<vyxFileCachingStatus> seen = recorder->seen();
    const std::vector<vyxFileCachingStatus> expected { CACHE_RUNNING, CACHE_WAITING, CACHE_FAILED, CACHE_REMOVED };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::Files).isEmpty());
    first->cachingThread()->removeListener(recorder.get());
    vyxFileCachingThread::setThrottleSleep(nullptr);
    // Reopened after its copy is gone, a file reads its source again.
    ASSERT_TRUE(first->open(std::ios_base::in | std::ios_base::binary));
    char head[4];
    EXPECT_EQ(first->read(head, 4), 4);
    EXPECT_EQ(QByteArray(head, 4), "RIFF");
}

TEST_F(vyxCachedFileTest, AStuckReadDoesNotHoldUpTheCachingThread)
{
    // The deck's reads hang on the drive; the copy (read by the caching thread through the
    // source object) still completes, and the next read moves to it. The copy's throttle would
    // pause ten times as long as each read took: on a busy machine longer than the wait below.
    vyxFileCachingThread::setThrottleSleep([](int) {});
    Gate drive;
    vyx::refptr<vyxFile> hooked = vyx::make<HookedFile>(
        factory->createFile(source.toUtf8().constData(), false), nullptr, [&] { drive.block(); });
    vyx::refptr<vyxCachedFile> file = vyx::dynamic_pointer_cast<vyxCachedFile>(factory->cacheFile(hooked, false));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    QByteArray head(100, 0);
    std::thread deck([&] { EXPECT_EQ(file->read(head.data(), head.size()), 100); });
    ASSERT_TRUE(drive.waitEntered());
    const bool done = waitFor([&] { return file->cacheStatus() == CACHE_DONE; });
    drive.open();
    deck.join();
    EXPECT_TRUE(done);
    QByteArray rest(200, 0);
    ASSERT_EQ(file->read(rest.data(), rest.size()), 200);
    EXPECT_EQ(file->activeFile(), file->cachedFile());
    EXPECT_EQ(head + rest, testmedia::bytes("ramp_44k_stereo.wav").left(300));
}

// A factory whose temporary copies live on a drive whose unlink hangs until the test allows it.
class SlowUnlinkFactory : public vyxFileFactory
{
public:
    SlowUnlinkFactory(QString tempFolder, Gate& drive)
        : vyxFileFactory(true)
        , m_tempFolder(std::move(tempFolder))
        , m_drive(drive)
    { }
    vyx::refptr<vyxFile> createFile(const char* path, bool cache) override
    {
        vyx::refptr<vyxFile> file = vyxFileFactory::createFile(path, cache);
        if (!QString::fromUtf8(path).startsWith(m_tempFolder)) {
            return file;
        }
        auto hooked = vyx::make<HookedFile>(file, nullptr);
        hooked->setRemoveHook([this] { m_drive.block(); });
        return hooked;
    }

private:
    QString m_tempFolder;
    Gate& m_drive;
};

TEST_F(vyxCachedFileTest, DeletingTheCopyDoesNotHoldUpItsCachedFiles)
{
    Gate drive;
    auto slowFactory = std::make_shared<SlowUnlinkFactory>(tempFolder(), drive);
    vyx::refptr<vyxCachedFile> file
        = vyx::dynamic_pointer_cast<vyxCachedFile>(slowFactory->createFile(source.toUtf8().constData(), true));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return file->cacheStatus() == CACHE_DONE; }));
    file->close(); // the caching thread now deletes the copy, and the unlink hangs
    ASSERT_TRUE(drive.waitEntered());
    auto deck = std::async(std::launch::async, [&] {
        vyx::refptr<vyxFile> clone = file->clone();
        char head[4] = {};
        return clone->open(std::ios_base::in | std::ios_base::binary) && clone->read(head, 4) == 4
            && QByteArray(head, 4) == "RIFF";
    });
    const bool servedMeanwhile = deck.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    drive.open();
    EXPECT_TRUE(servedMeanwhile);
    EXPECT_TRUE(deck.get());
    ASSERT_TRUE(waitFor([&] { return file->cacheStatus() == CACHE_REMOVED; }));
}

TEST_F(vyxCachedFileTest, ASlowDriveDoesNotStallOtherFiles)
{
    // The first cached file's free-space question hangs (a drive that does not answer); files of
    // other drives, a database's and another cached one, are still made meanwhile.
    Gate drive;
    vyxFileCachingUtils::setAvailableSpaceQuery([&](const boost::filesystem::path&) {
        drive.block();
        return std::numeric_limits<int64_t>::max();
    });
    const QString other = testmedia::copyTo("ramp_44k_stereo.wav", unit.filePath(""), "other.wav");
    auto slow = std::async(std::launch::async, [&] { return factory->createFile(source.toUtf8().constData(), true); });
    ASSERT_TRUE(drive.waitEntered());
    auto others = std::async(std::launch::async, [&] {
        const bool database = factory->createFile(unit.filePath("library.db").toUtf8().constData(), false) != nullptr;
        return database
            && vyx::dynamic_pointer_cast<vyxCachedFile>(factory->createFile(other.toUtf8().constData(), true));
    });
    const bool madeMeanwhile = others.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    drive.open();
    EXPECT_TRUE(madeMeanwhile);
    EXPECT_TRUE(others.get());
    EXPECT_TRUE(vyx::dynamic_pointer_cast<vyxCachedFile>(slow.get()));
}

TEST_F(vyxCachedFileTest, TheCopyIsOnDiskWhenDoneIsAnnounced)
{
    // Smaller than the file layer's write buffer: without a flush nothing would be on disk yet.
    const QByteArray content(10000, 'c');
    QFile small(unit.filePath("small.bin"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(content);
    small.close();
    vyx::refptr<vyxCachedFile> file
        = vyx::dynamic_pointer_cast<vyxCachedFile>(factory->createFile(small.fileName().toUtf8().constData(), true));
    ASSERT_TRUE(file);
    auto recorder = StatusRecorder::listenTo(file->cachingThread());
    std::atomic<qint64> sizeAtDone { -1 };
    recorder->onStatus = [&](vyxFileCachingStatus status) {
        if (status == CACHE_DONE) {
            const QFileInfoList copies = QDir(tempFolder()).entryInfoList(QDir::Files);
            sizeAtDone = copies.size() == 1 ? copies.front().size() : -2;
        }
    };
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return sizeAtDone.load() != -1; })); // the recorder is told after the file
    EXPECT_EQ(sizeAtDone.load(), content.size());
    QByteArray read(20000, 0);
    EXPECT_EQ(file->read(read.data(), read.size()), content.size());
    EXPECT_EQ(file->activeFile(), file->cachedFile());
    file->cachingThread()->removeListener(recorder.get());
}

TEST_F(vyxCachedFileTest, ZeroByteSourceIsCompleteAtOnce)
{
    QFile empty(unit.filePath("empty.wav"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    vyx::refptr<vyxCachedFile> file
        = vyx::dynamic_pointer_cast<vyxCachedFile>(factory->createFile(empty.fileName().toUtf8().constData(), true));
    ASSERT_TRUE(file);
    auto recorder = StatusRecorder::listenTo(file->cachingThread());
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return recorder->seen().size() == 2; }));
    const std::vector<vyxFileCachingStatus> expected { CACHE_RUNNING, CACHE_DONE };
    EXPECT_EQ(recorder->seen(), expected);
    const QFileInfoList copies = QDir(tempFolder()).entryInfoList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.front().size(), 0);
    char byte;
    EXPECT_EQ(file->read(&byte, 1), 0);
    EXPECT_TRUE(file->eof());
    EXPECT_EQ(file->activeFile(), file->cachedFile());
    file->cachingThread()->removeListener(recorder.get());
}

TEST_F(vyxCachedFileTest, PrefetchOnlyReadsTheSourceOncePerOpenAndWritesNothing)
{
    auto counted = vyx::make<HookedFile>(factory->createFile(source.toUtf8().constData(), false), nullptr);
    vyx::refptr<vyxCachedFile> file
        = vyx::dynamic_pointer_cast<vyxCachedFile>(factory->cacheFile(vyx::refptr<vyxFile>(counted), true));
    ASSERT_TRUE(file);
    auto recorder = StatusRecorder::listenTo(file->cachingThread());
    const int64_t length = testmedia::bytes("ramp_44k_stereo.wav").size();
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return recorder->seen().size() == 2; }));
    EXPECT_EQ(counted->bytesRead(), length);
    EXPECT_EQ(file->cacheStatus(), CACHE_WAITING);
    // The reads stay on the source, whole, and nothing was written to the temporary folder.
    QByteArray all(int(length) + 10, 0);
    int64_t got = 0;
    for (int64_t n; (n = file->read(all.data() + got, 4096)) > 0;) {
        got += n;
    }
    EXPECT_EQ(all.left(int(got)), testmedia::bytes("ramp_44k_stereo.wav"));
    EXPECT_EQ(file->activeFile(), file->originalFile());
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::Files).isEmpty());
    // Every new open period reads the source once more.
    file->close();
    ASSERT_TRUE(waitFor([&] { return file->cacheStatus() == CACHE_REMOVED; }));
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    ASSERT_TRUE(waitFor([&] { return recorder->seen().size() == 5; }));
    EXPECT_EQ(counted->bytesRead(), 2 * length);
    const std::vector<vyxFileCachingStatus> expected { CACHE_RUNNING, CACHE_WAITING, CACHE_REMOVED, CACHE_RUNNING,
        CACHE_WAITING };
    EXPECT_EQ(recorder->seen(), expected);
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::Files).isEmpty());
    file->cachingThread()->removeListener(recorder.get());
}

TEST(vyxFileCachingTest, ThrottleAndTemporaryNames)
{
    EXPECT_EQ(vyxFileCachingThread::throttleDelay(100), 1000);
    EXPECT_EQ(vyxFileCachingThread::throttleDelay(30), 300);
    EXPECT_EQ(vyxFileCachingThread::throttleDelay(25), 0);
    testsupport::TempUnitDir unit;
    platform::setSimulationRoot(unit.root());
    QDir().mkpath(unit.unitPath(platform::kInternalPartition));
    const auto a = vyxFileCachingUtils::getTempFilename("/music/a.mp3");
    const auto b = vyxFileCachingUtils::getTempFilename("/music/a.mp3");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), vyxFileCachingUtils::getTempFolder());
    vyxFileCachingUtils::deleteTempFolder();
    EXPECT_FALSE(boost::filesystem::exists(vyxFileCachingUtils::getTempFolder()));
    platform::setSimulationRoot(QString());
}

} // namespace
