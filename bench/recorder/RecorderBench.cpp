// The recorder's two costs: what one 256-frame stereo period costs the audio thread (a copy into
// the ring; the budget is 5.805 ms at 44.1 kHz), and what one second of stereo audio costs the
// writer thread to dither, convert and write (it must stay far below one second).
#include "QuorinDazuza/ChannelRecorder.h"
#include "QuorinDazuza/WavWriter.h"
#include "QuorinDazuza/qhStreamInfo.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

namespace {

constexpr unsigned kPeriod = 256;

void BM_RecorderAudioPeriod(benchmark::State& state)
{
    QTemporaryDir dir;
    qhStreamInfo info;
    info.setSampleRate(44100.0f);
    auto recorder = vyx::make<ChannelRecorder>();
    recorder->reset(&info);
    std::vector<float> left(kPeriod, 0.25f), right(kPeriod, -0.25f);
    float* in[] = { left.data(), right.data() };
    long position = 0;
    int file = 0;
    int periods = 0;
    recorder->startRecording(QFileInfo(dir.filePath(QString("b%1.wav").arg(file++))));
    for (auto _ : state) {
        recorder->audio(2, in, 0, nullptr, kPeriod, position, 0);
        // Stay below the ring's four seconds whatever the writer manages meanwhile.
        if (++periods == 600) {
            state.PauseTiming();
            recorder->stopRecording();
            recorder->startRecording(QFileInfo(dir.filePath(QString("b%1.wav").arg(file++))));
            periods = 0;
            state.ResumeTiming();
        }
    }
    recorder->stopRecording();
}
BENCHMARK(BM_RecorderAudioPeriod);

void BM_WriterOneSecondStereo(benchmark::State& state)
{
    QTemporaryDir dir;
    std::vector<float> planar(2 * 44100);
    for (size_t i = 0; i < planar.size(); ++i) {
        planar[i] = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
    }
    std::ofstream out(dir.filePath("w.wav").toStdString(), std::ios::binary | std::ios::trunc);
    WavWriter writer(&out, 44100, 24, 2);
    writer.startDataSegment();
    for (auto _ : state) {
        if (!writer.writeAndConvertToInterleaved24bitData(planar.data(), static_cast<int>(planar.size()), 2)) {
            out.seekp(44);
        }
        state.PauseTiming();
        out.seekp(44);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 44100 * 6);
}
BENCHMARK(BM_WriterOneSecondStereo)->Unit(benchmark::kMillisecond);

} // namespace
