#include "vyx/GDPR.h"
#include "vyx/LoggerFileOutput.h"
#include "vyx/LoggerFilter.h"
#include "vyx/LoggerFilterRepeats.h"
#include "vyx/LoggerSentryOutput.h"
#include "vyx/LoggerSource.h"
#include "vyx/LoggerStandardOutput.h"
#include "vyx/MultilineSplit.h"

#include "QtPrinters.h"
#include "TestSupport/TempUnitDir.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(lcTestNetwork, "vyx.network")

struct Recorded
{
    QtMsgType type;
    int line;
    QString file;
    QString function;
    QString category;
    QString message;
};

struct Recording
{
    std::mutex mutex;
    std::vector<Recorded> messages;

    QStringList texts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList list;
        for (const Recorded& m : messages) {
            list.append(m.message);
        }
        return list;
    }
};

// The end of a chain under test: keeps what reaches it in storage that outlives the chain.
class RecordingOutput : public LoggerClientInterface
{
public:
    explicit RecordingOutput(std::shared_ptr<Recording> recording)
        : m_recording(std::move(recording))
    { }
    bool Initialize(const QStringList&) override { return m_result; }
    void AddFilter(std::unique_ptr<LoggerClientInterface>) override { }
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override
    {
        auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
        std::lock_guard<std::mutex> lock(m_recording->mutex);
        m_recording->messages.push_back(
            { type, context.line, text(context.file), text(context.function), text(context.category), message });
    }
    bool m_result = true;

private:
    std::shared_ptr<Recording> m_recording;
};

QMessageLogContext context(const char* category, int line = 10, const char* file = "a.cpp", const char* function = "f")
{
    return QMessageLogContext(file, line, function, category);
}

