#include "FileFormats/MetaDataReader.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>

#include <taglib/aifffile.h>
#include <taglib/aiffproperties.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4properties.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavproperties.h>
#include <taglib/xiphcomment.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "FileFormats/AdtsHeader.h"
#include "FileFormats/FileFormatsLogging.h"
#include "FileFormats/vyxFileIOStream.h"

namespace {

struct LogInit
{
    LogInit() { qCDebug(log_vyx_metadata_reader_taglib) << "init" << log_vyx_metadata_reader_taglib().categoryName(); }
};
const LogInit s_logInit;

class TagLogListener : public TagLib::DebugListener
{
public:
    void printMessage(const TagLib::String& message) override
    {
        qCDebug(log_vyx_metadata_reader_taglib).noquote() << MetaDataReader::tagStringToQString(message).trimmed();
    }
};

TagLogListener& tagLogListener()
{
    static TagLogListener listener;
    return listener;
}

bool isOpenForReading(const vyx::refptr<vyxFile>& file)
{
    return file && file->canRead();
}

QString extensionOf(const vyx::refptr<vyxFile>& file)
{
    return QString::fromStdString(vyxFileInfo(file).fileExtension(false)).toLower();
}

// The first value of a property, matched without regard to case (TagLib's keys are upper case).
bool propertyValue(const TagLib::PropertyMap& properties, const char* key, QString& out)
{
    const auto it = properties.find(TagLib::String(key).upper());
    if (it == properties.end() || it->second.isEmpty()) {
        return false;
    }
    out = MetaDataReader::tagStringToQString(it->second.front());
    return true;
}

bool firstFrameText(TagLib::ID3v2::Tag* tag, const char* id, QString& out)
{
    const TagLib::ID3v2::FrameList& frames = tag->frameListMap()[id];
    if (frames.isEmpty()) {
        return false;
    }
    out = MetaDataReader::tagStringToQString(frames.front()->toString());
    return true;
}

void readGeobFrames(TagLib::ID3v2::Tag* tag, SeratoDB::PerformanceData& data)
{
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["GEOB"]) {
        auto* geob = dynamic_cast<TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(frame);
        if (!geob || geob->mimeType() != "application/octet-stream") {
            continue;
        }
        const QString description = MetaDataReader::tagStringToQString(geob->description()).toUpper();
        const TagLib::ByteVector object = geob->object();
        if (description == QLatin1String("SERATO BEATGRID") && !data.hasBeatGrid()) {
            data.parse(3, object.data(), object.size());
        } else if (description == QLatin1String("SERATO MARKERS2") && data.cuesAndLoopsEmpty()) {
            data.parse(0, object.data(), object.size());
        }
    }
}

void readId3v2(TagLib::ID3v2::Tag* tag, MetaData& m, bool withArt)
{
    if (!tag) {
        return;
    }
    firstFrameText(tag, "TBPM", m[MetaData::Bpm]);
    firstFrameText(tag, "TKEY", m[MetaData::Key]);
    firstFrameText(tag, "TPUB", m[MetaData::Label]);
    firstFrameText(tag, "TCOM", m[MetaData::Composer]);
    firstFrameText(tag, "TPE4", m[MetaData::Remixer]);
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["TXXX"]) {
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (!text || text->description() != "LUMIVOX_ID") {
            continue;
        }
        const TagLib::StringList fields = text->fieldList();
        if (fields.size() > 1 && !fields[1].isEmpty()) {
            m[MetaData::LumivoxId] = MetaDataReader::tagStringToQString(fields[1]);
        }
    }
    readGeobFrames(tag, m.performanceData);
    if (withArt) {
        const TagLib::ID3v2::FrameList& pictures = tag->frameListMap()["APIC"];
        if (!pictures.isEmpty()) {
            if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front())) {
                // An unusable picture keeps what a FLAC picture block already gave.
                const QByteArray art = MetaDataReader::extractAlbumArt(picture->picture());
                if (!art.isEmpty()) {
                    m.albumArt = art;
                }
            }
        }
    }
}

void readXiphMarkers(TagLib::Ogg::XiphComment* comment, SeratoDB::PerformanceData& data)
{
    for (const auto& field : comment->fieldListMap()) {
        const QString name = MetaDataReader::tagStringToQString(field.first).toUpper();
        int source = -1;
        if (name == QLatin1String("SERATO_MARKERS_V2")) {
            source = 1;
        } else if (name == QLatin1String("SERATO_MARKERS2")) {
            source = 2;
        }
        if (source < 0) {
            continue;
        }
        const std::string joined = field.second.toString(" ").to8Bit(true);
        data.parse(source, joined.data(), joined.size());
        break;
    }
}

