#include "Deck/TrackDeckControlLoadWorker.h"

#include "TrackDeckTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace decktest;
using Worker = TrackDeckControlLoadWorker;
using Error = Worker::PreparationError;

namespace {

class GridTrack : public FakeTrack
{
public:
    GridTrack(int64_t frames, bool readable, bool withGrid)
        : FakeTrack(frames, readable)
    {
        if (withGrid) {
            m_own = FakeTrack::beatGrid();
        }
    }
    vyx::refptr<BeatGrid> beatGrid() const override { return m_own; }
    void setBeatGrid(vyx::refptr<BeatGrid> grid, bool, bool) override { m_own = std::move(grid); }

private:
    vyx::refptr<BeatGrid> m_own;
};

class FakeFactory : public ITrackDataFactory
{
public:
    enum Answer
    {
        Readable,
        WithoutGrid,
        Unreadable,
        None,
        Throws
    };
    vyx::refptr<ITrackData> getTrackData(const QString& path, const std::string&, bool, bool) override
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            asked.push_back(path);
            gate.wait(lock, [this] { return open; });
        }
        switch (answer) {
        case Readable:
            return vyx::make<GridTrack>(44100, true, true);
        case WithoutGrid:
            return vyx::make<GridTrack>(44100, true, false);
        case Unreadable:
            return vyx::make<GridTrack>(44100, false, true);
        case None:
            return {};
        case Throws:
            break;
        }
        throw std::runtime_error("library gone");
    }
    void setOpen(bool value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = value;
        }
        gate.notify_all();
    }
    int askedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(asked.size());
    }

    std::atomic<Answer> answer { Readable };
    std::mutex mutex;
    std::condition_variable gate;
    bool open = true;
    std::vector<QString> asked;
};

// QSignalSpy::wait misses an answer that arrived before it was called; this does not.
bool waitForAnswers(QSignalSpy& spy, int count = 1)
{
    for (int i = 0; i < 200 && spy.count() < count; ++i) {
        spy.wait(50);
    }
    return spy.count() >= count;
}

QString g_streamedFile;
QString lookUpStream(const std::string& uri)
{
    return uri == "streaming://service/track/7" ? g_streamedFile : QString();
}
QString g_sharePrefix;
bool isShare(const QString& path)
{
    return !g_sharePrefix.isEmpty() && path.startsWith(g_sharePrefix);
}

struct WorkerFixture : public ::testing::Test
{
    WorkerFixture()
    {
        worker.start(QThread::InheritPriority);
        existing = dir.filePath(QStringLiteral("track.wav"));
        QFile file(existing);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    ~WorkerFixture() override
    {
        deckneighbours::setStreamingLookup(nullptr);
        deckneighbours::setNetworkPathTest(nullptr);
    }
    vyx::refptr<Worker::ReaderPreparationInfo> ask(const QString& path, const QString& uri = QString())
    {
        auto info = vyx::make<Worker::ReaderPreparationInfo>();
        info->path = path;
        info->fromUri = uri;
        QSignalSpy answered(&worker, &Worker::finishedReaderCreation);
        worker.requestReaderCreation(info);
        EXPECT_TRUE(waitForAnswers(answered));
        return info;
    }

    QTemporaryDir dir;
    QString existing;
    vyx::refptr<FakeFactory> factory = vyx::make<FakeFactory>();
    Worker worker { factory };
};

} // namespace

TEST_F(WorkerFixture, RefusesFilesItMayNotLoad)
{
    g_sharePrefix = dir.filePath(QStringLiteral("share/"));
    deckneighbours::setNetworkPathTest(&isShare);
    QDir(dir.path()).mkdir(QStringLiteral("share"));
    const QString limit = g_sharePrefix + QStringLiteral("limit.mp3");
    const QString over = g_sharePrefix + QStringLiteral("over.mp3");
    for (const auto& sized : { std::make_pair(limit, Worker::kMaxNetworkFileBytes), std::make_pair(over, Worker::kMaxNetworkFileBytes + 1) }) {
        QFile file(sized.first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(sized.second)); // sparse
    }
    struct Case
    {
        QString path;
        bool compatible;
        bool readOnly;
        QString uri;
        Error expected;
    };
    const Case cases[] = {
        { existing, true, false, {}, Error::SUCCESS },
        { existing, true, true, {}, Error::FILE_FROM_READONLY_DRIVE },
        { existing, false, true, {}, Error::FILE_FROM_INCOMPATIBLE_DRIVE },
        { dir.filePath(QStringLiteral("gone.wav")), true, false, {}, Error::FILE_DOES_NOT_EXIST },
        { dir.filePath(QStringLiteral("gone.wav")), true, false, QStringLiteral("streaming://x/1"),
            Error::STREAMING_FILE_NOT_AVAILABLE },
        { dir.filePath(QStringLiteral("gone.wav")), true, false, QStringLiteral("Streaming://x/1"),
            Error::FILE_DOES_NOT_EXIST },
        { limit, false, true, {}, Error::SUCCESS },
        { over, true, false, {}, Error::FILE_TOO_BIG },
        { g_sharePrefix + QStringLiteral("missing.mp3"), true, false, {}, Error::FAILED_TO_OPEN_LOCAL_FILE },
    };
    for (const Case& c : cases) {
        Worker::ReaderPreparationInfo info;
        info.path = c.path;
        info.compatibleDrive = c.compatible;
        info.readOnlyDrive = c.readOnly;
        EXPECT_EQ(Worker::isLoadingPermitted(info, c.uri), c.expected) << c.path.toStdString();
    }
    // A refused request fails without asking the library.
    auto refused = ask(dir.filePath(QStringLiteral("gone.wav")));
    EXPECT_EQ(refused->status, 2);
    EXPECT_EQ(refused->error, Error::FILE_DOES_NOT_EXIST);
    EXPECT_EQ(factory->askedCount(), 0);
}

