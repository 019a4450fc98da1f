#include "FileFormats/ffmpegFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// One call into the file object per 32 KiB: with 4 KiB, uncompressed files (whose packets are
// 4 KiB) cost one system call per packet and decode 15 % slower than FFmpeg's own file reading.
constexpr int kIoBufferSize = 32768;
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
    // openStream() overwrites m_streamIndex with the stream it tries.
    const int wanted = m_streamIndex;
    bool opened = false;
    for (unsigned i = 0; i < m_formatContext->nb_streams; ++i) {
        if (m_formatContext->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        if (wanted != -1 && wanted != int(i)) {
            ++m_numberOfStreams;
            continue;
        }
        opened = openStream(int(i));
        if (opened || wanted != -1) {
            return opened;
        }
        ++m_numberOfStreams;
    }
    return opened;
}

bool ffmpegFileReader::openStream(int index)
{
    if (m_stream) {
        freeStream();
    }
    m_frameCount = 0;
    if (index < 0 || unsigned(index) >= m_formatContext->nb_streams) {
        return false;
    }
    m_stream = m_formatContext->streams[index];
    m_streamIndex = index;
    if (!createCodecContext()) {
        freeStream();
        return false;
    }
    resetCurrentPosition();
    if (!createResampleContext()) {
        freeStream();
        freeResampleContext();
        return false;
    }
    if (!calculateStreamLength()) {
        freeStream();
        freeResampleContext();
        m_frameCount = 0;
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
    if (channels <= 0 || channels > AV_NUM_DATA_POINTERS || m_codecContext->sample_rate <= 0) {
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
        && swr_alloc_set_opts2(&m_stereoConverter, &stereo, AV_SAMPLE_FMT_FLTP, rate, &layout, format, rate, 0, nullptr)
            >= 0
        && swr_init(m_stereoConverter) >= 0;
    av_channel_layout_uninit(&layout);
    return ok;
}

// Needs the stream offset, so it measures that first.
bool ffmpegFileReader::calculateStreamLength()
{
    const bool counted = m_length == 0
        && (m_codecContext->codec_id == AV_CODEC_ID_MP3
            || m_formatContext->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE);
    int64_t delivered = 0;
    const bool countedExactly = counted && countDeliveredFrames(delivered);
    if (!measureStreamOffset()) {
        return false;
    }
    if (m_length != 0) {
        m_frameCount = m_length - m_streamOffset;
    } else if (countedExactly) {
        m_frameCount = delivered;
    } else {
        int64_t end = 0;
        if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0) {
            const int64_t start = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
            end = timeBaseToFrameNumber(start + m_stream->duration);
        } else if (m_formatContext->duration != AV_NOPTS_VALUE && m_formatContext->duration > 0) {
            end = av_rescale(m_formatContext->duration, m_codecContext->sample_rate, AV_TIME_BASE);
        }
        m_frameCount = end - m_firstTimestamp;
    }
    if (m_frameCount < 0) {
        m_frameCount = 0;
    }
    return true;
}

// Frames a continuous decode of the stream delivers, from its packets alone: their durations less
// the samples they mark for skipping at the start and discarding at the end (MP3 encoder delay
// and padding). A read error ends the count where it ends a continuous read. False when a packet
// states no duration (the container's estimate is all there is). Leaves the demuxer wherever it
// stopped.
bool ffmpegFileReader::countDeliveredFrames(int64_t& frames)
{
    if (!seekToStart()) {
        return false;
    }
    int64_t duration = 0;
    int64_t trimmed = 0;
    bool known = true;
    while (known && av_read_frame(m_formatContext, m_packet) >= 0) {
        if (m_packet->stream_index == m_streamIndex) {
            known = m_packet->duration > 0;
            duration += m_packet->duration;
            size_t size = 0;
            const uint8_t* skip = av_packet_get_side_data(m_packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
            if (skip && size >= 8) {
                trimmed += int64_t(AV_RL32(skip)) + int64_t(AV_RL32(skip + 4));
            }
        }
        av_packet_unref(m_packet);
    }
    frames = timeBaseToFrameNumber(duration) - trimmed;
    return known;
}

bool ffmpegFileReader::seekToStart()
{
    int result = avformat_seek_file(
        m_formatContext, m_streamIndex, INT64_MIN, -10000, INT64_MAX, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_FRAME);
    if (result < 0) {
        result = av_seek_frame(m_formatContext, m_streamIndex, 0, AVSEEK_FLAG_BYTE);
    }
    return result >= 0;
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

// Next decoded frame of the selected stream into m_frame; false at the end or on a read error
// (m_endOfData tells which).
bool ffmpegFileReader::decodeNextFrame()
{
    for (;;) {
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
            m_endOfData = read == AVERROR_EOF;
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

void ffmpegFileReader::dropFrame()
{
    if (m_frameHeld) {
        av_frame_unref(m_frame);
        m_frameHeld = false;
    }
    m_frameUsed = 0;
}

bool ffmpegFileReader::measureStreamOffset()
{
    if (!seekToStart()) {
        return false;
    }
    dropFrame();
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
                m_startSkipSamples = AV_RL32(skip);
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
            m_firstTimestamp = timeBaseToFrameNumber(ts);
            m_streamOffset = m_firstTimestamp - m_startSkipSamples;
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
    int64_t target = frame + m_firstTimestamp - prerollFrames() * int64_t(m_codecContext->frame_size);
    const bool fromStart = target <= m_startPosition;
    if (fromStart) {
        target = m_startPosition;
    }
    const int64_t timestamp = frameNumberToTimeBase(target);
    if (avformat_seek_file(m_formatContext, m_streamIndex, timestamp - 10000, timestamp, timestamp, AVSEEK_FLAG_ANY) < 0
        && avformat_seek_file(m_formatContext, m_streamIndex, INT64_MIN, timestamp, timestamp, 0) < 0) {
        return false;
    }
    if (fromStart) {
        // No room for pre-roll: the first frames come out of a new decoder, as they do the first
        // time (a flushed AAC decoder still remembers the last window shape it saw).
        avcodec_free_context(&m_codecContext);
        if (!createCodecContext()) {
            avcodec_free_context(&m_codecContext);
            return false;
        }
    } else {
        // The pre-roll frames are decoded and dropped, so what a flushed decoder still remembers
        // of the stream before the jump never reaches the output.
        avcodec_flush_buffers(m_codecContext);
    }
    m_draining = false;
    m_endOfData = false;
    m_decodedSinceSeek = false;
    return true;
}

int ffmpegFileReader::convert(SwrContext* converter, uint8_t* const* out, const uint8_t* const* in, int count)
{
    return swr_convert(converter, const_cast<uint8_t**>(out), count, const_cast<const uint8_t**>(in), count);
}

// Writes `frames` frames of the held decoded frame, from m_frameUsed on, straight into the
// caller's buffers at `offset`.
bool ffmpegFileReader::deliver(
    Output output, uint32_t frames, float* interleaved, float* left, float* right, uint32_t offset)
{
    const int n = m_channels;
    const size_t used = size_t(m_frameUsed);
    const AVSampleFormat format = m_codecContext->sample_fmt;
    const uint8_t* in[AV_NUM_DATA_POINTERS] = {};
    const size_t skip = used * size_t(m_bytesPerSample) * (m_planar ? 1 : size_t(n));
    for (int c = 0; c < (m_planar ? n : 1); ++c) {
        // A channel without its own plane repeats the previous one.
        const uint8_t* plane = m_frame->extended_data[c];
        in[c] = plane ? plane + skip : c > 0 ? in[c - 1] : nullptr;
    }
    if (!in[0]) {
        return false;
    }
    const auto planeOf = [&](int c) { return reinterpret_cast<const float*>(in[c]); };
    if (output == Output::Interleaved) {
        float* out = interleaved + size_t(offset) * size_t(n);
        if (format == AV_SAMPLE_FMT_FLT || (format == AV_SAMPLE_FMT_FLTP && n == 1)) {
            std::memcpy(out, in[0], size_t(frames) * size_t(n) * sizeof(float));
            return true;
        }
        if (format == AV_SAMPLE_FMT_FLTP && n == 2) {
            const float* l = planeOf(0);
            const float* r = planeOf(1);
            for (uint32_t i = 0; i < frames; ++i) {
                out[2 * i] = l[i];
                out[2 * i + 1] = r[i];
            }
            return true;
        }
        uint8_t* outs[1] = { reinterpret_cast<uint8_t*>(out) };
        return convert(m_converter, outs, in, int(frames)) == int(frames);
    }
    if (format == AV_SAMPLE_FMT_FLTP && n == 2) {
        std::memcpy(left + offset, in[0], size_t(frames) * sizeof(float));
        std::memcpy(right + offset, in[1], size_t(frames) * sizeof(float));
        return true;
    }
    if (format == AV_SAMPLE_FMT_FLT && n == 2) {
        const float* source = planeOf(0);
        for (uint32_t i = 0; i < frames; ++i) {
            left[offset + i] = source[2 * i];
            right[offset + i] = source[2 * i + 1];
        }
        return true;
    }
    uint8_t* outs[2] = { reinterpret_cast<uint8_t*>(left + offset), reinterpret_cast<uint8_t*>(right + offset) };
    return convert(m_stereoConverter, outs, in, int(frames)) == int(frames);
}

uint32_t ffmpegFileReader::readFrames(
    Output output, float* interleaved, float* left, float* right, int64_t frame, uint32_t frameCount)
{
    if (!m_codecContext || frame < 0) {
        return 0;
    }
    if (!continuousReading(frame)) {
        resetCurrentPosition();
        dropFrame();
        if (frame >= m_frameCount || !seek(frame)) {
            return 0;
        }
    }
    const uint32_t wanted = uint32_t(std::min<int64_t>(frameCount, std::max<int64_t>(m_frameCount - frame, 0)));
    uint32_t delivered = 0;
    while (delivered < wanted) {
        if (!m_frameHeld) {
            if (!decodeNextFrame()) {
                // The data ends before the length the container stated (a truncated or damaged
                // file): what was delivered is the length from now on.
                if (m_endOfData) {
                    const int64_t end = delivered > 0 ? frame + delivered
                        : m_decodedSinceSeek          ? m_nextTimestampFrames - m_firstTimestamp
                                                      : m_frameCount;
                    m_frameCount = std::min(m_frameCount, std::max<int64_t>(end, 0));
                }
                break;
            }
            m_decodedSinceSeek = true;
            const int64_t start = frameTimestamp() - m_firstTimestamp;
            const int samples = m_frame->nb_samples;
            m_nextTimestampFrames = frameTimestamp() + samples;
            // A frame that starts later than expected is used from its start (no silence is
            // made up); one that overlaps what was delivered is used from the expected frame.
            const int64_t skip = std::max<int64_t>(frame + delivered - start, 0);
            if (skip >= samples) {
                av_frame_unref(m_frame);
                continue;
            }
            m_frameHeld = true;
            m_frameUsed = int(skip);
        }
        const uint32_t use = uint32_t(std::min<int64_t>(m_frame->nb_samples - m_frameUsed, wanted - delivered));
        if (!deliver(output, use, interleaved, left, right, delivered)) {
            // The decoder has moved past what was delivered: the next read must seek.
            dropFrame();
            resetCurrentPosition();
            return 0;
        }
        m_frameUsed += int(use);
        delivered += use;
        if (m_frameUsed >= m_frame->nb_samples) {
            dropFrame();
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
    if (m_frame) {
        dropFrame();
    }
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