void readXiph(TagLib::Ogg::XiphComment* comment, MetaData& m)
{
    if (!comment) {
        return;
    }
    const TagLib::PropertyMap properties = comment->properties();
    const TagLib::Ogg::FieldListMap& fields = comment->fieldListMap();
    const auto field = [&fields](const char* key, QString& out) {
        const auto it = fields.find(key);
        if (it == fields.end() || it->second.isEmpty()) {
            return false;
        }
        out = MetaDataReader::tagStringToQString(it->second.front());
        return true;
    };
    field("BPM", m[MetaData::Bpm]);
    field("KEY", m[MetaData::Key]);
    if (!field("PUBLISHER", m[MetaData::Label])) {
        field("ORGANIZATION", m[MetaData::Label]);
    }
    field("COMPOSER", m[MetaData::Composer]);
    field("MIXARTIST", m[MetaData::Remixer]);
    field("LUMIVOX_ID", m[MetaData::LumivoxId]);
    readXiphMarkers(comment, m.performanceData);
}

QString joinedItem(const TagLib::MP4::Item& item)
{
    return MetaDataReader::tagStringToQString(item.toStringList().toString(" "));
}

void parseMp4Item(SeratoDB::PerformanceData& data, int source, const TagLib::MP4::Item& item)
{
    const std::string joined = item.toStringList().toString(" ").to8Bit(true);
    data.parse(source, joined.data(), joined.size());
}

bool isMp4KeyItem(const QString& name)
{
    return name == QLatin1String("WM/INITIALKEY") || name == QLatin1String("----:COM.APPLE.ITUNES:INITIALKEY")
        || name == QLatin1String("----:COM.APPLE.ITUNES:INITIAL KEY");
}

QByteArray firstCover(TagLib::MP4::Tag* tag)
{
    if (!tag->contains("covr")) {
        return {};
    }
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty()) {
        return {};
    }
    return MetaDataReader::extractAlbumArt(covers.front().data());
}

void readMp4(TagLib::MP4::Tag* tag, MetaData& m, bool withArt)
{
    if (!tag) {
        return;
    }
    const TagLib::PropertyMap properties = tag->properties();
    propertyValue(properties, "BPM", m[MetaData::Bpm]);
    propertyValue(properties, "InitialKey", m[MetaData::Key]);
    propertyValue(properties, "Publisher", m[MetaData::Label]);
    propertyValue(properties, "Composer", m[MetaData::Composer]);
    for (const auto& entry : tag->itemMap()) {
        const QString name = MetaDataReader::tagStringToQString(entry.first).toUpper();
        if (name == QLatin1String("----:COM.SERATO.DJ:BEATGRID")) {
            parseMp4Item(m.performanceData, 4, entry.second);
        } else if (name == QLatin1String("----:COM.SERATO.DJ:MARKERSV2")) {
            parseMp4Item(m.performanceData, 1, entry.second);
        } else if (isMp4KeyItem(name)) {
            if (m[MetaData::Key].isEmpty()) {
                m[MetaData::Key] = joinedItem(entry.second);
            }
        } else if (name == QLatin1String("----:COM.LUMIVOX.LUMIVOX:LUMIVOX_ID")) {
            m[MetaData::LumivoxId] = joinedItem(entry.second);
        }
    }
    if (withArt) {
        m.albumArt = firstCover(tag);
    }
}

// Raw AAC: TagLib knows the container only for its ID3v2 tag; the audio properties come from
// the first ADTS header after it.
void readAdtsProperties(vyxFileIOStream& stream, TagLib::MPEG::File& file, MetaData& m, int64_t fileSize)
{
    long offset = 0;
    if (file.hasID3v2Tag()) {
        offset = file.ID3v2Tag()->header()->completeTagSize();
    }
    const TagLib::MPEG::AdtsHeader header(&stream, offset);
    if (!header.isValid()) {
        return;
    }
    m[MetaData::SampleRate] = MetaDataReader::tagNumberToQString(unsigned(header.sampleRate()));
    m[MetaData::Channels]
        = MetaDataReader::tagNumberToQString(unsigned(TagLib::MPEG::AdtsHeader::channelsForMode(header.channelMode())));
    if (header.bitrate() >= 1) {
        m[MetaData::Bitrate] = MetaDataReader::tagNumberToQString(unsigned(header.bitrate()));
        const int64_t seconds = (fileSize - offset) * 8 / (int64_t(header.bitrate()) * 1000);
        m[MetaData::LengthInSeconds] = MetaDataReader::tagNumberToQString(unsigned(std::max<int64_t>(seconds, 0)));
    }
}

