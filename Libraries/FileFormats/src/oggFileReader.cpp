#include "FileFormats/oggFileReader.h"

#include <QDebug>

#include <algorithm>
#include <cstdio>

oggFileReader::oggFileReader(vyx::refptr<vyxFile> file)
    : m_file(std::move(file))
{
    m_valid = m_file && initialize();
}

oggFileReader::~oggFileReader()
{
    if (m_opened) {
        ov_clear(&m_vorbis);
    }
    m_fileLocker.reset();
    if (m_file) {
        m_file->close();
    }
}

bool oggFileReader::open()
{
    m_fileLocker.reset();
    m_fileLocker = openLockedForReading(m_file);
    return m_fileLocker != nullptr;
}

bool oggFileReader::initialize()
{
    if (!open()) {
        return false;
    }
    const ov_callbacks callbacks { _oggReadFunc, _oggSeekFunc, nullptr, _oggTellFunc };
    if (ov_open_callbacks(m_file.get(), &m_vorbis, nullptr, 0, callbacks) < 0) {
        return false;
    }
    m_opened = true;
    // Chained streams change rate and channels midway: refused.
    return ov_seekable(&m_vorbis) && ov_streams(&m_vorbis) <= 1 && numChannels() > 0;
}

std::unique_ptr<vyxAudioFormatReader> oggFileReader::clone() const
{
    return AudioReaderFactory::create<oggFileReader>(m_file->clone());
}

void oggFileReader::close()
{
    m_fileLocker.reset();
    m_file->close();
}

unsigned oggFileReader::numChannels() const
{
    if (!m_opened) {
        return 0;
    }
    vorbis_info* info = ov_info(const_cast<OggVorbis_File*>(&m_vorbis), 0);
    return info ? unsigned(std::max(info->channels, 0)) : 0;
}

unsigned oggFileReader::sampleRate() const
{
    if (!m_opened) {
        return 0;
    }
    vorbis_info* info = ov_info(const_cast<OggVorbis_File*>(&m_vorbis), 0);
    return info ? unsigned(std::max<long>(info->rate, 0)) : 0;
}

unsigned oggFileReader::averageBytesPerSecond() const
{
    if (!m_opened) {
        return 0;
    }
    vorbis_info* info = ov_info(const_cast<OggVorbis_File*>(&m_vorbis), 0);
    return info ? unsigned(info->bitrate_nominal) : 0;
}

int64_t oggFileReader::numFrames() const
{
    if (!m_opened) {
        return 0;
    }
    const ogg_int64_t total = ov_pcm_total(const_cast<OggVorbis_File*>(&m_vorbis), 0);
    return total < 0 ? 0 : total;
}

uint32_t oggFileReader::getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount)
{
    const unsigned c = numChannels();
    if (c == 0 || samplePosition < 0 || samplePosition % c != 0) {
        return 0;
    }
    const int64_t frame = samplePosition / c;
    if (ov_pcm_tell(&m_vorbis) != frame) {
        const int result = ov_pcm_seek(&m_vorbis, frame);
        if (result < 0) {
            qWarning() << "Ogg seek failed ( requested:" << frame << ", result:" << result << ")";
            // Audio from wherever the decoder stands would be filed under the wrong position.
            return 0;
        }
    }
    // libvorbisfile's 16-bit output is the float times 32768; readers deliver 16-bit full scale
    // as 32767 = 1.0, so the floats are scaled to match (without the 16-bit rounding).
    const float scale = 32768.0f / 32767.0f;
    uint32_t delivered = 0;
    while (sampleCount - delivered >= c) {
        const int wanted = int(std::min<uint32_t>((sampleCount - delivered) / c, 4096));
        float** pcm = nullptr;
        long got = 0;
        int bitstream = 0;
        int retries = 0;
        do {
            got = ov_read_float(&m_vorbis, &pcm, wanted, &bitstream);
        } while ((got == OV_HOLE || (got > 0 && bitstream != 0)) && ++retries < 64);
        if (got <= 0 || bitstream != 0) {
            break;
        }
        float* out = buffer + delivered;
        if (c == 2) {
            const float* left = pcm[0];
            const float* right = pcm[1];
            for (long i = 0; i < got; ++i) {
                out[2 * i] = left[i] * scale;
                out[2 * i + 1] = right[i] * scale;
            }
        } else {
            for (unsigned ch = 0; ch < c; ++ch) {
                const float* in = pcm[ch];
                for (long i = 0; i < got; ++i) {
                    out[size_t(i) * c + ch] = in[i] * scale;
                }
            }
        }
        delivered += uint32_t(got) * c;
    }
    return delivered;
}

size_t oggFileReader::_oggReadFunc(void* buffer, size_t size, size_t count, void* source)
{
    const int64_t got = static_cast<vyxFile*>(source)->read(buffer, int64_t(size * count));
    return got < 0 ? 0 : size_t(got);
}

int oggFileReader::_oggSeekFunc(void* source, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<vyxFile*>(source);
    switch (whence) {
    case SEEK_SET:
        return file->seek(offset) ? 0 : -1;
    case SEEK_CUR:
        return file->seek(file->position() + offset) ? 0 : -1;
    case SEEK_END:
        return file->seek(file->length() + offset) ? 0 : -1;
    default:
        return -1;
    }
}

long oggFileReader::_oggTellFunc(void* source)
{
    return long(static_cast<vyxFile*>(source)->position());
}
