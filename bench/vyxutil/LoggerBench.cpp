#include "vyx/LoggerFileOutput.h"
#include "vyx/LoggerFilter.h"
#include "vyx/LoggerFilterRepeats.h"
#include "vyx/LoggerSentryOutput.h"
#include "vyx/LoggerSource.h"
#include "vyx/LoggerStandardOutput.h"
#include "vyx/MultilineSplit.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

Q_LOGGING_CATEGORY(lcBench, "vyx.bench")

// The chain as the program builds it, ending in `output`.
std::unique_ptr<LoggerSource> makeChain(std::unique_ptr<LoggerClientInterface> output, bool collapseRepeats = true)
{
    auto source = std::make_unique<LoggerSource>();
    source->AddFilter(std::make_unique<LoggerFilter>());
    if (collapseRepeats) {
        source->AddFilter(std::make_unique<LoggerFilterRepeats>());
    }
    source->AddFilter(std::make_unique<LoggerSentryOutput>());
    source->AddFilter(std::move(output));
    return source;
}

const QMessageLogContext kContext("Bench.cpp", 42, "void bench()", "vyx.bench");

// Distinct lines (nothing collapses), through the chain to a rotating log file.
void BM_ChainToFile(benchmark::State& state)
{
    QTemporaryDir folder;
    auto source = makeChain(std::make_unique<LoggerFileOutput>(
        folder.path() + QStringLiteral("/"), LoggerFileOutput::kMaxFileSize, &QDateTime::currentDateTimeUtc));
    source->Initialize({});
    const QString text = QStringLiteral("Loaded track %1 on deck 2 from /media/usb1/Music/track.mp3");
    int i = 0;
    for (auto _ : state) {
        source->MessageHandler(QtWarningMsg, kContext, text.arg(i++));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainToFile);

// One warning through the file output alone, from one or several threads at once: compare with
// BM_PlainWrite, the write(2) of the same bytes to a file kept open.
void BM_FileOutputLine(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> folder;
    static std::unique_ptr<LoggerFileOutput> output;
    if (state.thread_index() == 0) {
        folder = std::make_unique<QTemporaryDir>();
        output = std::make_unique<LoggerFileOutput>(
            folder->path() + QStringLiteral("/"), LoggerFileOutput::kMaxFileSize, &QDateTime::currentDateTimeUtc);
        output->Initialize({});
    }
    const QString text = QStringLiteral("Loaded track on deck 2 from track.mp3");
    for (auto _ : state) {
        output->MessageHandler(QtWarningMsg, kContext, text);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        output.reset();
        folder.reset();
    }
}
BENCHMARK(BM_FileOutputLine)->Threads(1)->Threads(4)->UseRealTime();

// The floor for BM_FileOutputLine: the finished line of the file output (116 characters of
// message, time stamp and category) appended with write(2) to an open file.
void BM_PlainWrite(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> folder;
    static int fd = -1;
    if (state.thread_index() == 0) {
        folder = std::make_unique<QTemporaryDir>();
        fd = ::open(QFile::encodeName(folder->filePath(QStringLiteral("plain.txt"))).constData(),
            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    const QByteArray line = QByteArray("[W] Loaded track on deck 2 from track.mp3") + QByteArray(78, ' ')
        + " [2024-03-05T14:07:09.042Z] [vyx.bench               ]\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, line.constData(), static_cast<size_t>(line.size())));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        ::close(fd);
        folder.reset();
    }
}
BENCHMARK(BM_PlainWrite)->Threads(1)->Threads(4)->UseRealTime();

// The same line over and over: each one only compared with the last and counted.
void BM_ChainRepeatCollapsed(benchmark::State& state)
{
    QTemporaryDir folder;
    auto source = makeChain(std::make_unique<LoggerFileOutput>(
        folder.path() + QStringLiteral("/"), LoggerFileOutput::kMaxFileSize, &QDateTime::currentDateTimeUtc));
    source->Initialize({});
    const QString text = QStringLiteral("Buffer underrun on channel 1");
    for (auto _ : state) {
        source->MessageHandler(QtWarningMsg, kContext, text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainRepeatCollapsed);

// From Qt's logging macro through the installed handler to the console output (discarded).
void BM_QtMacroToStandardOutput(benchmark::State& state)
{
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    {
        auto source = makeChain(std::make_unique<LoggerStandardOutput>());
        source->Initialize({});
        int i = 0;
        for (auto _ : state) {
            qCWarning(lcBench) << "Loaded track" << i++ << "on deck" << 2;
            if (sink.tellp() > (1 << 20)) {
                sink.str(std::string());
            }
        }
    }
    std::cout.rdbuf(previous);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtMacroToStandardOutput);

// Cutting a long message into the file's fixed-width pieces.
void BM_MultilineSplit(benchmark::State& state)
{
    const QString text
        = QStringLiteral("/media/usb1/Vantor Library/Database2/m.db ").repeated(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MultilineSplit(text));
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_MultilineSplit)->Arg(1)->Arg(10);

} // namespace
