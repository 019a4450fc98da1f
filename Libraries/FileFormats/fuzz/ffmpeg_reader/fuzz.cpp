// The FFmpeg reader over arbitrary bytes, under each of its file types.
#include "../common/MemoryFile.h"
#include "../common/ReaderFuzz.h"
#include "FileFormats/ffmpegFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const char* const kNames[] = { "f.mp3", "f.m4a", "f.mp4", "f.aac", "f.aif", "f.aiff", "f.wav" };
    const char* name = kNames[data[0] % 7];
    vyx::refptr<vyxFile> file = vyx::make<MemoryFile>(name, data + 1, size - 1);
    exerciseReader(AudioReaderFactory::create<ffmpegFileReader>(file));
    return 0;
}
