#include "FileFormats/AdtsHeader.h"

#include <QDebug>
#include <taglib/tfile.h>
#include <taglib/tiostream.h>

#include <cmath>

#include "FileFormats/FileFormatsLogging.h"

namespace TagLib {
namespace MPEG {

struct AdtsHeader::HeaderPrivate
{
    bool isValid = false;
    int version = 3;
    bool protectionEnabled = false;
    int bitrate = 0;
    int sampleRate = 0;
    int channelMode = 0;
    bool isCopyrighted = false;
    bool isOriginal = false;
    int frameLength = 0;
};

namespace {
// ISO/IEC 14496-3 sampling frequency index; 13 to 15 are reserved.
const int kSampleRates[16]
    = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350, 0, 0, 0 };
} // namespace

AdtsHeader::AdtsHeader(File* file, long offset)
    : d(std::make_shared<HeaderPrivate>())
{
    file->seek(offset);
    parse(file->readBlock(6));
}

AdtsHeader::AdtsHeader(IOStream* stream, long offset)
    : d(std::make_shared<HeaderPrivate>())
{
    stream->seek(offset);
    parse(stream->readBlock(6));
}

AdtsHeader::AdtsHeader(const ByteVector& data)
    : d(std::make_shared<HeaderPrivate>())
{
    parse(data.mid(0, 6));
}

void AdtsHeader::parse(const ByteVector& data)
{
    if (data.size() < 4) {
        qCDebug(log_vyx_metadata_reader_taglib)
            << "MPEG::AdtsHeader::parse() -- data is too short for an MPEG frame header.";
        return;
    }
    const auto byte = [&data](unsigned i) { return static_cast<unsigned char>(data[i]); };
    if (byte(0) != 0xFF || (byte(1) & 0xF0) != 0xF0) {
        qCDebug(log_vyx_metadata_reader_taglib) << "MPEG::AdtsHeader::parse() -- MPEG header did not match MPEG synch.";
        return;
    }
    d->version = (byte(1) & 0x08) ? 1 : 3;
    d->protectionEnabled = (byte(1) & 0x01) == 0;
    d->sampleRate = kSampleRates[(byte(2) >> 2) & 0x0F];
    if (d->sampleRate == 0) {
        return;
    }
    d->channelMode = ((byte(2) & 0x01) << 2) | (byte(3) >> 6);
    d->isOriginal = (byte(3) & 0x20) != 0;
    d->isCopyrighted = (byte(3) & 0x08) != 0;
    if (data.size() >= 6) {
        d->frameLength = ((byte(3) & 0x03) << 11) | (byte(4) << 3) | (byte(5) >> 5);
        // Bytes per frame of 1024 samples to kbit/s.
        const int bits
            = static_cast<int>(std::trunc(double(d->sampleRate) * d->frameLength * std::pow(2.0, -10) + 0.5));
        d->bitrate = bits / 128;
    }
    d->isValid = true;
}

bool AdtsHeader::isValid() const
{
    return d->isValid;
}
int AdtsHeader::version() const
{
    return d->version;
}
bool AdtsHeader::protectionEnabled() const
{
    return d->protectionEnabled;
}
int AdtsHeader::bitrate() const
{
    return d->bitrate;
}
int AdtsHeader::sampleRate() const
{
    return d->sampleRate;
}
int AdtsHeader::channelMode() const
{
    return d->channelMode;
}
bool AdtsHeader::isCopyrighted() const
{
    return d->isCopyrighted;
}
bool AdtsHeader::isOriginal() const
{
    return d->isOriginal;
}
int AdtsHeader::frameLength() const
{
    return d->frameLength;
}

int AdtsHeader::channelsForMode(int mode)
{
    return mode == 7 ? 8 : mode;
}

} // namespace MPEG
} // namespace TagLib
