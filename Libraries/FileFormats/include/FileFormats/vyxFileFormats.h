#pragma once

#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FileFormats/vyxAudioFormatReader.h"
#include "FileFormats/vyxFileFactory.h"

// Named only so the writer side of the interface has a type; no writer exists.
class vyxAudioFormatWriter
{
public:
    virtual ~vyxAudioFormatWriter() = default;
};

using ReaderFactoryFunction = std::unique_ptr<vyxAudioFormatReader> (*)(vyx::refptr<vyxFile>);
using WriterFactoryFunction = std::unique_ptr<vyxAudioFormatWriter> (*)();

// The reader family that serves a file; the application reports and filters by it.
enum class AudioReaderKind
{
    OggVorbis,
    Flac,
    FFmpeg
};

// One row of the codec table, the only list of the formats the system plays.
struct CodecEntry
{
    std::vector<std::string> readExtensions;
    std::vector<std::string> writeExtensions;
    ReaderFactoryFunction createReader = nullptr;
    WriterFactoryFunction createWriter = nullptr;
    AudioReaderKind kind = AudioReaderKind::FFmpeg;
};

// Turns a file path into an audio reader by its lower-case extension. The codec table is
// process-wide and fixed once built; an object adds only the file factory it opens files with.
class vyxFileFormats
{
public:
    struct vyxFileFormatsData
    {
        vyxFileFormatsData();
        static void registerCodec(const CodecEntry& entry);

        static std::vector<CodecEntry> kCodecs;
        static std::vector<ReaderFactoryFunction> kReaderFactories;
        static std::vector<WriterFactoryFunction> kWriterFactories;
        static std::unordered_map<std::string, ReaderFactoryFunction*> kReaderRegistry;
        static std::unordered_map<std::string, WriterFactoryFunction*> kWriterRegistry;
    };

    explicit vyxFileFormats(std::shared_ptr<vyxFileFactory> factory = nullptr);

    // The codec table in registration order. Any thread.
    static const std::vector<CodecEntry>& codecs();

    static std::string getFileType(const QString& path);
    static bool canReadFile(const QString& path);
    static bool canWriteFile(const QString& type);
    static std::unordered_set<std::string> supportedReadFormats();
    static std::unordered_set<std::string> supportedWriteFormats();

    // A working reader or null. Any thread.
    std::unique_ptr<vyxAudioFormatReader> createReaderFor(const QString& path) const;
    std::unique_ptr<vyxAudioFormatReader> createAudioReaderFor(const QString& path) const
    {
        return createReaderFor(path);
    }
    std::unique_ptr<vyxAudioFormatWriter> createWriterFor(const QString& type) const;
    std::unique_ptr<vyxAudioFormatWriter> createAudioWriterFor(const QString& type) const
    {
        return createWriterFor(type);
    }

    const std::shared_ptr<vyxFileFactory>& fileFactory() const { return m_factory; }

private:
    static const vyxFileFormatsData& data();
    std::shared_ptr<vyxFileFactory> m_factory;
};
