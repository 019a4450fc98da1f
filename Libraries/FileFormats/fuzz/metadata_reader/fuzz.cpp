// The tag reader over arbitrary bytes under every extension the program meets.
#include <QImage>

#include "../common/MemoryFile.h"
#include "FileFormats/MetaDataReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const char* const kNames[] = { "f.mp3", "f.m4a", "f.mp4", "f.aac", "f.aif", "f.aiff", "f.wav", "f.flac",
        "f.oga", "f.ogg", "f.wma", "f.opus" };
    const char* name = kNames[data[0] % 12];
    vyx::refptr<vyxFile> file = vyx::make<MemoryFile>(name, data + 1, size - 1);
    file->open(std::ios_base::in | std::ios_base::binary);
    MetaData m;
    MetaDataReader::loadMetadata(file, m, ~0u);
    MetaDataReader::fastLoadMetadata(file, true, true);
    MetaData art;
    MetaDataReader::loadArtwork(file, art);
    return 0;
}
