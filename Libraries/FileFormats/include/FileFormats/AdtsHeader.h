#pragma once

#include <taglib/tbytevector.h>

#include <memory>

namespace TagLib {
class File;
class IOStream;

namespace MPEG {

// The ADTS frame header of raw AAC streams (".aac"), so that such files report bitrate, sample
// rate, channels and length as MPEG files do. Copies share one record.
class AdtsHeader
{
public:
    AdtsHeader(File* file, long offset);
    AdtsHeader(IOStream* stream, long offset);
    // The header at the start of `data`.
    explicit AdtsHeader(const ByteVector& data);

    bool isValid() const;
    // 1 for MPEG-2 (ID bit set), 3 for MPEG-4.
    int version() const;
    bool protectionEnabled() const;
    int bitrate() const;
    int sampleRate() const;
    // The three-bit channel configuration.
    int channelMode() const;
    bool isCopyrighted() const;
    bool isOriginal() const;
    int frameLength() const;

    // Channel count for a channel configuration (8 for configuration 7).
    static int channelsForMode(int mode);

private:
    void parse(const ByteVector& data);

    struct HeaderPrivate;
    std::shared_ptr<HeaderPrivate> d;
};

} // namespace MPEG
} // namespace TagLib
