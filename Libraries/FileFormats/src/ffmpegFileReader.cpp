#include "FileFormats/ffmpegFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr int kIoBufferSize = 4096;
constexpr int kMaxMeasurePackets = 99;

void logCallback(void*, int, const char*, va_list) { }

void initializeFfmpegOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_flags(AV_LOG_PRINT_LEVEL);
        // FFmpeg's own complaints about broken files are not the program's messages.
        av_log_set_callback(logCallback);
    });
}

} // namespace

ffmpegFileReader::ffmpegFileReader(vyx::refptr<vyxFile> file, int64_t length, int streamIndex)
    : m_file(std::move(file))
    , m_length(length)
    , m_streamIndex(streamIndex)
{
    initializeFfmpegOnce();
    m_valid = m_file && initialize();
    if (!m_valid) {
        cleanup();
    }
}

ffmpegFileReader::~ffmpegFileReader()
{
    cleanup();
    if (m_file) {
        m_file->close();
    }
    m_fileLocker.reset();
}

bool ffmpegFileReader::initialize()
{
    const std::string name = m_file->fileName();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".wma") == 0) {
        return false;
    }
    return open();
}

bool ffmpegFileReader::open()
{
    m_fileLocker.reset();
    m_fileLocker = openLockedForReading(m_file);
    if (!m_fileLocker) {
        return false;
    }
    m_numberOfStreams = 0;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_formatContext = avformat_alloc_context();
    m_ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!m_frame || !m_packet || !m_formatContext || !m_ioBuffer) {
        return false;
    }
    m_ioContext = avio_alloc_context(m_ioBuffer, kIoBufferSize, 0, this, _ffmpegRead, nullptr, _ffmpegSeek);
    if (!m_ioContext) {
        return false;
    }
    m_formatContext->pb = m_ioContext;
    m_formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m_formatContext, nullptr, nullptr, nullptr) != 0) {
        // The context is freed by FFmpeg on failure.
        m_formatContext = nullptr;
        return false;
    }
    if (avformat_find_stream_info(m_formatContext, nullptr) < 0 || m_formatContext->nb_streams < 1) {
        return false;
    }
    bool opened = false;
    for (unsigned i = 0; i < m_formatContext->nb_streams; ++i) {
        if (m_formatContext->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        const int wanted = m_streamIndex;
        opened = openStream(int(i));
        if (opened && (wanted == -1 || wanted == int(i))) {
            return true;
        }
        ++m_numberOfStreams;
    }
    return opened;
}

bool ffmpegFileReader::openStream(int index)
{
    if (m_stream) {
        freeStream();
        m_length = 0;
    }
    if (index < 0 || unsigned(index) >= m_formatContext->nb_streams) {
        return false;
    }
    m_stream = m_formatContext->streams[index];
    m_streamIndex = index;
    if (!createCodecContext()) {
        freeStream();
        m_length = 0;
        return false;
    }
    if (m_length == 0) {
        calculateStreamLength();
    }
    resetCurrentPosition();
    if (!createResampleContext()) {
        freeStream();
        freeResampleContext();
        m_length = 0;
        return false;
    }
    if (!measureStreamOffset()) {
        freeStream();
        freeResampleContext();
        return false;
    }
    return true;
}

bool ffmpegFileReader::createCodecContext()
{
    const AVCodec* decoder = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!decoder) {
        return false;
    }
    m_codecContext = avcodec_alloc_context3(decoder);
    if (!m_codecContext || avcodec_parameters_to_context(m_codecContext, m_stream->codecpar) < 0) {
        return false;
    }
    // Needed for the decoder to move timestamps past the samples it trims.
    m_codecContext->pkt_timebase = m_stream->time_base;
    av_opt_set(m_codecContext->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(m_codecContext, decoder, nullptr) != 0) {
        return false;
    }
    const int channels = m_codecContext->ch_layout.nb_channels;
    if (channels <= 0 || m_codecContext->sample_rate <= 0) {
        return false;
    }
    // Containers often state no or a wrong layout; the default for the count is what we mix from.
    av_channel_layout_uninit(&m_codecContext->ch_layout);
    av_channel_layout_default(&m_codecContext->ch_layout, channels);
    m_channels = channels;
    m_bytesPerSample = av_get_bytes_per_sample(m_codecContext->sample_fmt);
    if (m_bytesPerSample <= 0) {
        return false;
    }
    m_planar = av_sample_fmt_is_planar(m_codecContext->sample_fmt) != 0;
    return true;
}

