#include "FileFormats/vyxFileFormats.h"

#include <QDebug>

#include "FileFormats/FileFormatsLogging.h"
#include "FileFormats/ffmpegFileReader.h"
#include "FileFormats/flacFileReader.h"
#include "FileFormats/oggFileReader.h"

namespace {

class oggFileWriter;
class flacFileWriter;
class ffmpegFileWriter;

} // namespace

namespace AudioWriterFactory {
// Nothing in the system writes audio files: every writer factory answers null.
template<class Writer> std::unique_ptr<vyxAudioFormatWriter> create()
{
    return nullptr;
}
} // namespace AudioWriterFactory

std::vector<CodecEntry> vyxFileFormats::vyxFileFormatsData::kCodecs;
std::vector<ReaderFactoryFunction> vyxFileFormats::vyxFileFormatsData::kReaderFactories;
std::vector<WriterFactoryFunction> vyxFileFormats::vyxFileFormatsData::kWriterFactories;
std::unordered_map<std::string, ReaderFactoryFunction*> vyxFileFormats::vyxFileFormatsData::kReaderRegistry;
std::unordered_map<std::string, WriterFactoryFunction*> vyxFileFormats::vyxFileFormatsData::kWriterRegistry;

vyxFileFormats::vyxFileFormatsData::vyxFileFormatsData()
{
    const CodecEntry ogg { { "ogg" }, {}, &AudioReaderFactory::create<oggFileReader>,
        &AudioWriterFactory::create<oggFileWriter>, AudioReaderKind::OggVorbis };
    const CodecEntry flac { { "flac", "oga" }, {}, &AudioReaderFactory::create<flacFileReader>,
        &AudioWriterFactory::create<flacFileWriter>, AudioReaderKind::Flac };
    const CodecEntry ffmpeg { { "mp3", "m4a", "mp4", "aac", "aif", "aiff", "wav" }, {},
        &AudioReaderFactory::create<ffmpegFileReader>, &AudioWriterFactory::create<ffmpegFileWriter>,
        AudioReaderKind::FFmpeg };
    // The registry keeps pointers into these vectors: they must never reallocate.
    kReaderFactories.reserve(3);
    kWriterFactories.reserve(3);
    registerCodec(ogg);
    registerCodec(flac);
    registerCodec(ffmpeg);
}

void vyxFileFormats::vyxFileFormatsData::registerCodec(const CodecEntry& entry)
{
    kCodecs.push_back(entry);
    kReaderFactories.push_back(entry.createReader);
    kWriterFactories.push_back(entry.createWriter);
    for (const std::string& extension : entry.readExtensions) {
        kReaderRegistry[extension] = &kReaderFactories.back();
    }
    for (const std::string& extension : entry.writeExtensions) {
        kWriterRegistry[extension] = &kWriterFactories.back();
    }
}

const vyxFileFormats::vyxFileFormatsData& vyxFileFormats::data()
{
    static const vyxFileFormatsData kData;
    return kData;
}

vyxFileFormats::vyxFileFormats(std::shared_ptr<vyxFileFactory> factory)
    : m_factory(std::move(factory))
{
    if (!m_factory) {
        m_factory = std::make_shared<vyxFileFactory>(false);
    }
}

const std::vector<CodecEntry>& vyxFileFormats::codecs()
{
    data();
    return vyxFileFormatsData::kCodecs;
}

std::string vyxFileFormats::getFileType(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == path.size() - 1) {
        return {};
    }
    return path.mid(dot + 1).toLower().toUtf8().toStdString();
}

bool vyxFileFormats::canReadFile(const QString& path)
{
    data();
    return vyxFileFormatsData::kReaderRegistry.count(getFileType(path)) != 0;
}

bool vyxFileFormats::canWriteFile(const QString& type)
{
    data();
    return vyxFileFormatsData::kWriterRegistry.count(type.toUtf8().toStdString()) != 0;
}

std::unordered_set<std::string> vyxFileFormats::supportedReadFormats()
{
    data();
    std::unordered_set<std::string> result;
    for (const auto& entry : vyxFileFormatsData::kReaderRegistry) {
        result.insert(entry.first);
    }
    return result;
}

std::unordered_set<std::string> vyxFileFormats::supportedWriteFormats()
{
    data();
    std::unordered_set<std::string> result;
    for (const auto& entry : vyxFileFormatsData::kWriterRegistry) {
        result.insert(entry.first);
    }
    return result;
}

std::unique_ptr<vyxAudioFormatReader> vyxFileFormats::createReaderFor(const QString& path) const
{
    data();
    const auto it = vyxFileFormatsData::kReaderRegistry.find(getFileType(path));
    if (it == vyxFileFormatsData::kReaderRegistry.end()) {
        qCWarning(log_vyx_fileformats) << "Failed to find a suitable reader for" << logFileName(path);
        return nullptr;
    }
    vyx::refptr<vyxFile> file = m_factory->createFile(path.toUtf8().constData(), true);
    if (!file) {
        return nullptr;
    }
    std::unique_ptr<vyxAudioFormatReader> reader = (*it->second)(std::move(file));
    if (!reader) {
        qCDebug(log_vyx_fileformats) << "Failed to create reader for file" << logFileName(path);
        return nullptr;
    }
    return reader;
}

std::unique_ptr<vyxAudioFormatWriter> vyxFileFormats::createWriterFor(const QString& type) const
{
    data();
    const auto it = vyxFileFormatsData::kWriterRegistry.find(type.toUtf8().toStdString());
    if (it == vyxFileFormatsData::kWriterRegistry.end()) {
        qCWarning(log_vyx_fileformats) << "Failed to find a suitable writer for" << type;
        return nullptr;
    }
    return (*it->second)();
}
