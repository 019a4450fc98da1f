#include "vyx/RingBuffer.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

// Producer appends records of the given size, the consumer reads them all and discards them.
static void BM_RingBufferAppendReadDiscard(benchmark::State& state)
{
    const int recordSize = int(state.range(0));
    constexpr int kRecords = 64;
    const QByteArray record(recordSize, 'r');
    QByteArray sink(recordSize, 0);
    vyxUtils::RingBuffer buffer;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i)
            buffer.push(record.constData(), recordSize);
        buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        for (int i = 0; i < kRecords; ++i)
            buffer.read(sink.data(), recordSize);
        buffer.closeAndTruncate();
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * recordSize);
}
BENCHMARK(BM_RingBufferAppendReadDiscard)->Arg(16)->Arg(256)->Arg(4096);

// Whole arrays are queued without copying.
static void BM_RingBufferPushShared(benchmark::State& state)
{
    const QByteArray packet(int(state.range(0)), 'p');
    vyxUtils::RingBuffer buffer;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            buffer.push(packet);
        buffer.pop(int(buffer.size()));
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_RingBufferPushShared)->Arg(1024)->Arg(65534);