bool ffmpegFileReader::createResampleContext()
{
    AVChannelLayout layout;
    av_channel_layout_copy(&layout, &m_codecContext->ch_layout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int rate = m_codecContext->sample_rate;
    const AVSampleFormat format = m_codecContext->sample_fmt;
    bool ok
        = swr_alloc_set_opts2(&m_converter, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, format, rate, 0, nullptr) >= 0
        && swr_init(m_converter) >= 0;
    ok = ok
        && swr_alloc_set_opts2(&m_stereoConverter, &stereo, AV_SAMPLE_FMT_FLT, rate, &layout, format, rate, 0, nullptr)
            >= 0
        && swr_init(m_stereoConverter) >= 0;
    av_channel_layout_uninit(&layout);
    return ok;
}

void ffmpegFileReader::calculateStreamLength()
{
    if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0) {
        m_length = timeBaseToFrameNumber(m_stream->duration);
    } else if (m_formatContext->duration != AV_NOPTS_VALUE && m_formatContext->duration > 0) {
        m_length = av_rescale(m_formatContext->duration, m_codecContext->sample_rate, AV_TIME_BASE);
    } else {
        m_length = 0;
    }
}

int64_t ffmpegFileReader::frameNumberToTimeBase(int64_t frame) const
{
    const AVRational tb = m_stream->time_base;
    return av_rescale_rnd(frame, tb.den, int64_t(m_codecContext->sample_rate) * tb.num, AV_ROUND_DOWN);
}

int64_t ffmpegFileReader::timeBaseToFrameNumber(int64_t timestamp) const
{
    const AVRational tb = m_stream->time_base;
    return av_rescale_rnd(timestamp, int64_t(m_codecContext->sample_rate) * tb.num, tb.den, AV_ROUND_NEAR_INF);
}

int64_t ffmpegFileReader::frameTimestamp() const
{
    if (m_frame->pts != AV_NOPTS_VALUE) {
        return timeBaseToFrameNumber(m_frame->pts);
    }
    if (m_frame->pkt_dts != AV_NOPTS_VALUE) {
        return timeBaseToFrameNumber(m_frame->pkt_dts);
    }
    return m_nextTimestampFrames;
}

// Next decoded frame of the selected stream into m_frame; false at the end or on a read error.
bool ffmpegFileReader::decodeNextFrame()
{
    for (int attempts = 0;; ++attempts) {
        const int received = avcodec_receive_frame(m_codecContext, m_frame);
        if (received == 0) {
            // A frame whose shape differs from the stream's would overrun the converter.
            if (m_frame->ch_layout.nb_channels != m_channels || m_frame->format != m_codecContext->sample_fmt
                || m_frame->nb_samples <= 0) {
                av_frame_unref(m_frame);
                continue;
            }
            return true;
        }
        if (received != AVERROR(EAGAIN) || m_draining) {
            return false;
        }
        const int read = av_read_frame(m_formatContext, m_packet);
        if (read < 0) {
            m_draining = true;
            avcodec_send_packet(m_codecContext, nullptr);
            continue;
        }
        if (m_packet->stream_index != m_streamIndex) {
            av_packet_unref(m_packet);
            continue;
        }
        // A packet the decoder refuses is skipped; the next one may decode.
        avcodec_send_packet(m_codecContext, m_packet);
        av_packet_unref(m_packet);
    }
}

