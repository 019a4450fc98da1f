#pragma once

#include <QVariant>

#include <map>
#include <memory>

#include <taglib/tstring.h>

#include "FileFormats/MetaData.h"
#include "FileFormats/vyxFile.h"

class vyxFileFactory;

namespace TagLib {
namespace ID3v2 {
class Tag;
}
} // namespace TagLib

// Writes edited track information back into the file's tags, under an exclusive file lock held
// for the whole write. Library job threads.
class MetaDataWriter
{
public:
    static const char* const kId3v2TempoTag;
    static const char* const kId3v2KeyTag;
    static const char* const kId3v2LabelTag;
    static const char* const kId3v2ComposerTag;
    static const char* const kId3v2RemixerTag;
    static const char* const kId3v2CommentTag;
    static const char* const kId3v2PictureTag;

    static bool updateMetadata(const std::shared_ptr<vyxFileFactory>& factory, const QString& path,
        MetaData::MetaDataField field, const QVariant& value);
    // Fields in ascending order, stopping at the first that fails.
    static bool updateMetadata(const std::shared_ptr<vyxFileFactory>& factory, const QString& path,
        const std::map<MetaData::MetaDataField, QVariant>& values);
    // The tag work on a file already open for writing.
    static bool updateMetadata(vyx::refptr<vyxFile> file, MetaData::MetaDataField field, const QVariant& value);

    static TagLib::String convertQVariantToTagLibString(const QVariant& value, bool& ok);
    static unsigned convertQVariantToUnsignedInt(const QVariant& value, bool& ok);
    static bool addOrUpdateId3Tag(const QVariant& value, const char* frameId, TagLib::ID3v2::Tag* tag);
};