TEST_F(WorkerFixture, OpensTheLocalFileButAsksTheLibraryForTheRequestedPath)
{
    g_streamedFile = existing;
    deckneighbours::setStreamingLookup(&lookUpStream);
    auto streamed = ask(QStringLiteral("streaming://service/track/7"));
    EXPECT_EQ(streamed->status, 1);
    EXPECT_EQ(streamed->path, existing);
    auto history = ask(existing + QStringLiteral("#history#42"));
    EXPECT_EQ(history->status, 1);
    EXPECT_EQ(history->path, existing);
    EXPECT_EQ(factory->asked,
        (std::vector<QString> { QStringLiteral("streaming://service/track/7"), existing + QStringLiteral("#history#42") }));
}

TEST_F(WorkerFixture, ReportsEveryWayTheFirstStepFailsAndGivesGridlessTracksADefaultGrid)
{
    struct Case
    {
        FakeFactory::Answer answer;
        int status;
        Error error;
    };
    const Case cases[] = {
        { FakeFactory::Readable, 1, Error::SUCCESS },
        { FakeFactory::Unreadable, 2, Error::FAILED_TO_CREATE_READER },
        { FakeFactory::None, 2, Error::FAILED_TO_CREATE_READER },
        { FakeFactory::Throws, 2, Error::FAILED_TO_CREATE_READER },
    };
    for (const Case& c : cases) {
        factory->answer = c.answer;
        auto info = ask(existing);
        EXPECT_EQ(info->status, c.status) << c.answer;
        EXPECT_EQ(info->error, c.error) << c.answer;
    }
    factory->answer = FakeFactory::Readable;
    auto kept = ask(existing);
    EXPECT_DOUBLE_EQ(kept->trackData->beatGrid()->getTempoInBpmAfterPositionInBeats(0.0), 120.0);
    const vyx::refptr<BeatGrid> own = kept->trackData->beatGrid();
    factory->answer = FakeFactory::WithoutGrid;
    auto given = ask(existing);
    ASSERT_TRUE(given->trackData->beatGrid());
    EXPECT_TRUE(given->trackData->beatGrid()->isValid());
    EXPECT_EQ(given->trackData->beatGrid()->trackLengthInSamples(), 44100.0);
    EXPECT_DOUBLE_EQ(given->trackData->beatGrid()->getTempoInBpmAfterPositionInBeats(0.0), 120.0);
    EXPECT_EQ(kept->trackData->beatGrid(), own);
}

TEST_F(WorkerFixture, ARejectedWorkerAnswersNothingUntilTheNextRequest)
{
    QSignalSpy answered(&worker, &Worker::finishedReaderCreation);
    factory->setOpen(false);
    auto first = vyx::make<Worker::ReaderPreparationInfo>();
    first->path = existing;
    auto second = vyx::make<Worker::ReaderPreparationInfo>();
    second->path = existing;
    worker.requestReaderCreation(first);
    worker.requestReaderCreation(second);
    ASSERT_TRUE(streamtest::waitFor([&] { return factory->askedCount() == 1; }));
    worker.rejectWork();
    factory->setOpen(true);
    ASSERT_TRUE(streamtest::waitFor([&] { return second->status != 0; }));
    // A marker request behind the second one: once it is served, the second's answer was decided.
    auto marker = vyx::make<Worker::TrackDeckLoadInfo>();
    QSignalSpy loadAnswers(&worker, &Worker::finishedLoadTrackToTrackDeck);
    emit worker.notifyLoadTrackToTrackDeck(marker);
    ASSERT_TRUE(streamtest::waitFor([&] { return marker->status != 0; }));
    EXPECT_EQ(loadAnswers.count(), 0);
    EXPECT_EQ(first->status, 1);
    auto third = ask(existing);
    EXPECT_EQ(third->status, 1);
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(answered.at(0).at(0).value<vyx::refptr<Worker::ReaderPreparationInfo>>(), third);
}

TEST_F(WorkerFixture, TheSecondStepReportsWhatThePlayerSaid)
{
    auto map = makeDazuzaTestMap(2);
    auto timer = vyx::make<QuorinTimer>(map, &frozenClock);
    dazuzaSync::SyncableDeck handle;
    auto deck = vyx::make<TrackDeck>(0, handle, nullptr, map, timer.get(), 2u);
    for (bool readable : { true, false }) {
        auto info = vyx::make<Worker::TrackDeckLoadInfo>();
        info->trackDeck = deck;
        info->trackData = vyx::make<FakeTrack>(44100, readable);
        QSignalSpy answered(&worker, &Worker::finishedLoadTrackToTrackDeck);
        worker.requestLoadToTrackDeck(info);
        ASSERT_TRUE(waitForAnswers(answered));
        EXPECT_EQ(info->status, readable ? 1 : 2);
        EXPECT_EQ(info->error, readable ? Error::SUCCESS : Error::FAILED_TO_LOAD_TO_TRACKDECK);
    }
}
