#include "FileFormats/MetaDataWriter.h"

#include <QDebug>

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include "FileFormats/FileFormatsLogging.h"
#include "FileFormats/MetaDataReader.h"
#include "FileFormats/vyxFileFactory.h"
#include "FileFormats/vyxFileIOStream.h"

const char* const MetaDataWriter::kId3v2TempoTag = "TBPM";
const char* const MetaDataWriter::kId3v2KeyTag = "TKEY";
const char* const MetaDataWriter::kId3v2LabelTag = "TPUB";
const char* const MetaDataWriter::kId3v2ComposerTag = "TCOM";
const char* const MetaDataWriter::kId3v2RemixerTag = "TPE4";
const char* const MetaDataWriter::kId3v2CommentTag = "COMM";
const char* const MetaDataWriter::kId3v2PictureTag = "APIC";

namespace {

// The Xiph field the tag reader reads for each of the ID3v2-only fields: FLAC files keep
// these edits where they are read back from.
const char* xiphFieldFor(MetaData::MetaDataField field)
{
    switch (field) {
    case MetaData::Bpm:
        return "BPM";
    case MetaData::Key:
        return "KEY";
    case MetaData::Label:
        return "PUBLISHER";
    case MetaData::Composer:
        return "COMPOSER";
    case MetaData::Remixer:
        return "MIXARTIST";
    default:
        return nullptr;
    }
}

const char* id3FrameFor(MetaData::MetaDataField field)
{
    switch (field) {
    case MetaData::Bpm:
        return MetaDataWriter::kId3v2TempoTag;
    case MetaData::Key:
        return MetaDataWriter::kId3v2KeyTag;
    case MetaData::Label:
        return MetaDataWriter::kId3v2LabelTag;
    case MetaData::Composer:
        return MetaDataWriter::kId3v2ComposerTag;
    case MetaData::Remixer:
        return MetaDataWriter::kId3v2RemixerTag;
    default:
        return nullptr;
    }
}

bool writeWithFactory(const std::shared_ptr<vyxFileFactory>& factory, const QString& path,
    const std::map<MetaData::MetaDataField, QVariant>& values)
{
    if (!factory) {
        return false;
    }
    vyx::refptr<vyxFile> file = factory->createFile(path.toUtf8().constData(), false);
    if (!file) {
        return false;
    }
    if (!file->open(std::ios_base::in | std::ios_base::out | std::ios_base::binary)) {
        return false;
    }
    if (!file->canWrite()) {
        file->close();
        return false;
    }
    MetaDataReader::installTagLogListener();
    bool result = false;
    try {
        vyxFileLocker locker(file, vyxFileLock::EXCLUSIVE);
        result = true;
        for (const auto& entry : values) {
            if (!MetaDataWriter::updateMetadata(file, entry.first, entry.second)) {
                result = false;
                break;
            }
        }
    } catch (const vyxFileLocker::LockFailException&) {
        result = false;
    } catch (const vyxFileLocker::RecursiveLockException&) {
        result = false;
    }
    file->close();
    return result;
}

} // namespace

bool MetaDataWriter::updateMetadata(const std::shared_ptr<vyxFileFactory>& factory, const QString& path,
    MetaData::MetaDataField field, const QVariant& value)
{
    return writeWithFactory(factory, path, { { field, value } });
}

bool MetaDataWriter::updateMetadata(const std::shared_ptr<vyxFileFactory>& factory, const QString& path,
    const std::map<MetaData::MetaDataField, QVariant>& values)
{
    return writeWithFactory(factory, path, values);
}

TagLib::String MetaDataWriter::convertQVariantToTagLibString(const QVariant& value, bool& ok)
{
    ok = value.isValid() && value.canConvert<QString>() && value.type() != QVariant::List
        && value.type() != QVariant::Map;
    if (!ok) {
        return TagLib::String();
    }
    return TagLib::String(value.toString().toUtf8().toStdString(), TagLib::String::UTF8);
}

unsigned MetaDataWriter::convertQVariantToUnsignedInt(const QVariant& value, bool& ok)
{
    ok = false;
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    const unsigned number = value.toUInt(&ok);
    return ok ? number : 0;
}

bool MetaDataWriter::addOrUpdateId3Tag(const QVariant& value, const char* frameId, TagLib::ID3v2::Tag* tag)
{
    if (!tag) {
        return false;
    }
    bool ok = false;
    const TagLib::String text = convertQVariantToTagLibString(value, ok);
    if (!ok) {
        return false;
    }
    const TagLib::ID3v2::FrameList& frames = tag->frameListMap()[frameId];
    if (frames.isEmpty()) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(frameId), TagLib::String::UTF8);
        tag->addFrame(frame);
        frame->setText(text);
    } else {
        frames.front()->setText(text);
    }
    return true;
}

bool MetaDataWriter::updateMetadata(vyx::refptr<vyxFile> file, MetaData::MetaDataField field, const QVariant& value)
{
    if (!file) {
        return false;
    }
    vyxFileIOStream stream(file);
    stream.seek(0);
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.file()->isOpen() || !ref.file()->isValid()) {
        return false;
    }
    TagLib::Tag* tag = ref.tag();
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(ref.file());
    auto* flac = dynamic_cast<TagLib::FLAC::File*>(ref.file());

    bool ok = false;
    switch (field) {
    case MetaData::Artist:
    case MetaData::Title:
    case MetaData::Album:
    case MetaData::Genre:
    case MetaData::Comment: {
        if (!tag) {
            return false;
        }
        const TagLib::String text = convertQVariantToTagLibString(value, ok);
        if (!ok) {
            return false;
        }
        if (field == MetaData::Artist) {
            tag->setArtist(text);
        } else if (field == MetaData::Title) {
            tag->setTitle(text);
        } else if (field == MetaData::Album) {
            tag->setAlbum(text);
        } else if (field == MetaData::Genre) {
            tag->setGenre(text);
        } else {
            tag->setComment(text);
        }
        break;
    }
    case MetaData::TrackNumber:
    case MetaData::Year: {
        if (!tag) {
            return false;
        }
        const unsigned number = convertQVariantToUnsignedInt(value, ok);
        if (!ok) {
            return false;
        }
        if (field == MetaData::TrackNumber) {
            tag->setTrack(number);
        } else {
            tag->setYear(number);
        }
        break;
    }
    case MetaData::Bpm:
    case MetaData::Key:
    case MetaData::Label:
    case MetaData::Composer:
    case MetaData::Remixer:
        if (mpeg) {
            if (!addOrUpdateId3Tag(value, id3FrameFor(field), mpeg->ID3v2Tag(true))) {
                return false;
            }
        } else if (flac) {
            const TagLib::String text = convertQVariantToTagLibString(value, ok);
            if (!ok) {
                return false;
            }
            flac->xiphComment(true)->addField(xiphFieldFor(field), text, true);
        } else {
            return false;
        }
        break;
    default:
        // Not writable: nothing to change.
        return true;
    }
    if (mpeg) {
        return mpeg->save(
            TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3, TagLib::File::Duplicate);
    }
    return ref.save();
}