void readGenericTag(TagLib::Tag* tag, MetaData& m)
{
    if (!tag) {
        return;
    }
    m[MetaData::Artist] = MetaDataReader::tagStringToQString(tag->artist());
    m[MetaData::Title] = MetaDataReader::tagStringToQString(tag->title());
    m[MetaData::Album] = MetaDataReader::tagStringToQString(tag->album());
    m[MetaData::TrackNumber] = MetaDataReader::tagNumberToQString(tag->track());
    m[MetaData::Genre] = MetaDataReader::tagStringToQString(tag->genre());
    m[MetaData::Year] = MetaDataReader::tagNumberToQString(tag->year());
    m[MetaData::Comment] = MetaDataReader::tagStringToQString(tag->comment());
}

void readAudioProperties(TagLib::AudioProperties* properties, MetaData& m)
{
    if (!properties) {
        return;
    }
    m[MetaData::LengthInSeconds] = QString::number(properties->lengthInSeconds());
    m[MetaData::Bitrate] = MetaDataReader::tagNumberToQString(unsigned(std::max(properties->bitrate(), 0)));
    m[MetaData::SampleRate] = QString::number(properties->sampleRate());
    m[MetaData::Channels] = QString::number(properties->channels());
    if (auto* mp4 = dynamic_cast<TagLib::MP4::Properties*>(properties)) {
        if (mp4->codec() == TagLib::MP4::Properties::AAC) {
            m[MetaData::Codec] = QStringLiteral("AAC");
        } else if (mp4->codec() == TagLib::MP4::Properties::ALAC) {
            m[MetaData::Codec] = QStringLiteral("ALAC");
        }
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::Properties*>(properties)) {
        m[MetaData::BitDepth] = QString::number(wav->bitsPerSample());
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::Properties*>(properties)) {
        m[MetaData::BitDepth] = QString::number(aiff->bitsPerSample());
        if (!aiff->compressionType().isEmpty()) {
            m[MetaData::Codec] = QStringLiteral("AIFFC");
        }
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::Properties*>(properties)) {
        m[MetaData::Codec] = QString::number(mpeg->layer());
    }
}

enum class TagKind
{
    None = -1,
    Id3v2 = 0,
    Mp4 = 1,
    Xiph = 2
};

// The first of the file's tags (in TagLib's tag order) that is an ID3v2 tag, an MP4 tag or a
// Xiph comment.
TagKind kindOf(TagLib::File* file, TagLib::Tag** found)
{
    *found = nullptr;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        *found = mpeg->ID3v2Tag(false);
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        *found = flac->xiphComment(false);
        if (!*found) {
            *found = flac->ID3v2Tag(false);
        }
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        *found = wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
    } else {
        *found = file->tag();
    }
    if (!*found) {
        return TagKind::None;
    }
    if (dynamic_cast<TagLib::ID3v2::Tag*>(*found)) {
        return TagKind::Id3v2;
    }
    if (dynamic_cast<TagLib::MP4::Tag*>(*found)) {
        return TagKind::Mp4;
    }
    if (dynamic_cast<TagLib::Ogg::XiphComment*>(*found)) {
        return TagKind::Xiph;
    }
    *found = nullptr;
    return TagKind::None;
}

QByteArray firstPicture(TagLib::File* file, TagKind kind, TagLib::Tag* tag)
{
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        return mp4->tag() ? firstCover(mp4->tag()) : QByteArray();
    }
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        const TagLib::List<TagLib::FLAC::Picture*> pictures = flac->pictureList();
        return pictures.isEmpty() ? QByteArray() : MetaDataReader::extractAlbumArt(pictures.front()->data());
    }
    if (dynamic_cast<TagLib::RIFF::AIFF::File*>(file) || dynamic_cast<TagLib::RIFF::WAV::File*>(file)
        || dynamic_cast<TagLib::MPEG::File*>(file)) {
        auto* id3 = kind == TagKind::Id3v2 ? static_cast<TagLib::ID3v2::Tag*>(tag) : nullptr;
        if (!id3) {
            return {};
        }
        const TagLib::ID3v2::FrameList& pictures = id3->frameListMap()["APIC"];
        if (pictures.isEmpty()) {
            return {};
        }
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
        return picture ? MetaDataReader::extractAlbumArt(picture->picture()) : QByteArray();
    }
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
        const TagLib::List<TagLib::FLAC::Picture*> pictures
            = vorbis->tag() ? vorbis->tag()->pictureList() : TagLib::List<TagLib::FLAC::Picture*>();
        return pictures.isEmpty() ? QByteArray() : MetaDataReader::extractAlbumArt(pictures.front()->data());
    }
    return {};
}

} // namespace