// A chain of the library's elements ending in `output`, initialised with `arguments`.
std::unique_ptr<LoggerSource> chain(
    const QStringList& arguments, std::unique_ptr<LoggerClientInterface> output, bool collapseRepeats = true)
{
    auto source = std::make_unique<LoggerSource>();
    source->AddFilter(std::make_unique<LoggerFilter>());
    if (collapseRepeats) {
        source->AddFilter(std::make_unique<LoggerFilterRepeats>());
    }
    source->AddFilter(std::make_unique<LoggerSentryOutput>());
    source->AddFilter(std::move(output));
    source->Initialize(arguments);
    return source;
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

template<class Predicate> bool waitUntil(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

class StdoutCapture
{
public:
    StdoutCapture()
        : m_previous(std::cout.rdbuf(m_buffer.rdbuf()))
    { }
    ~StdoutCapture() { std::cout.rdbuf(m_previous); }
    std::string text() const { return m_buffer.str(); }

private:
    std::ostringstream m_buffer;
    std::streambuf* m_previous;
};

} // namespace

TEST(LoggerTest, LevelLetters)
{
    EXPECT_EQ(loggerLevelLetter(QtDebugMsg), QStringLiteral(" "));
    EXPECT_EQ(loggerLevelLetter(QtWarningMsg), QStringLiteral("W"));
    EXPECT_EQ(loggerLevelLetter(QtCriticalMsg), QStringLiteral("C"));
    EXPECT_EQ(loggerLevelLetter(QtFatalMsg), QStringLiteral("F"));
    EXPECT_EQ(loggerLevelLetter(QtInfoMsg), QStringLiteral("I"));
    EXPECT_EQ(loggerLevelLetter(static_cast<QtMsgType>(7)), QStringLiteral("?"));
    EXPECT_FALSE(IsDebuggerPresent());
}

TEST(LoggerTest, FilterDropsNoiseUnlessAskedToShowIt)
{
    for (const bool showNoise : { false, true }) {
        auto recording = std::make_shared<Recording>();
        LoggerFilter filter;
        filter.AddFilter(std::make_unique<RecordingOutput>(recording));
        filter.Initialize(showNoise ? QStringList { QStringLiteral("-dshowNoise") } : QStringList {});
        const QStringList noisy = {
            QStringLiteral("x QTransform::translate with NaN called y"),
            QStringLiteral("libpng warning: iCCP: known incorrect sRGB profile"),
            QStringLiteral("QCommandLineParser: option not defined: \"foo\""),
            QStringLiteral("file:x.qml is specified with non-relative URL"),
            QStringLiteral("qmldir does not contain a module identifier directive"),
        };
        for (const QString& text : noisy) {
            filter.MessageHandler(QtWarningMsg, context("default"), text);
        }
        // Case matters.
        filter.MessageHandler(
            QtWarningMsg, context("default"), QStringLiteral("LIBPNG WARNING: iCCP: known incorrect sRGB profile"));
        EXPECT_EQ(recording->texts().size(), showNoise ? 6 : 1);
    }
}

TEST(LoggerTest, FilterPrefixesThreadIdAndName)
{
    struct Case
    {
        QStringList arguments;
        QString threadName;
        QString prefixPattern;
    };
    const Case cases[] = {
        { {}, QStringLiteral("Worker"), QStringLiteral("^message$") },
        { { QStringLiteral("-dthreadname") }, QString(), QStringLiteral("^\\[\\] message$") },
        { { QStringLiteral("-dthreadname") }, QStringLiteral("Worker"), QStringLiteral("^\\[Worker\\] message$") },
        { { QStringLiteral("-dthread") }, QStringLiteral("Worker"), QStringLiteral("^\\[0x[0-9a-f]{8,}\\] message$") },
        { { QStringLiteral("-dthread"), QStringLiteral("-dthreadname") }, QStringLiteral("Worker"),
            QStringLiteral("^\\[0x[0-9a-f]{8,}, Worker\\] message$") },
        { { QStringLiteral("-dthread"), QStringLiteral("-dthreadname") }, QString(),
            QStringLiteral("^\\[0x[0-9a-f]{8,}\\] message$") },
        { { QStringLiteral("-DTHREAD") }, QStringLiteral("Worker"), QStringLiteral("^message$") },
    };
    for (const Case& c : cases) {
        auto recording = std::make_shared<Recording>();
        LoggerFilter filter;
        filter.AddFilter(std::make_unique<RecordingOutput>(recording));
        filter.Initialize(c.arguments);
        QString idText;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            QThread::currentThread()->setObjectName(c.threadName);
            idText = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
            filter.MessageHandler(QtDebugMsg, context("default"), QStringLiteral("message"));
        }));
        thread->start();
        thread->wait();
        const QStringList texts = recording->texts();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(QRegularExpression(c.prefixPattern).match(texts.first()).hasMatch())
            << c.arguments.join(' ').toStdString() << ": " << texts.first().toStdString();
        if (c.arguments.contains(QStringLiteral("-dthread"))) {
            EXPECT_TRUE(texts.first().startsWith(QStringLiteral("[0x") + idText.leftJustified(8, QLatin1Char('0'))));
        }
    }
}

TEST(LoggerTest, RepeatsCollapse)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> in;
        std::vector<const char*> out;
    };
    const Case cases[] = {
        { "three and another", { "a", "a", "a", "b" }, { "a", "a (repeated 2 times)", "b" } },
        { "pair", { "a", "a", "b" }, { "a", "a", "b" } },
        { "single", { "a", "b", "a" }, { "a", "b", "a" } },
        { "open run", { "a", "a", "a" }, { "a" } },
        { "two runs", { "a", "a", "a", "a", "b", "b", "c" }, { "a", "a (repeated 3 times)", "b", "b", "c" } },
    };
    for (const Case& c : cases) {
        auto recording = std::make_shared<Recording>();
        {
            LoggerFilterRepeats filter;
            filter.AddFilter(std::make_unique<RecordingOutput>(recording));
            for (const char* text : c.in) {
                filter.MessageHandler(QtWarningMsg, context("vyx.network"), QString::fromUtf8(text));
            }
            QStringList expected;
            for (const char* text : c.out) {
                expected.append(QString::fromUtf8(text));
            }
            EXPECT_EQ(recording->texts(), expected) << c.name;
            recording->messages.clear();
        }
    }
}

