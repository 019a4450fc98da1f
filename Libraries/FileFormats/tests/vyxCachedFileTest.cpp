#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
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

namespace {

// Polls a condition the caching thread will make true, with a deadline.
template<class Predicate> bool waitFor(Predicate predicate, int milliseconds = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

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
            EXPECT_EQ(file->activeFile(), file->cachedFile());
            EXPECT_EQ(file->position(), 3000);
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

// A source on a slow medium: every read takes 30 ms.
class SlowFile : public vyxFile
{
public:
    explicit SlowFile(vyx::refptr<vyxFile> inner)
        : m_inner(std::move(inner))
    { }
    const char* fileName() override { return m_inner->fileName(); }
    bool open(std::ios_base::openmode mode) override { return m_inner->open(mode); }
    void close() override { m_inner->close(); }
    vyx::refptr<vyxFile> clone() override { return vyx::make<SlowFile>(m_inner->clone()); }
    int64_t read(void* buffer, int64_t size) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return m_inner->read(buffer, size);
    }
    int64_t write(const void* buffer, int64_t size) override { return m_inner->write(buffer, size); }
    bool seek(int64_t offset) override { return m_inner->seek(offset); }
    int sync() override { return m_inner->sync(); }
    int flush() override { return m_inner->flush(); }
    int64_t position() override { return m_inner->position(); }
    int64_t length() override { return m_inner->length(); }
    bool canRead() override { return m_inner->canRead(); }
    bool canWrite() override { return m_inner->canWrite(); }
    bool truncate(int64_t size) override { return m_inner->truncate(size); }
    int remove() override { return m_inner->remove(); }
    vyxFileLock::LockResult lock(vyxFileLock::Level level) override { return m_inner->lock(level); }
    vyxFileLock::Level getLockLevel() override { return m_inner->getLockLevel(); }
    int sectorSize() override { return m_inner->sectorSize(); }

private:
    vyx::refptr<vyxFile> m_inner;
};

class StatusRecorder : public vyx::refcounted, public vyxFileCachingThreadListener
{
public:
    void notifyAboutCache(vyxFileCachingStatus status) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        statuses.push_back(status);
    }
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
    vyx::refptr<vyxFile> slow = vyx::make<SlowFile>(factory->createFile(source.toUtf8().constData(), false));
    vyx::refptr<vyxCachedFile> first = vyx::dynamic_pointer_cast<vyxCachedFile>(factory->cacheFile(slow, false));
    ASSERT_TRUE(first);
    auto recorder = vyx::make<StatusRecorder>();
    first->cachingThread()->addListener(vyx::weakptr<vyxFileCachingThreadListener>(recorder.get()));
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
    ASSERT_TRUE(waitFor([&] { return first->cacheStatus() == CACHE_REMOVED; }));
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