namespace {
std::atomic<TagLib::DebugListener*> s_installedListener { nullptr };
}

void MetaDataReader::installTagLogListener()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TagLib::setDebugListener(&tagLogListener());
        s_installedListener = &tagLogListener();
        std::atexit([] {
            s_installedListener = nullptr;
            TagLib::setDebugListener(nullptr);
        });
    });
}

TagLib::DebugListener* MetaDataReader::installedTagLogListener()
{
    return s_installedListener.load();
}

QString MetaDataReader::tagStringToQString(const TagLib::String& text)
{
    if (text.isEmpty()) {
        return {};
    }
    return QString::fromStdWString(text.toWString());
}

QString MetaDataReader::tagNumberToQString(unsigned number)
{
    return number == 0 ? QString() : QString::number(number);
}

QByteArray MetaDataReader::extractAlbumArt(const TagLib::ByteVector& data)
{
    if (data.size() > unsigned(kMaxAlbumArtBytes)) {
        qWarning() << "static QByteArray MetaDataReader::extractAlbumArt(const TagLib::ByteVector&)"
                   << "album artwork is too large";
        return {};
    }
    QByteArray bytes(data.data(), int(data.size()));
    {
        QBuffer probe(&bytes);
        probe.open(QIODevice::ReadOnly);
        QImageReader reader(&probe);
        const QSize size = reader.size();
        if (size.isValid()
            && (size.width() > kMaxAlbumArtSide || size.height() > kMaxAlbumArtSide
                || int64_t(size.width()) * size.height() > kMaxAlbumArtPixels)) {
            qWarning() << "static QByteArray MetaDataReader::extractAlbumArt(const TagLib::ByteVector&)"
                       << "album artwork is too large" << size;
            return {};
        }
    }
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        return {};
    }
    const QImage scaled = image.height() > image.width() ? image.scaledToHeight(512, Qt::FastTransformation)
                                                         : image.scaledToWidth(512, Qt::FastTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "jpg");
    return out;
}

bool MetaDataReader::loadMetadata(vyx::refptr<vyxFile> file, MetaData& m, unsigned fieldMask)
{
    if (!isOpenForReading(file)) {
        return false;
    }
    m[MetaData::FileSize] = QString::number(file->length());
    installTagLogListener();
    const vyxFileInfo info(file);
    m[MetaData::FileName] = QString::fromStdString(info.fileName());
    m[MetaData::FileType] = QString::fromStdString(info.fileExtension(false)).toUpper();
    const bool withArt = fieldMask == ~0u;

    vyxFileIOStream stream(file);
    if (extensionOf(file) == QLatin1String("aac")) {
        TagLib::MPEG::File adts(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!adts.isOpen()) {
            return false;
        }
        readGenericTag(adts.tag(), m);
        readAdtsProperties(stream, adts, m, file->length());
        if (adts.hasID3v2Tag()) {
            readId3v2(adts.ID3v2Tag(), m, withArt);
        }
        return true;
    }

    TagLib::FileRef ref;
    for (const auto style :
        { TagLib::AudioProperties::Fast, TagLib::AudioProperties::Average, TagLib::AudioProperties::Accurate }) {
        stream.seek(0);
        ref = TagLib::FileRef(&stream, true, style);
        if (!ref.isNull()) {
            break;
        }
    }
    if (ref.isNull()) {
        return false;
    }
    readGenericTag(ref.tag(), m);
    readAudioProperties(ref.audioProperties(), m);

    TagLib::File* f = ref.file();
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(f)) {
        readId3v2(aiff->hasID3v2Tag() ? aiff->tag() : nullptr, m, withArt);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(f)) {
        readId3v2(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr, m, withArt);
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(f)) {
        readId3v2(mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr, m, withArt);
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(f)) {
        if (withArt) {
            const TagLib::List<TagLib::FLAC::Picture*> pictures = flac->pictureList();
            if (!pictures.isEmpty()) {
                m.albumArt = extractAlbumArt(pictures.front()->data());
            }
        }
        if (flac->hasID3v2Tag()) {
            readId3v2(flac->ID3v2Tag(), m, withArt);
        }
        readXiph(flac->hasXiphComment() ? flac->xiphComment() : nullptr, m);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(f)) {
        readMp4(mp4->hasMP4Tag() ? mp4->tag() : nullptr, m, withArt);
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(f)) {
        if (withArt && vorbis->tag()) {
            const TagLib::List<TagLib::FLAC::Picture*> pictures = vorbis->tag()->pictureList();
            if (!pictures.isEmpty()) {
                m.albumArt = extractAlbumArt(pictures.front()->data());
            }
        }
        readXiph(vorbis->tag(), m);
    }
    return true;
}