TEST(LoggerTest, RepeatNeedsAllSixFieldsEqual)
{
    auto recording = std::make_shared<Recording>();
    LoggerFilterRepeats filter;
    filter.AddFilter(std::make_unique<RecordingOutput>(recording));
    const QString text = QStringLiteral("same");
    filter.MessageHandler(QtWarningMsg, context("c", 1, "f.cpp", "fn"), text);
    filter.MessageHandler(QtWarningMsg, context("c", 2, "f.cpp", "fn"), text);
    filter.MessageHandler(QtWarningMsg, context("c", 2, "g.cpp", "fn"), text);
    filter.MessageHandler(QtWarningMsg, context("c", 2, "g.cpp", "gn"), text);
    filter.MessageHandler(QtWarningMsg, context("d", 2, "g.cpp", "gn"), text);
    filter.MessageHandler(QtCriticalMsg, context("d", 2, "g.cpp", "gn"), text);
    filter.MessageHandler(QtCriticalMsg, context(nullptr, 2, nullptr, nullptr), text);
    EXPECT_EQ(recording->texts().size(), 7);
}

TEST(LoggerTest, DestroyingTheRepeatFilterFlushesThePendingRunWithItsContext)
{
    auto recording = std::make_shared<Recording>();
    {
        auto filter = std::make_unique<LoggerFilterRepeats>();
        filter->AddFilter(std::make_unique<RecordingOutput>(recording));
        for (int i = 0; i < 5; ++i) {
            filter->MessageHandler(QtCriticalMsg, context("vyx.test", 42, "x.cpp", "doIt"), QStringLiteral("run"));
        }
    }
    ASSERT_EQ(recording->messages.size(), 2u);
    const Recorded& flushed = recording->messages.back();
    EXPECT_EQ(flushed.message, QStringLiteral("run (repeated 4 times)"));
    EXPECT_EQ(flushed.type, QtCriticalMsg);
    EXPECT_EQ(flushed.line, 42);
    EXPECT_EQ(flushed.file, QStringLiteral("x.cpp"));
    EXPECT_EQ(flushed.function, QStringLiteral("doIt"));
    EXPECT_EQ(flushed.category, QStringLiteral("vyx.test"));
}

