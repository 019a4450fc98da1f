// The Ogg Vorbis reader over arbitrary bytes.
#include "../common/MemoryFile.h"
#include "../common/ReaderFuzz.h"
#include "FileFormats/oggFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vyx::refptr<vyxFile> file = vyx::make<MemoryFile>("f.ogg", data, size);
    exerciseReader(AudioReaderFactory::create<oggFileReader>(file));
    return 0;
}
