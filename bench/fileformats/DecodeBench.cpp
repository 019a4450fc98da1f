// Decodes each supported format from start to end, as a deck's streaming threads do, and reports
// frames per second. Run: bench/fileformats_bench (see bench/fileformats.cmake for the shell
// lines that time FFmpeg's and libFLAC's own command-line decoders on the same files).
#include <benchmark/benchmark.h>

#include <QString>

#include <vector>

#include "FileFormats/vyxFileFormats.h"

namespace {

void decode(benchmark::State& state, const char* name, bool stereo)
{
    vyxFileFormats formats;
    const QString path = QStringLiteral(FILEFORMATS_MEDIA_DIR "/") + QString::fromUtf8(name);
    auto reader = formats.createReaderFor(path);
    if (!reader) {
        state.SkipWithError("no reader");
        return;
    }
    const unsigned channels = reader->numChannels();
    const uint32_t block = 4096;
    std::vector<float> interleaved(size_t(block) * channels), left(block), right(block);
    int64_t frames = 0;
    for (auto _ : state) {
        int64_t at = 0;
        for (;;) {
            const uint32_t got = stereo
                ? reader->getFramesAsStereo(left.data(), right.data(), at, block)
                : reader->getSamples(interleaved.data(), at * channels, block * channels) / channels;
            if (got == 0) {
                break;
            }
            at += got;
        }
        frames += at;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

#define DECODE_BENCH(label, file)                                                                                      \
    void BM_##label(benchmark::State& state)                                                                           \
    {                                                                                                                  \
        decode(state, file, false);                                                                                    \
    }                                                                                                                  \
    BENCHMARK(BM_##label);                                                                                             \
    void BM_##label##_stereo(benchmark::State& state)                                                                  \
    {                                                                                                                  \
        decode(state, file, true);                                                                                     \
    }                                                                                                                  \
    BENCHMARK(BM_##label##_stereo);

DECODE_BENCH(Mp3, "tone_44k_stereo.mp3")
DECODE_BENCH(AacM4a, "tone_44k_stereo.m4a")
DECODE_BENCH(AacAdts, "tone_44k_stereo.aac")
DECODE_BENCH(Alac, "ramp_44k_stereo_alac.m4a")
DECODE_BENCH(Wav, "ramp_44k_stereo.wav")
DECODE_BENCH(Aiff, "ramp_44k_stereo.aiff")
DECODE_BENCH(Flac, "ramp_44k_stereo.flac")
DECODE_BENCH(OggFlac, "ramp_44k_stereo.oga")
DECODE_BENCH(Vorbis, "tone_44k_stereo.ogg")

} // namespace