TEST(LoggerTest, RepeatFilterLosesNothingUnderConcurrentLogging)
{
    // Every message reaches the output either itself or inside a repeat count.
    auto recording = std::make_shared<Recording>();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    {
        LoggerFilterRepeats filter;
        filter.AddFilter(std::make_unique<RecordingOutput>(recording));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&filter, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    // Runs of equal messages, interleaved with the other threads'.
                    filter.MessageHandler(
                        QtDebugMsg, context("vyx.test"), QStringLiteral("t%1 r%2").arg(t).arg(i / 10));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const QRegularExpression suffix(QStringLiteral(" \\(repeated (\\d+) times\\)$"));
    int represented = 0;
    for (const QString& text : recording->texts()) {
        const QRegularExpressionMatch match = suffix.match(text);
        represented += match.hasMatch() ? match.captured(1).toInt() : 1;
    }
    EXPECT_EQ(represented, kThreads * kPerThread);
}

TEST(LoggerTest, ChainAppendsInOrderAndOutputsEndIt)
{
    auto recording = std::make_shared<Recording>();
    auto beyond = std::make_shared<Recording>();
    LoggerSource source;
    source.AddFilter(std::make_unique<LoggerFilter>());
    source.AddFilter(std::make_unique<RecordingOutput>(recording));
    // Behind an output nothing is added.
    auto stdoutOutput = std::make_unique<LoggerStandardOutput>();
    stdoutOutput->AddFilter(std::make_unique<RecordingOutput>(beyond));
    EXPECT_TRUE(stdoutOutput->Initialize({}));

    ASSERT_NE(source.next(), nullptr);
    auto* filter = dynamic_cast<LoggerFilter*>(source.next());
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(dynamic_cast<RecordingOutput*>(filter->next()), nullptr);

    // The chain's result travels back up.
    dynamic_cast<RecordingOutput*>(filter->next())->m_result = false;
    EXPECT_FALSE(source.Initialize({}));
}

TEST(LoggerTest, SourceInstallsQtsHandlerAndPutsTheDefaultBackWhenDestroyed)
{
    auto recording = std::make_shared<Recording>();
    {
        auto source = chain({ QStringLiteral("app") }, std::make_unique<RecordingOutput>(recording));
        qCWarning(lcTestNetwork) << "through the chain";
        for (int i = 0; i < 3; ++i) {
            qCWarning(lcTestNetwork, "repeat");
        }
        ASSERT_EQ(recording->texts(), (QStringList { QStringLiteral("through the chain"), QStringLiteral("repeat") }));
        EXPECT_EQ(recording->messages.front().category, QStringLiteral("vyx.network"));
    }
    // Destroying flushed the open run; nothing reaches the destroyed chain afterwards.
    EXPECT_EQ(recording->texts().last(), QStringLiteral("repeat (repeated 2 times)"));
    const int count = recording->texts().size();
    qCWarning(lcTestNetwork) << "after";
    EXPECT_EQ(recording->texts().size(), count);
}

TEST(LoggerTest, WithoutTheCollapserEveryRepeatPassesTheChain)
{
    auto recording = std::make_shared<Recording>();
    {
        auto source = chain({}, std::make_unique<RecordingOutput>(recording), false);
        for (int i = 0; i < 3; ++i) {
            qCWarning(lcTestNetwork, "repeat");
        }
    }
    EXPECT_EQ(recording->texts(),
        (QStringList { QStringLiteral("repeat"), QStringLiteral("repeat"), QStringLiteral("repeat") }));
}

TEST(LoggerTest, StandardOutputLines)
{
    struct Case
    {
        QtMsgType type;
        const char* category;
        const char* expected;
    };
    const Case cases[] = {
        { QtWarningMsg, "vyx.network", "\033[1;33m[W] [vyx.network             ] hello\033[0m\n" },
        { QtDebugMsg, "default", "[ ] hello\033[0m\n" },
        { QtCriticalMsg, "vyx.a.category.of.thirty.chars", "\033[1;31m[C] [vyx.a.category.of.thirty] hello\033[0m\n" },
        { QtFatalMsg, nullptr, "\033[0;31m[F] [                        ] hello\033[0m\n" },
        { QtInfoMsg, "vyx.x", "\033[1;32m[I] [vyx.x                   ] hello\033[0m\n" },
        { static_cast<QtMsgType>(5), "vyx.x", "\033[0;35m[?] [vyx.x                   ] hello\033[0m\n" },
    };
    LoggerStandardOutput output;
    for (const Case& c : cases) {
        StdoutCapture capture;
        output.MessageHandler(c.type, context(c.category), QStringLiteral("hello"));
        EXPECT_EQ(capture.text(), c.expected);
    }
    StdoutCapture capture;
    output.MessageHandler(QtDebugMsg, context("default"), QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(capture.text(),
        "[ ] Gr\xC3\xBC\xC3\x9F"
        "e\033[0m\n");
}

TEST(LoggerTest, MultilineSplit)
{
    struct Case
    {
        QString text;
        std::vector<int> lengths; // of the text in each piece, before padding
    };
    const QString noBreaks(300, QLatin1Char('x'));
    QString withBlank(200, QLatin1Char('x'));
    withBlank[100] = QLatin1Char(' ');
    QString withSlashAtEnd(117, QLatin1Char('x'));
    withSlashAtEnd[116] = QLatin1Char('/');
    QString breakAtFirst(200, QLatin1Char('x'));
    breakAtFirst[1] = QLatin1Char('\\');
    const Case cases[] = {
        { QString(), { 0 } },
        { QString(116, QLatin1Char('x')), { 116 } },
        { noBreaks, { 116, 116, 68 } },
        { withBlank, { 100, 100 } },
        { withSlashAtEnd, { 116, 1 } },
        { breakAtFirst, { 1, 116, 83 } },
    };
    for (const Case& c : cases) {
        const std::vector<QString> pieces = MultilineSplit(c.text);
        ASSERT_EQ(pieces.size(), c.lengths.size()) << c.text.toStdString();
        QString joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].size(), 116);
            joined += pieces[i].left(c.lengths[i]);
            EXPECT_TRUE(pieces[i].mid(c.lengths[i]).trimmed().isEmpty());
        }
        EXPECT_EQ(joined, c.text);
    }
    // The break character begins the next piece.
    EXPECT_TRUE(MultilineSplit(withBlank)[1].startsWith(QLatin1Char(' ')));
}