std::optional<MetaData> MetaDataReader::fastLoadMetadata(
    vyx::refptr<vyxFile> file, bool readAudioProperties, bool loadArtworkToo)
{
    if (!isOpenForReading(file)) {
        return std::nullopt;
    }
    std::optional<MetaData> result;
    {
        vyxFileIOStream stream(file);
        TagLib::FileRef ref(&stream, readAudioProperties, TagLib::AudioProperties::Fast);
        if (ref.isNull() || !ref.file()->isOpen() || !ref.file()->isValid()) {
            return std::nullopt;
        }
        TagLib::Tag* tag = nullptr;
        const TagKind kind = kindOf(ref.file(), &tag);
        if (kind == TagKind::None) {
            return std::nullopt;
        }
        MetaData m;
        if (kind == TagKind::Id3v2) {
            auto* id3 = static_cast<TagLib::ID3v2::Tag*>(tag);
            firstFrameText(id3, "TKEY", m[MetaData::Key]);
            firstFrameText(id3, "TBPM", m[MetaData::Bpm]);
        } else if (kind == TagKind::Mp4) {
            auto* mp4 = static_cast<TagLib::MP4::Tag*>(tag);
            const TagLib::PropertyMap properties = mp4->properties();
            propertyValue(properties, "INITIALKEY", m[MetaData::Key]);
            propertyValue(properties, "BPM", m[MetaData::Bpm]);
            if (m[MetaData::Key].isEmpty()) {
                for (const auto& entry : mp4->itemMap()) {
                    if (isMp4KeyItem(tagStringToQString(entry.first).toUpper())) {
                        const QString value = joinedItem(entry.second);
                        if (!value.isEmpty()) {
                            m[MetaData::Key] = value;
                            break;
                        }
                    }
                }
            }
        } else {
            auto* xiph = static_cast<TagLib::Ogg::XiphComment*>(tag);
            const TagLib::Ogg::FieldListMap& fields = xiph->fieldListMap();
            const auto key = fields.find("KEY");
            if (key != fields.end() && !key->second.isEmpty()) {
                m[MetaData::Key] = tagStringToQString(key->second.front());
            }
            const auto bpm = fields.find("BPM");
            if (bpm != fields.end() && !bpm->second.isEmpty()) {
                m[MetaData::Bpm] = tagStringToQString(bpm->second.front());
            }
        }
        if (readAudioProperties && ref.audioProperties()) {
            m[MetaData::SampleRate] = QString::number(ref.audioProperties()->sampleRate());
            if (kind == TagKind::Mp4) {
                for (const auto& entry : static_cast<TagLib::MP4::Tag*>(tag)->itemMap()) {
                    const QString name = tagStringToQString(entry.first).toUpper();
                    if (name == QLatin1String("----:COM.SERATO.DJ:BEATGRID") && !m.performanceData.hasBeatGrid()) {
                        parseMp4Item(m.performanceData, 4, entry.second);
                    } else if (name == QLatin1String("----:COM.SERATO.DJ:MARKERSV2")
                        && m.performanceData.cuesAndLoopsEmpty()) {
                        parseMp4Item(m.performanceData, 1, entry.second);
                    }
                }
            } else if (kind == TagKind::Xiph) {
                readXiphMarkers(static_cast<TagLib::Ogg::XiphComment*>(tag), m.performanceData);
            } else {
                readGeobFrames(static_cast<TagLib::ID3v2::Tag*>(tag), m.performanceData);
            }
        }
        result = std::move(m);
    }
    if (loadArtworkToo) {
        loadArtwork(file, *result);
    }
    return result;
}

std::optional<MetaData> MetaDataReader::loadArtwork(vyx::refptr<vyxFile> file, MetaData& m)
{
    if (!isOpenForReading(file)) {
        return std::nullopt;
    }
    vyxFileIOStream stream(file);
    stream.seek(0);
    TagLib::FileRef ref(&stream, false, TagLib::AudioProperties::Fast);
    if (ref.isNull()) {
        return std::nullopt;
    }
    TagLib::Tag* tag = nullptr;
    const TagKind kind = kindOf(ref.file(), &tag);
    if (kind == TagKind::None) {
        return std::nullopt;
    }
    const QByteArray art = firstPicture(ref.file(), kind, tag);
    if (!art.isEmpty()) {
        m.albumArt = art;
    }
    return m;
}
