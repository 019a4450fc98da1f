// The ADTS header parser over arbitrary bytes at arbitrary offsets.
#include <taglib/tbytevectorstream.h>

#include "FileFormats/AdtsHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TagLib::ByteVector bytes(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
    const TagLib::MPEG::AdtsHeader header(bytes);
    if (header.isValid() && (header.sampleRate() <= 0 || header.frameLength() > 8191 || header.channelMode() > 7)) {
        __builtin_trap();
    }
    TagLib::ByteVectorStream stream(bytes);
    for (long offset : { 0L, 1L, long(size / 2), long(size), long(size) + 5 }) {
        TagLib::MPEG::AdtsHeader at(&stream, offset);
        (void)at.bitrate();
    }
    return 0;
}