TEST(LoggerTest, PathsAreCutToTheirLastElement)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/media/qx77-internal/AppDataUser/Jane/Music/track.mp3", "track.mp3" },
        { "relative/name.txt", "name.txt" },
        { "name", "name" },
        { "", "" },
    };
    for (const auto& [path, last] : cases) {
        EXPECT_EQ(Q_GDPR::sanitise(QString::fromUtf8(path)), QString::fromUtf8(last));
        EXPECT_EQ(GDPR::sanitise(std::string(path)), last);
        EXPECT_EQ(GDPR::sanitise(boost::filesystem::path(path)), last);
    }
}

namespace {

class LoggerFileOutputTest : public testsupport::TempUnitDirTest
{
protected:
    // A clock that moves on one second each time it is read.
    LoggerFileOutput::Clock steppingClock()
    {
        return [this] {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            const QDateTime now = m_now;
            m_now = m_now.addSecs(1);
            return now;
        };
    }

    // A clock that stays where the test sets it.
    LoggerFileOutput::Clock manualClock()
    {
        return [this] {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            return m_now;
        };
    }
    void advance(qint64 milliseconds)
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        m_now = m_now.addMSecs(milliseconds);
    }

    QString folder() const { return unit.filePath(QStringLiteral("Logs/")); }

    // Whether this process holds a descriptor open on `path`.
    static bool heldOpen(const QString& path)
    {
        const QString target = QFileInfo(path).canonicalFilePath();
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == target) {
                return true;
            }
        }
        return false;
    }

    QStringList logFiles() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    std::mutex m_clockMutex;
    QDateTime m_now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42), Qt::UTC);
};

} // namespace

TEST_F(LoggerFileOutputTest, WritesLinesWithLetterTimeAndCategory)
{
    LoggerFileOutput output(folder(), LoggerFileOutput::kMaxFileSize, steppingClock());
    ASSERT_TRUE(output.Initialize({}));
    EXPECT_EQ(output.currentLogFile(), folder() + QStringLiteral("Log_2024_03_05__14_07_09_042.txt"));

    output.MessageHandler(QtWarningMsg, context("vyx.network"), QStringLiteral("hello"));
    output.MessageHandler(QtDebugMsg, context("default"), QStringLiteral("plain"));
    output.MessageHandler(QtInfoMsg, context("vyx.a.category.of.thirty.chars"), QStringLiteral("\u00e9t\u00e9"));
    output.MessageHandler(QtCriticalMsg, context("vyx.x"), QString(300, QLatin1Char('y')));

    const QStringList lines = readLines(output.currentLogFile());
    ASSERT_EQ(lines.size(), 6);
    const QString pad(111, QLatin1Char(' '));
    EXPECT_EQ(lines[0],
        QStringLiteral("[W] hello") + pad + QStringLiteral(" [2024-03-05T14:07:10.042Z] [vyx.network             ]"));
    EXPECT_EQ(lines[1],
        QStringLiteral("[ ] plain") + pad + QStringLiteral(" [2024-03-05T14:07:11.042Z] [                        ]"));
    EXPECT_EQ(lines[2],
        QStringLiteral("[I] \u00e9t\u00e9") + QString(113, QLatin1Char(' '))
            + QStringLiteral(" [2024-03-05T14:07:12.042Z] [vyx.a.category.of.thirty]"));
    const QString stamp = QStringLiteral(" [2024-03-05T14:07:13.042Z] [vyx.x                   ]");
    EXPECT_EQ(lines[3], QStringLiteral("[C] ") + QString(116, QLatin1Char('y')) + stamp);
    EXPECT_EQ(lines[4], QStringLiteral("[C] ") + QString(116, QLatin1Char('y')) + stamp);
    EXPECT_EQ(lines[5], QStringLiteral("[C] ") + QString(68, QLatin1Char('y')) + QString(48, QLatin1Char(' ')) + stamp);
}

