// Decoding speed of every reader on 300 s files, each beside a plain decode loop over the same
// file with the codec library alone (libav* with its own file I/O, libFLAC on a stdio file,
// libvorbisfile's ov_read_float), producing the same 32-bit float output. Times are the
// thread's CPU time. Counters:
//   ratio        median over the iterations of (reader time / reference time) for a whole file
//   ref_ms       median reference time for the whole file
//   open_ms      opening the reader (for MP3 and raw ADTS this counts the packets)
// and for the jump benchmark: microseconds per random jump with a 4,096-frame read, beside the
// microseconds of one 4,096-frame block read sequentially.
//
// The files are made by make_bench_media.sh into $VANTOR_BENCH_MEDIA (default
// /tmp/vantor-bench-media) the first time they are missing.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}
#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "FileFormats/vyxFileFormats.h"

namespace {

// The thread's own CPU time: the machine may be busy with other work while this runs.
struct Clock
{
    using time_point = double;
    static double now()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }
};

double msSince(double start)
{
    return Clock::now() - start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::string mediaDir()
{
    const char* env = std::getenv("VANTOR_BENCH_MEDIA");
    return env && *env ? env : "/tmp/vantor-bench-media";
}

std::string media(const char* name)
{
    static std::once_flag made;
    std::call_once(made, [] {
        const std::string dir = mediaDir();
        const std::string check = "test -s '" + dir + "/bench.ogg'";
        if (std::system(check.c_str()) != 0) {
            const std::string make = "bash '" FILEFORMATS_BENCH_DIR "/make_bench_media.sh' '" + dir + "'";
            if (std::system(make.c_str()) != 0) {
                std::abort();
            }
        }
    });
    return mediaDir() + "/" + name;
}

enum class Kind
{
    Ffmpeg,
    Flac,
    Vorbis
};

struct Format
{
    const char* label;
    const char* file;
    Kind kind;
};

const Format kFormats[] = {
    { "mp3", "bench.mp3", Kind::Ffmpeg },
    { "m4a", "bench.m4a", Kind::Ffmpeg },
    { "aac", "bench.aac", Kind::Ffmpeg },
    { "alac", "bench_alac.m4a", Kind::Ffmpeg },
    { "wav", "bench.wav", Kind::Ffmpeg },
    { "aiff", "bench.aiff", Kind::Ffmpeg },
    { "flac", "bench.flac", Kind::Flac },
    { "vorbis", "bench.ogg", Kind::Vorbis },
};

constexpr uint32_t kBlock = 4096;

// Plain libav* decode of the whole file into float buffers of kBlock frames.
class FfmpegReference
{
public:
    FfmpegReference(const std::string& path, bool planar)
    {
        avformat_open_input(&m_format, path.c_str(), nullptr, nullptr);
        avformat_find_stream_info(m_format, nullptr);
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        m_codec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar);
        avcodec_open2(m_codec, codec, nullptr);
        m_channels = m_codec->ch_layout.nb_channels;
        m_planar = planar;
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        if (!planar) {
            av_channel_layout_copy(&out, &m_codec->ch_layout);
        }
        swr_alloc_set_opts2(&m_swr, &out, planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT, m_codec->sample_rate,
            &m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        swr_init(m_swr);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        m_left.resize(kBlock * 8);
        m_right.resize(kBlock * 8);
    }
    ~FfmpegReference()
    {
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    int64_t decodeAll()
    {
        av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_codec);
        int64_t frames = 0;
        while (av_read_frame(m_format, m_packet) >= 0) {
            if (m_packet->stream_index == m_stream) {
                avcodec_send_packet(m_codec, m_packet);
                while (avcodec_receive_frame(m_codec, m_frame) == 0) {
                    frames += convert();
                }
            }
            av_packet_unref(m_packet);
        }
        avcodec_send_packet(m_codec, nullptr);
        while (avcodec_receive_frame(m_codec, m_frame) == 0) {
            frames += convert();
        }
        return frames;
    }

private:
    int convert()
    {
        const int n = m_frame->nb_samples;
        if (size_t(n) * 8 > m_left.size()) {
            m_left.resize(size_t(n) * 8);
            m_right.resize(size_t(n) * 8);
        }
        uint8_t* out[2] = { reinterpret_cast<uint8_t*>(m_left.data()), reinterpret_cast<uint8_t*>(m_right.data()) };
        const int got = swr_convert(m_swr, out, n, const_cast<const uint8_t**>(m_frame->extended_data), n);
        av_frame_unref(m_frame);
        benchmark::DoNotOptimize(m_left.data());
        return got;
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_stream = -1;
    int m_channels = 0;
    bool m_planar = false;
    std::vector<float> m_left, m_right;
};

// libFLAC's own loop on a stdio file, converting each block to interleaved floats.
class FlacReference
{
public:
    explicit FlacReference(const std::string& path)
    {
        m_decoder = FLAC__stream_decoder_new();
        FLAC__stream_decoder_set_md5_checking(m_decoder, true);
        FLAC__stream_decoder_init_file(m_decoder, path.c_str(), &write, nullptr, &error, this);
        FLAC__stream_decoder_process_until_end_of_metadata(m_decoder);
    }
    ~FlacReference() { FLAC__stream_decoder_delete(m_decoder); }

    int64_t decodeAll()
    {
        m_frames = 0;
        FLAC__stream_decoder_seek_absolute(m_decoder, 0);
        FLAC__stream_decoder_process_until_end_of_stream(m_decoder);
        return m_frames;
    }

private:
    static FLAC__StreamDecoderWriteStatus write(
        const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client)
    {
        auto* self = static_cast<FlacReference*>(client);
        const unsigned channels = frame->header.channels;
        const unsigned size = frame->header.blocksize;
        self->m_samples.resize(size_t(size) * channels);
        const float scale = 1.0f / float((1u << (frame->header.bits_per_sample - 1)) - 1);
        float* out = self->m_samples.data();
        for (unsigned i = 0; i < size; ++i) {
            for (unsigned c = 0; c < channels; ++c) {
                *out++ = float(buffer[c][i]) * scale;
            }
        }
        benchmark::DoNotOptimize(self->m_samples.data());
        self->m_frames += size;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) { }

    FLAC__StreamDecoder* m_decoder = nullptr;
    std::vector<float> m_samples;
    int64_t m_frames = 0;
};

// libvorbisfile's ov_read_float loop, interleaving into a block.
class VorbisReference
{
public:
    explicit VorbisReference(const std::string& path)
    {
        ov_fopen(path.c_str(), &m_file);
        m_channels = ov_info(&m_file, 0)->channels;
        m_samples.resize(size_t(kBlock) * m_channels);
    }
    ~VorbisReference() { ov_clear(&m_file); }

    int64_t decodeAll()
    {
        ov_pcm_seek(&m_file, 0);
        int64_t frames = 0;
        float** pcm = nullptr;
        int bitstream = 0;
        for (long got; (got = ov_read_float(&m_file, &pcm, kBlock, &bitstream)) > 0;) {
            for (long i = 0; i < got; ++i) {
                for (int c = 0; c < m_channels; ++c) {
                    m_samples[size_t(i) * m_channels + c] = pcm[c][i];
                }
            }
            benchmark::DoNotOptimize(m_samples.data());
            frames += got;
        }
        return frames;
    }

private:
    OggVorbis_File m_file {};
    int m_channels = 0;
    std::vector<float> m_samples;
};

int64_t referenceDecode(const Format& format, bool stereo)
{
    const std::string path = media(format.file);
    switch (format.kind) {
    case Kind::Flac: {
        static std::unique_ptr<FlacReference> flac;
        if (!flac) {
            flac = std::make_unique<FlacReference>(path);
        }
        return flac->decodeAll();
    }
    case Kind::Vorbis: {
        static std::unique_ptr<VorbisReference> vorbis;
        if (!vorbis) {
            vorbis = std::make_unique<VorbisReference>(path);
        }
        return vorbis->decodeAll();
    }
    case Kind::Ffmpeg:
        break;
    }
    FfmpegReference reference(path, stereo);
    return reference.decodeAll();
}

int64_t readerDecode(vyxAudioFormatReader& reader, bool stereo, std::vector<float>& interleaved,
    std::vector<float>& left, std::vector<float>& right)
{
    const unsigned channels = reader.numChannels();
    int64_t at = 0;
    for (;;) {
        const uint32_t got = stereo
            ? reader.getFramesAsStereo(left.data(), right.data(), at, kBlock)
            : reader.getSamples(interleaved.data(), at * channels, kBlock * channels) / channels;
        if (got == 0) {
            return at;
        }
        at += got;
    }
}

// Whole-file decode through the reader beside the reference, alternating, same file.
void decode(benchmark::State& state, const Format& format, bool stereo)
{
    vyxFileFormats formats;
    const QString path = QString::fromStdString(media(format.file));
    const auto openStart = Clock::now();
    auto reader = formats.createReaderFor(path);
    const double openMs = msSince(openStart);
    if (!reader) {
        state.SkipWithError("no reader");
        return;
    }
    if (stereo && format.kind != Kind::Ffmpeg && reader->numChannels() != 2) {
        state.SkipWithError("stereo output of this reader is its base implementation");
        return;
    }
    std::vector<float> interleaved(size_t(kBlock) * reader->numChannels()), left(kBlock), right(kBlock);
    std::vector<double> ratios, references;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const int64_t referenceFrames = referenceDecode(format, stereo);
        const double referenceMs = msSince(start);
        start = Clock::now();
        frames = readerDecode(*reader, stereo, interleaved, left, right);
        const double readerMs = msSince(start);
        state.SetIterationTime(readerMs / 1000.0);
        ratios.push_back(readerMs / referenceMs);
        references.push_back(referenceMs);
        if (referenceFrames < frames - 4096 || referenceFrames > frames + 4096) {
            state.SkipWithError("reference decoded a different length");
            return;
        }
    }
    state.counters["ratio"] = median(ratios);
    state.counters["ref_ms"] = median(references);
    state.counters["open_ms"] = openMs;
    state.counters["frames"] = double(frames);
}

// 1,000 jumps to random frames, each with a 4,096-frame read, beside sequential 4,096-frame reads.
void jumps(benchmark::State& state, const Format& format)
{
    vyxFileFormats formats;
    auto reader = formats.createReaderFor(QString::fromStdString(media(format.file)));
    if (!reader) {
        state.SkipWithError("no reader");
        return;
    }
    const unsigned channels = reader->numChannels();
    std::vector<float> interleaved(size_t(kBlock) * channels);
    const int64_t last = reader->numFrames() - kBlock;
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> where(0, last);
    std::vector<int64_t> targets(1000);
    for (auto& t : targets) {
        t = where(random);
    }
    double sequentialUs = 0;
    double jumpUs = 0;
    for (auto _ : state) {
        const auto jumpStart = Clock::now();
        for (const int64_t t : targets) {
            benchmark::DoNotOptimize(reader->getSamples(interleaved.data(), t * channels, kBlock * channels));
        }
        jumpUs = msSince(jumpStart) * 1000.0 / double(targets.size());
        state.PauseTiming();
        // One sequential stretch of as many blocks, from the middle.
        const int blocks = 200;
        int64_t at = last / 2;
        reader->getSamples(interleaved.data(), at * channels, kBlock * channels);
        at += kBlock;
        const auto start = Clock::now();
        for (int i = 0; i < blocks; ++i, at += kBlock) {
            reader->getSamples(interleaved.data(), at * channels, kBlock * channels);
        }
        sequentialUs = msSince(start) * 1000.0 / blocks;
        state.ResumeTiming();
    }
    state.counters["jump_us"] = jumpUs;
    state.counters["block_us"] = sequentialUs;
}

void registerAll()
{
    for (const Format& f : kFormats) {
        benchmark::RegisterBenchmark(
            (std::string("Decode/") + f.label).c_str(), [&f](benchmark::State& s) { decode(s, f, false); })
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        if (f.kind == Kind::Ffmpeg) {
            benchmark::RegisterBenchmark(
                (std::string("DecodeStereo/") + f.label).c_str(), [&f](benchmark::State& s) { decode(s, f, true); })
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(
            (std::string("Jumps/") + f.label).c_str(), [&f](benchmark::State& s) { jumps(s, f); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = (registerAll(), true);

} // namespace
