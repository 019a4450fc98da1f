// Reads an 8 MiB file in 4 KiB blocks the way the FLAC reader's callbacks do (end test, read, end
// test) through a local file object, beside the same reads through a bare QFile in the same run.
// Run: bench/filelayer_bench; compare the two times (ratio = file layer / QFile).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryFile>

#include <memory>
#include <vector>

#include "FileFormats/vyxFileFactory.h"

namespace {

constexpr int64_t kFileBytes = 8 << 20;
constexpr int64_t kBlock = 4096;

const QString& mediaFile()
{
    static std::unique_ptr<QTemporaryFile> file = [] {
        auto f = std::make_unique<QTemporaryFile>();
        f->open();
        const QByteArray block(1 << 20, 'x');
        for (int64_t i = 0; i < kFileBytes / block.size(); ++i) {
            f->write(block);
        }
        f->flush();
        return f;
    }();
    static const QString name = file->fileName();
    return name;
}

void BM_QFileReads(benchmark::State& state)
{
    std::vector<char> buffer(kBlock);
    for (auto _ : state) {
        QFile file(mediaFile());
        file.open(QIODevice::ReadOnly);
        // QFile::atEnd asks the size itself: the floor stops on a short read instead.
        while (file.read(buffer.data(), kBlock) == kBlock) { }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_QFileReads)->Unit(benchmark::kMillisecond);

void BM_FileLayerReadsWithEndTests(benchmark::State& state)
{
    auto factory = std::make_shared<vyxFileFactory>(false);
    std::vector<char> buffer(kBlock);
    for (auto _ : state) {
        vyx::refptr<vyxFile> file = factory->createFile(mediaFile().toUtf8().constData(), false);
        file->open(std::ios_base::in | std::ios_base::binary);
        while (!file->eof()) {
            benchmark::DoNotOptimize(file->read(buffer.data(), kBlock));
            benchmark::DoNotOptimize(file->eof());
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_FileLayerReadsWithEndTests)->Unit(benchmark::kMillisecond);

} // namespace