TEST_F(LoggerFileOutputTest, RollsAtTheSizeLimitAndKeepsTheNewestFiles)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Twelve older logs, oldest first by modification time (their names say otherwise).
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < 12; ++i) {
        QFile old(folder() + QStringLiteral("Log_old_%1.txt").arg(11 - i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("x");
        ASSERT_TRUE(old.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime));
    }
    LoggerFileOutput output(folder(), 1000, steppingClock());
    ASSERT_TRUE(output.Initialize({}));
    // The 3 oldest went; the new file joins the 9 newest.
    QStringList files = logFiles();
    EXPECT_EQ(files.size(), 10);
    for (const char* gone : { "Log_old_11.txt", "Log_old_10.txt", "Log_old_09.txt" }) {
        EXPECT_FALSE(files.contains(QLatin1String(gone))) << gone;
    }
    const QString first = output.currentLogFile();

    // Each message is one 174-byte line: the file grows past 1000 bytes with the 6th.
    for (int i = 0; i < 6; ++i) {
        output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("message %1").arg(i));
    }
    EXPECT_EQ(output.currentLogFile(), first);
    EXPECT_EQ(readLines(first).size(), 6);
    output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("message 6"));
    const QString second = output.currentLogFile();
    EXPECT_NE(second, first);
    ASSERT_EQ(readLines(second).size(), 1);
    EXPECT_TRUE(readLines(second).first().startsWith(QStringLiteral("[W] message 6")));

    // The folder was trimmed to 9 before the new file came: the oldest remaining one is gone.
    files = logFiles();
    EXPECT_EQ(files.size(), 10);
    EXPECT_FALSE(files.contains(QStringLiteral("Log_old_08.txt")));
    EXPECT_TRUE(files.contains(QFileInfo(first).fileName()));
    EXPECT_TRUE(files.contains(QFileInfo(second).fileName()));
}

TEST_F(LoggerFileOutputTest, DefaultFolderIsTheUserFoldersLogs)
{
    LoggerFileOutput output;
    ASSERT_TRUE(output.Initialize({}));
    const QString expected
        = unit.unitPath(QStringLiteral("/media/qx77-internal/AppDataUser/VYX Music Technology/Vantor/Logs/"));
    EXPECT_EQ(output.logFolder(), expected);
    EXPECT_TRUE(output.currentLogFile().startsWith(expected + QStringLiteral("Log_")));
    EXPECT_TRUE(QFileInfo::exists(output.currentLogFile()));
}

TEST_F(LoggerFileOutputTest, UnwritableFolderIsReportedAndLaterMessagesAreLost)
{
    unit.writeFile(QStringLiteral("blocker"), "x");
    const QString logs = unit.filePath(QStringLiteral("blocker/Logs/"));
    LoggerFileOutput output(logs, LoggerFileOutput::kMaxFileSize, manualClock());
    EXPECT_FALSE(output.Initialize({}));
    const QString file = output.currentLogFile();
    EXPECT_TRUE(file.startsWith(logs + QStringLiteral("Log_")));
    output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("lost"));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Messages are still attempted: once the folder can be written, the next check opens the file.
    ASSERT_TRUE(QFile::remove(unit.filePath(QStringLiteral("blocker"))));
    ASSERT_TRUE(QDir().mkpath(logs));
    advance(LoggerFileOutput::kFileCheckIntervalMs);
    output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("kept"));
    const QStringList lines = readLines(file);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[W] kept")));
}

