// The FLAC reader over arbitrary bytes, as native FLAC and as Ogg FLAC.
#include "../common/MemoryFile.h"
#include "../common/ReaderFuzz.h"
#include "FileFormats/flacFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const char* name = data[0] % 2 ? "f.oga" : "f.flac";
    vyx::refptr<vyxFile> file = vyx::make<MemoryFile>(name, data + 1, size - 1);
    exerciseReader(AudioReaderFactory::create<flacFileReader>(file));
    return 0;
}
