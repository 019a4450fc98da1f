#include "FileFormats/flacFileReader.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

#include "FileFormats/FileFormatsLogging.h"

size_t flacBuffer::read(float* out, size_t offset, int64_t from, size_t count) const
{
    if (!containsSample(from)) {
        return 0;
    }
    const size_t available = size_t(endSample() - from);
    const size_t n = std::min(available, count);
    std::copy_n(m_samples.data() + (from - m_first), n, out + offset);
    return n;
}

void flacBuffer::write(const FLAC__Frame* frame, const FLAC__int32* const buffer[])
{
    const unsigned channels = frame->header.channels;
    const unsigned blockSize = frame->header.blocksize;
    resizeBuffer(size_t(blockSize) * channels);
    m_first = int64_t(channels) * int64_t(frame->header.number.sample_number);
    m_count = size_t(blockSize) * channels;
    float* out = m_samples.data();
    const float multiplier = m_multiplier;
    // Channel counts of one and two get loops the compiler can vectorise.
    if (channels == 1) {
        const FLAC__int32* in = buffer[0];
        for (unsigned i = 0; i < blockSize; ++i) {
            out[i] = float(in[i]) * multiplier;
        }
    } else if (channels == 2) {
        const FLAC__int32* left = buffer[0];
        const FLAC__int32* right = buffer[1];
        for (unsigned i = 0; i < blockSize; ++i) {
            out[2 * i] = float(left[i]) * multiplier;
            out[2 * i + 1] = float(right[i]) * multiplier;
        }
    } else {
        for (unsigned c = 0; c < channels; ++c) {
            const FLAC__int32* in = buffer[c];
            for (unsigned i = 0; i < blockSize; ++i) {
                out[size_t(i) * channels + c] = float(in[i]) * multiplier;
            }
        }
    }
}

void flacBuffer::resizeBuffer(size_t size)
{
    if (m_samples.size() < size) {
        m_samples.resize(size);
    }
}

void flacBuffer::calculateConversionMultiplier(unsigned bitsPerSample)
{
    if (bitsPerSample < 2 || bitsPerSample > 32) {
        m_multiplier = 1.0f;
        return;
    }
    m_multiplier = 1.0f / float((uint64_t(1) << (bitsPerSample - 1)) - 1);
}

flacFileReader::flacFileReader(vyx::refptr<vyxFile> file)
    : m_file(std::move(file))
    , m_decoder(FLAC__stream_decoder_new())
    , m_buffer(44100)
{
    m_valid = m_file && m_decoder && initialize();
}

flacFileReader::~flacFileReader()
{
    if (m_decoder) {
        FLAC__stream_decoder_delete(m_decoder);
    }
    m_fileLocker.reset();
    if (m_file) {
        m_file->close();
    }
}

bool flacFileReader::open()
{
    m_fileLocker.reset();
    m_fileLocker = openLockedForReading(m_file);
    return m_fileLocker != nullptr;
}

bool flacFileReader::initialize()
{
    if (!open()) {
        return false;
    }
    FLAC__stream_decoder_set_md5_checking(m_decoder, true);
    const std::string name = m_file->fileName();
    const bool ogg = name.size() >= 4 && name.compare(name.size() - 4, 4, ".oga") == 0;
    FLAC__StreamDecoderInitStatus status;
    if (ogg) {
        status = FLAC__stream_decoder_init_ogg_stream(m_decoder, _flacRead, _flacSeek, _flacTell, _flacLength, _flacEof,
            _flacOnData, _flacOnMetaData, _flacOnError, this);
    } else {
        status = FLAC__stream_decoder_init_stream(m_decoder, _flacRead, _flacSeek, _flacTell, _flacLength, _flacEof,
            _flacOnData, _flacOnMetaData, _flacOnError, this);
    }
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return false;
    }
    return FLAC__stream_decoder_process_until_end_of_metadata(m_decoder) && m_streamInfoReceived && m_channels > 0
        && m_sampleRate > 0;
}

std::unique_ptr<vyxAudioFormatReader> flacFileReader::clone() const
{
    return AudioReaderFactory::create<flacFileReader>(m_file->clone());
}

void flacFileReader::close()
{
    m_file->close();
}

bool flacFileReader::seek(int64_t frame)
{
    m_buffer.clear();
    return seekProcedure(frame);
}

bool flacFileReader::seekProcedure(int64_t frame)
{
    m_buffer.clear();
    if (FLAC__stream_decoder_seek_absolute(m_decoder, FLAC__uint64(frame))) {
        return true;
    }
    switch (FLAC__stream_decoder_get_state(m_decoder)) {
    case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA:
    case FLAC__STREAM_DECODER_READ_METADATA:
    case FLAC__STREAM_DECODER_READ_FRAME:
    case FLAC__STREAM_DECODER_END_OF_STREAM:
        return true;
    case FLAC__STREAM_DECODER_SEEK_ERROR:
        if (!FLAC__stream_decoder_flush(m_decoder)) {
            return false;
        }
        return tryHealingSeek(frame);
    default:
        return false;
    }
}