// The file stays open between messages; one removed or replaced under it is noticed at the next
// check, not before.
TEST_F(LoggerFileOutputTest, RemovedOrReplacedFileIsNoticedAtTheNextCheck)
{
    for (const bool replace : { false, true }) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        LoggerFileOutput output(folder(), LoggerFileOutput::kMaxFileSize, manualClock());
        ASSERT_TRUE(output.Initialize({}));
        const QString file = output.currentLogFile();
        output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("first"));
        EXPECT_TRUE(heldOpen(file));

        ASSERT_TRUE(QFile::remove(file));
        if (replace) {
            unit.writeFile(QStringLiteral("Logs/") + QFileInfo(file).fileName(), "other\n");
        }
        // Within the interval the message still goes to the open file, which nobody can see.
        advance(LoggerFileOutput::kFileCheckIntervalMs - 1);
        output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("unseen"));
        advance(1);
        output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("after"));

        EXPECT_EQ(output.currentLogFile(), file);
        const QStringList lines = readLines(file);
        ASSERT_EQ(lines.size(), replace ? 2 : 1);
        if (replace) {
            EXPECT_EQ(lines.first(), QStringLiteral("other"));
        }
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("[W] after")));
        ASSERT_TRUE(QFile::remove(file));
        advance(60000);
    }
}

// A thread rolling over to a new file (here stopped while it names the new file) holds up no
// other thread's message: those go to the old file meanwhile.
TEST_F(LoggerFileOutputTest, RollOverHoldsUpNoOtherThread)
{
    std::atomic<bool> rolling { false };
    std::atomic<bool> otherDone { false };
    std::atomic<int> rollerReads { 0 };
    std::thread::id roller;
    std::mutex rollerMutex;
    const QDateTime start = m_now;
    LoggerFileOutput output(folder(), 400, [&]() -> QDateTime {
        bool isRoller = false;
        {
            std::lock_guard<std::mutex> lock(rollerMutex);
            isRoller = std::this_thread::get_id() == roller;
        }
        // The roller's second reading is the new file's name.
        if (isRoller && rollerReads.fetch_add(1) == 1) {
            rolling.store(true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!otherDone.load() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            return start.addSecs(1);
        }
        return start;
    });
    ASSERT_TRUE(output.Initialize({}));
    const QString first = output.currentLogFile();
    // Three 174-byte lines take the file past 400 bytes.
    for (int i = 0; i < 3; ++i) {
        output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("fills %1").arg(i));
    }

    std::thread rollingThread([&] {
        {
            std::lock_guard<std::mutex> lock(rollerMutex);
            roller = std::this_thread::get_id();
        }
        output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("rolls"));
    });
    ASSERT_TRUE(waitUntil([&] { return rolling.load(); }));
    output.MessageHandler(QtWarningMsg, context("vyx.test"), QStringLiteral("meanwhile"));
    otherDone.store(true);
    rollingThread.join();

    const QString second = output.currentLogFile();
    ASSERT_NE(second, first);
    EXPECT_TRUE(readLines(first).last().startsWith(QStringLiteral("[W] meanwhile")));
    ASSERT_EQ(readLines(second).size(), 1);
    EXPECT_TRUE(readLines(second).first().startsWith(QStringLiteral("[W] rolls")));
}

TEST_F(LoggerFileOutputTest, ConcurrentWritersLoseNoLine)
{
    LoggerFileOutput output(folder(), 20000, steppingClock());
    ASSERT_TRUE(output.Initialize({}));
    constexpr int kThreads = 4;
    constexpr int kPerThread = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&output, t] {
            for (int i = 0; i < kPerThread; ++i) {
                output.MessageHandler(QtDebugMsg, context("vyx.test"), QStringLiteral("t%1 m%2").arg(t).arg(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int lines = 0;
    for (const QString& file : logFiles()) {
        for (const QString& line : readLines(folder() + file)) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("[ ] t"))) << line.toStdString();
            ++lines;
        }
    }
    EXPECT_EQ(lines, kThreads * kPerThread);
}