bool ffmpegFileReader::measureStreamOffset()
{
    int result = avformat_seek_file(
        m_formatContext, m_streamIndex, INT64_MIN, -10000, INT64_MAX, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_FRAME);
    if (result < 0) {
        result = av_seek_frame(m_formatContext, m_streamIndex, 0, AVSEEK_FLAG_BYTE);
    }
    if (result < 0) {
        return false;
    }
    avcodec_flush_buffers(m_codecContext);
    m_draining = false;
    m_startSkipSamples = 0;
    bool firstPacket = true;
    for (int packets = 0; packets < kMaxMeasurePackets; ++packets) {
        if (av_read_frame(m_formatContext, m_packet) < 0) {
            return false;
        }
        if (m_packet->stream_index != m_streamIndex) {
            av_packet_unref(m_packet);
            continue;
        }
        if (firstPacket) {
            firstPacket = false;
            if (m_packet->pts != AV_NOPTS_VALUE) {
                m_startPosition = timeBaseToFrameNumber(m_packet->pts);
            }
            // Only MP3 declares an encoder delay of its own to skip (the encoder header); what an
            // MP4 edit list trims is part of the container's timeline.
            size_t size = 0;
            const uint8_t* skip = av_packet_get_side_data(m_packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
            if (skip && size >= 4 && m_codecContext->codec_id == AV_CODEC_ID_MP3) {
                m_startSkipSamples
                    = int64_t(skip[0]) | int64_t(skip[1]) << 8 | int64_t(skip[2]) << 16 | int64_t(skip[3]) << 24;
            }
        }
        const int sent = avcodec_send_packet(m_codecContext, m_packet);
        av_packet_unref(m_packet);
        if (sent < 0) {
            continue;
        }
        if (avcodec_receive_frame(m_codecContext, m_frame) == 0) {
            const int64_t ts = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : m_frame->pkt_dts;
            av_frame_unref(m_frame);
            avcodec_flush_buffers(m_codecContext);
            if (ts == AV_NOPTS_VALUE || ts >= 0x1000000) {
                return false;
            }
            m_streamOffset = timeBaseToFrameNumber(ts) - m_startSkipSamples;
            resetCurrentPosition();
            return true;
        }
    }
    return false;
}

// Codec frames decoded before the target after a jump, so that the target's samples come out as
// a continuous read gives them: three cover the overlap of transform codecs; MP3's bit reservoir
// reaches back up to 511 bytes, which at low bitrates spans several more frames.
int ffmpegFileReader::prerollFrames() const
{
    return m_codecContext->codec_id == AV_CODEC_ID_MP3 ? 16 : 3;
}

bool ffmpegFileReader::seek(int64_t frame)
{
    if (continuousReading(frame)) {
        return true;
    }
    int64_t target
        = frame + m_streamOffset + m_startSkipSamples - prerollFrames() * int64_t(m_codecContext->frame_size);
    if (target < m_startPosition) {
        target = m_startPosition;
    }
    const int64_t timestamp = frameNumberToTimeBase(target);
    if (avformat_seek_file(m_formatContext, m_streamIndex, timestamp - 10000, timestamp, timestamp, AVSEEK_FLAG_ANY) < 0
        && avformat_seek_file(m_formatContext, m_streamIndex, INT64_MIN, timestamp, timestamp, 0) < 0) {
        return false;
    }
    // A new decoder rather than a flushed one: some decoders keep state across a flush, and a
    // jump must give the same samples whatever was decoded before it.
    avcodec_free_context(&m_codecContext);
    if (!createCodecContext()) {
        avcodec_free_context(&m_codecContext);
        return false;
    }
    m_draining = false;
    m_pendingFrames = 0;
    m_pendingOffset = 0;
    return true;
}

void ffmpegFileReader::deliver(Output output, const float* source, uint32_t frames, float* interleaved, float* left,
    float* right, uint32_t offset) const
{
    if (output == Output::Interleaved) {
        std::copy_n(source, size_t(frames) * m_channels, interleaved + size_t(offset) * m_channels);
    } else {
        for (uint32_t i = 0; i < frames; ++i) {
            left[offset + i] = source[2 * i];
            right[offset + i] = source[2 * i + 1];
        }
    }
}

uint32_t ffmpegFileReader::readFrames(
    Output output, float* interleaved, float* left, float* right, int64_t frame, uint32_t frameCount)
{
    if (!m_codecContext || frame < 0) {
        return 0;
    }
    const unsigned width = output == Output::Interleaved ? unsigned(m_channels) : 2;
    if (!continuousReading(frame) || m_pendingOutput != output) {
        m_currentPosition = m_startPosition - 1;
        if (!seek(frame)) {
            return 0;
        }
        m_pendingOutput = output;
    }
    uint32_t delivered = 0;
    if (m_pendingFrames > 0) {
        const uint32_t use = uint32_t(std::min<size_t>(m_pendingFrames, frameCount));
        deliver(output, m_pending.data() + m_pendingOffset * width, use, interleaved, left, right, 0);
        m_pendingOffset += use;
        m_pendingFrames -= use;
        delivered = use;
    }
    int64_t expected = frame + delivered + m_streamOffset;
    SwrContext* converter = output == Output::Interleaved ? m_converter : m_stereoConverter;
    while (delivered < frameCount && decodeNextFrame()) {
        const int64_t start = frameTimestamp() - m_startSkipSamples;
        const int samples = m_frame->nb_samples;
        m_nextTimestampFrames = frameTimestamp() + samples;
        int64_t skip = expected - start;
        if (skip < 0) {
            skip = 0;
        }
        if (skip >= samples) {
            av_frame_unref(m_frame);
            continue;
        }
        if (m_converted.size() < size_t(samples) * width) {
            m_converted.resize(size_t(samples) * width);
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(m_converted.data());
        const int converted
            = swr_convert(converter, &out, samples, const_cast<const uint8_t**>(m_frame->extended_data), samples);
        av_frame_unref(m_frame);
        if (converted < 0) {
            return 0;
        }
        if (converted <= skip) {
            continue;
        }
        const uint32_t available = uint32_t(converted - skip);
        const uint32_t use = std::min(available, frameCount - delivered);
        deliver(output, m_converted.data() + size_t(skip) * width, use, interleaved, left, right, delivered);
        delivered += use;
        expected += use;
        if (use < available) {
            const size_t rest = size_t(available - use) * width;
            if (m_pending.size() < rest) {
                m_pending.resize(rest);
            }
            std::copy_n(m_converted.data() + (size_t(skip) + use) * width, rest, m_pending.data());
            m_pendingOffset = 0;
            m_pendingFrames = available - use;
        }
    }
    m_currentPosition = frame + delivered;
    return delivered;
}

uint32_t ffmpegFileReader::getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount)
{
    if (m_channels <= 0 || samplePosition % m_channels != 0) {
        return 0;
    }
    const uint32_t frames = readFrames(
        Output::Interleaved, buffer, nullptr, nullptr, samplePosition / m_channels, sampleCount / m_channels);
    return frames * uint32_t(m_channels);
}

uint32_t ffmpegFileReader::getFramesAsStereo(float* left, float* right, int64_t framePosition, uint32_t frameCount)
{
    return readFrames(Output::Stereo, nullptr, left, right, framePosition, frameCount);
}

std::unique_ptr<vyxAudioFormatReader> ffmpegFileReader::clone() const
{
    return AudioReaderFactory::create<ffmpegFileReader>(m_file->clone());
}

void ffmpegFileReader::close()
{
    m_file->close();
}

unsigned ffmpegFileReader::numChannels() const
{
    return m_codecContext ? unsigned(m_channels) : 0;
}

unsigned ffmpegFileReader::sampleRate() const
{
    return m_codecContext ? unsigned(m_codecContext->sample_rate) : 0;
}

int ffmpegFileReader::getSampleOffsetToSerato() const
{
    if (!m_codecContext) {
        return 0;
    }
    switch (m_codecContext->codec_id) {
    case AV_CODEC_ID_AAC:
        return m_streamOffset == 0 ? 2112 : 0;
    case AV_CODEC_ID_MP3:
        return int(int32_t(-2 * m_startSkipSamples));
    default:
        return 0;
    }
}

int ffmpegFileReader::getSampleOffsetToTraktor() const
{
    return getSampleOffsetToSerato();
}

int ffmpegFileReader::getSampleOffsetToRekordbox() const
{
    if (!m_codecContext) {
        return 0;
    }
    const int rate = m_codecContext->sample_rate;
    switch (m_codecContext->codec_id) {
    case AV_CODEC_ID_AAC:
        return int(int32_t(m_startPosition - m_streamOffset));
    case AV_CODEC_ID_MP3:
        if (m_startSkipSamples >= 1) {
            return rate == 16000 || rate == 22050 ? -1695 : rate == 8000 ? -15 : -2292;
        }
        return rate == 16000 || rate == 22050 ? -169 : rate == 8000 ? -1 : -229;
    default:
        return 0;
    }
}

void ffmpegFileReader::setStreamIndex(unsigned index)
{
    if (!m_formatContext) {
        return;
    }
    unsigned audio = 0;
    for (unsigned i = 0; i < m_formatContext->nb_streams; ++i) {
        if (m_formatContext->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        if (audio == index) {
            freeResampleContext();
            openStream(int(i));
            return;
        }
        ++audio;
    }
}

void ffmpegFileReader::freeStream()
{
    if (m_codecContext) {
        avcodec_free_context(&m_codecContext);
    }
    m_stream = nullptr;
    m_channels = 0;
    m_pendingFrames = 0;
    m_pendingOffset = 0;
}

void ffmpegFileReader::freeResampleContext()
{
    swr_free(&m_converter);
    swr_free(&m_stereoConverter);
}

void ffmpegFileReader::cleanup()
{
    freeStream();
    if (m_formatContext) {
        avformat_close_input(&m_formatContext);
    }
    if (m_ioContext) {
        // The I/O buffer may have been replaced by FFmpeg; the context owns the current one.
        av_freep(&m_ioContext->buffer);
        avio_context_free(&m_ioContext);
        m_ioBuffer = nullptr;
    } else if (m_ioBuffer) {
        av_freep(&m_ioBuffer);
    }
    freeResampleContext();
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

int ffmpegFileReader::_ffmpegRead(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<ffmpegFileReader*>(opaque);
    const int64_t got = self->m_file->read(buffer, size);
    if (got > 0) {
        return int(got);
    }
    if (got == 0 && self->m_file->canRead()) {
        return AVERROR_EOF;
    }
    return AVERROR(EIO);
}

int64_t ffmpegFileReader::_ffmpegSeek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<ffmpegFileReader*>(opaque);
    vyxFile* file = self->m_file.get();
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        return file->length();
    }
    int64_t target = 0;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = file->position() + offset;
        break;
    case SEEK_END:
        target = file->length() + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || !file->seek(target)) {
        return -1;
    }
    return file->position();
}