bool flacFileReader::tryHealingSeek(int64_t frame)
{
    bool sought = false;
    int attempt = 1;
    for (; attempt <= 5; ++attempt) {
        const int64_t step = 2000 * attempt;
        const int64_t target = frame < step ? 0 : frame - step;
        if (FLAC__stream_decoder_seek_absolute(m_decoder, FLAC__uint64(target))) {
            sought = true;
            break;
        }
        FLAC__stream_decoder_flush(m_decoder);
        qCDebug(log_vyx_fileformats_flac) << "Try:" << attempt << "seek failed" << step;
    }
    if (!sought) {
        return false;
    }
    const int64_t wanted = int64_t(m_channels) * frame;
    for (;;) {
        if (m_buffer.containsSample(wanted)) {
            return true;
        }
        m_buffer.clear();
        if (!FLAC__stream_decoder_process_single(m_decoder)) {
            qCDebug(log_vyx_fileformats_flac) << "bool flacFileReader::tryHealingSeek(size_t)"
                                              << "Try" << attempt << "processing failed";
            return false;
        }
        if (!m_buffer.filled()) {
            return false;
        }
    }
}

uint32_t flacFileReader::getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount)
{
    if (m_channels == 0 || samplePosition < 0) {
        return 0;
    }
    // A read that starts where the decoded block ends continues with the decoder's next block;
    // seeking there would cost a search through the file for every block.
    const bool continues = m_buffer.filled() && samplePosition == m_buffer.endSample();
    if (!m_buffer.containsSample(samplePosition) && !continues) {
        if (!seekProcedure(samplePosition / m_channels)) {
            return 0;
        }
    }
    uint32_t delivered = 0;
    while (delivered < sampleCount) {
        const int64_t wanted = samplePosition + delivered;
        if (!m_buffer.containsSample(wanted)) {
            m_buffer.clear();
            if (!FLAC__stream_decoder_process_single(m_decoder) || !m_buffer.filled()
                || m_buffer.firstSample() > wanted) {
                break;
            }
        }
        const size_t copied = m_buffer.read(buffer, delivered, wanted, sampleCount - delivered);
        if (copied == 0) {
            break;
        }
        delivered += uint32_t(copied);
    }
    return delivered;
}

void flacFileReader::onDataReceived(const FLAC__Frame* frame, const FLAC__int32* const buffer[])
{
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(m_decoder);
    if (state != FLAC__STREAM_DECODER_READ_FRAME) {
        qCDebug(log_vyx_fileformats_flac) << "onDataReceived" << FLAC__StreamDecoderStateString[state];
    }
    if (frame->header.channels != m_channels) {
        qCWarning(log_vyx_fileformats_flac)
            << "Broken frame, channels:" << frame->header.channels << ", but should be:" << m_channels;
    }
    m_buffer.write(frame, buffer);
}

// The end of the file is asked for only after a short read: asking before every read costs a
// size query of the file each time.
FLAC__StreamDecoderReadStatus flacFileReader::_flacRead(
    const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    if (*bytes == 0) {
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    const size_t requested = *bytes;
    const int64_t got = self->m_file->read(buffer, int64_t(requested));
    if (got < 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = size_t(got);
    if (size_t(got) == requested) {
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    if (!self->m_file->eof()) {
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flacFileReader::_flacSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    return self->m_file->seek(int64_t(offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacFileReader::_flacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = FLAC__uint64(static_cast<flacFileReader*>(client)->m_file->position());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacFileReader::_flacLength(
    const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
{
    *length = FLAC__uint64(static_cast<flacFileReader*>(client)->m_file->length());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacFileReader::_flacEof(const FLAC__StreamDecoder*, void* client)
{
    return static_cast<flacFileReader*>(client)->m_file->eof();
}

FLAC__StreamDecoderWriteStatus flacFileReader::_flacOnData(
    const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client)
{
    static_cast<flacFileReader*>(client)->onDataReceived(frame, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacFileReader::_flacOnMetaData(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) {
        return;
    }
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    self->m_minBlockSize = info.min_blocksize;
    self->m_maxBlockSize = info.max_blocksize;
    self->m_minFrameSize = info.min_framesize;
    self->m_maxFrameSize = info.max_framesize;
    self->m_sampleRate = info.sample_rate;
    self->m_channels = info.channels;
    self->m_bitsPerSample = info.bits_per_sample;
    self->m_totalSamples = info.total_samples;
    std::memcpy(self->m_md5, info.md5sum, sizeof self->m_md5);
    self->m_streamInfoReceived = true;
    self->m_buffer.calculateConversionMultiplier(info.bits_per_sample);
}

void flacFileReader::_flacOnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void*)
{
    qCWarning(log_vyx_fileformats_flac) << "Error during FLAC decoding:" << int(status);
}