TEST(LoggerSentryOutputTest, BreadcrumbsAreHeldUntilCrashReportingStartsAndMessagesPassOn)
{
    platform::setCrashBreadcrumbs(nullptr);
    auto recording = std::make_shared<Recording>();
    LoggerSentryOutput sentry;
    sentry.AddFilter(std::make_unique<RecordingOutput>(recording));
    // Unlike the filter it derives from, it drops nothing and adds no prefix.
    EXPECT_TRUE(sentry.Initialize({ QStringLiteral("-dthreadname") }));

    sentry.MessageHandler(QtWarningMsg, context("vyx.network"), QStringLiteral("early"));
    sentry.MessageHandler(QtDebugMsg, context("default"), QStringLiteral("default debug"));
    sentry.MessageHandler(QtWarningMsg, context("default"), QStringLiteral("x is specified with non-relative URL"));
    sentry.MessageHandler(QtDebugMsg, context(nullptr), QStringLiteral("uncategorised debug"));

    auto trail = std::make_shared<platform::RecordingCrashBreadcrumbs>();
    platform::setCrashBreadcrumbs(trail);
    EXPECT_TRUE(trail->breadcrumbs().empty());
    // A message that is no breadcrumb itself still hands over what was held.
    sentry.MessageHandler(QtDebugMsg, context("default"), QStringLiteral("flushes"));
    ASSERT_EQ(trail->breadcrumbs().size(), 1u);
    EXPECT_EQ(trail->breadcrumbs()[0].message, QStringLiteral("early"));

    sentry.MessageHandler(QtDebugMsg, context("vyx.a"), QStringLiteral("debug"));
    sentry.MessageHandler(QtInfoMsg, context("default"), QStringLiteral("info"));
    sentry.MessageHandler(QtCriticalMsg, context(nullptr), QStringLiteral("critical"));
    sentry.MessageHandler(QtFatalMsg, context("vyx.a"), QStringLiteral("fatal"));
    platform::setCrashBreadcrumbs(nullptr);

    const std::vector<platform::CrashBreadcrumb> crumbs = trail->breadcrumbs();
    ASSERT_EQ(crumbs.size(), 5u);
    const std::tuple<const char*, const char*, const char*> expected[] = {
        { "warning", "vyx.network", "early" },
        { "debug", "vyx.a", "debug" },
        { "info", "default", "info" },
        { "error", "", "critical" },
        { "fatal", "vyx.a", "fatal" },
    };
    for (size_t i = 0; i < crumbs.size(); ++i) {
        EXPECT_EQ(crumbs[i].level, QLatin1String(std::get<0>(expected[i])));
        EXPECT_EQ(crumbs[i].category, QLatin1String(std::get<1>(expected[i])));
        EXPECT_EQ(crumbs[i].message, QLatin1String(std::get<2>(expected[i])));
    }
    EXPECT_EQ(recording->texts().size(), 9);
    EXPECT_EQ(recording->texts().first(), QStringLiteral("early"));
}

TEST(LoggerSentryOutputTest, HeldBreadcrumbsAreBounded)
{
    platform::setCrashBreadcrumbs(nullptr);
    LoggerSentryOutput sentry;
    const int total = static_cast<int>(LoggerSentryOutput::kMaxHeldBreadcrumbs) + 50;
    for (int i = 0; i < total; ++i) {
        sentry.MessageHandler(QtWarningMsg, context("vyx.a"), QStringLiteral("m%1").arg(i));
    }
    auto trail = std::make_shared<platform::RecordingCrashBreadcrumbs>();
    platform::setCrashBreadcrumbs(trail);
    sentry.MessageHandler(QtWarningMsg, context("vyx.a"), QStringLiteral("last"));
    platform::setCrashBreadcrumbs(nullptr);
    const auto crumbs = trail->breadcrumbs();
    ASSERT_EQ(crumbs.size(), LoggerSentryOutput::kMaxHeldBreadcrumbs + 1);
    EXPECT_EQ(crumbs.front().message, QStringLiteral("m50"));
    EXPECT_EQ(crumbs.back().message, QStringLiteral("last"));
}
