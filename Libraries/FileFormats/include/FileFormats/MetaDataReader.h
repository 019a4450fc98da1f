#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <taglib/tbytevector.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tstring.h>

#include "FileFormats/MetaData.h"
#include "FileFormats/vyxFile.h"

// Reads tags, audio properties, album art, the lighting identifier and the other DJ program's
// embedded analysis of an audio file through TagLib. The file must be open for reading (and is
// best held under a shared lock by the caller). Any thread.
class MetaDataReader
{
public:
    // Pictures larger than this many bytes are not even looked at.
    static constexpr int kMaxAlbumArtBytes = 10485760;
    // Pictures whose header claims more pixels than this are not decoded: a small file can
    // describe an image that fills the unit's memory.
    static constexpr int64_t kMaxAlbumArtPixels = int64_t(6000) * 6000;
    static constexpr int kMaxAlbumArtSide = 16384;

    // False when the file is not open for reading or TagLib cannot open it. The album art is only
    // read when `fieldMask` is all ones.
    static bool loadMetadata(vyx::refptr<vyxFile> file, MetaData& metaData, unsigned fieldMask);
    static std::optional<MetaData> fastLoadMetadata(
        vyx::refptr<vyxFile> file, bool readAudioProperties, bool loadArtwork);
    static std::optional<MetaData> loadArtwork(vyx::refptr<vyxFile> file, MetaData& metaData);
    // Re-encoded as JPEG with the longer side 512 pixels; empty when unusable.
    static QByteArray extractAlbumArt(const TagLib::ByteVector& data);
    static QString tagStringToQString(const TagLib::String& text);
    static QString tagNumberToQString(unsigned number);

    // Routes TagLib's debug messages to the tag layer's category, once per process, until exit.
    // The tag reader and writer both call it; neither removes it again, because TagLib keeps one
    // listener for the whole process and offers no way to restore somebody else's.
    static void installTagLogListener();
    // The listener handed to TagLib by installTagLogListener (null before), for checks.
    static TagLib::DebugListener* installedTagLogListener();
};
