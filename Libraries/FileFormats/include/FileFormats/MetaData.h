#pragma once

#include <QByteArray>
#include <QString>

#include <array>

#include "FileFormats/SeratoPerformanceData.h"

// What an audio file says about itself: 24 text fields, the album art (JPEG) and the other DJ
// program's embedded analysis. Numbers are decimal text; an unknown number is an empty text.
class MetaData
{
public:
    enum MetaDataField
    {
        FileName = 0,
        Artist = 1,
        Title = 2,
        Album = 3,
        TrackNumber = 4,
        Bpm = 5,
        Key = 6,
        Unused7 = 7,
        Genre = 8,
        LengthInSeconds = 9,
        Comment = 10,
        FileType = 11,
        Bitrate = 12,
        Year = 13,
        Label = 14,
        Composer = 15,
        Remixer = 16,
        Unused17 = 17,
        SampleRate = 18,
        BitDepth = 19,
        Channels = 20,
        Codec = 21,
        LumivoxId = 22,
        FileSize = 23,
        FieldCount = 24
    };

    QString& operator[](MetaDataField field) { return fields[field]; }
    const QString& operator[](MetaDataField field) const { return fields[field]; }

    std::array<QString, FieldCount> fields;
    QByteArray albumArt;
    SeratoDB::PerformanceData performanceData;
};
