#pragma once

#include "Librarian/SchemaBase.h"

namespace librarian {

// The library-wide column enumeration: the tables of the library (tracks, the older list model,
// the information and album-art tables and the frozen layouts of old schemas) number their
// columns in this one space and share one registry. Numbers are fixed; each table documents its
// own.
enum SchemaDataColumnID : int
{
    // Table "Track". 84 to 87 and 119 are retired and never reused.
    TrackIdColumn = 75,
    TrackPlayOrderColumn = 76,
    TrackLengthColumn = 77,
    TrackBpmColumn = 78,
    TrackYearColumn = 79,
    TrackPathColumn = 80,
    TrackFilenameColumn = 81,
    TrackBitrateColumn = 82,
    TrackBpmAnalyzedColumn = 83,
    TrackAlbumArtIdColumn = 88,
    TrackFileBytesColumn = 89,
    TrackUriColumn = 90,
    TrackIsBeatGridLockedColumn = 91,
    TrackOriginDatabaseUuidColumn = 92,
    TrackOriginTrackIdColumn = 93,
    TrackTitleColumn = 94,
    TrackArtistColumn = 95,
    TrackAlbumColumn = 96,
    TrackGenreColumn = 97,
    TrackCommentColumn = 98,
    TrackLabelColumn = 99,
    TrackComposerColumn = 100,
    TrackRemixerColumn = 101,
    TrackKeyColumn = 102,
    TrackRatingColumn = 103,
    TrackAlbumArtColumn = 104,
    TrackTimeLastPlayedColumn = 105,
    TrackIsPlayedColumn = 106,
    TrackFileTypeColumn = 107,
    TrackStreamingSourceColumn = 108,
    TrackIsAnalyzedColumn = 109,
    TrackDateCreatedColumn = 110,
    TrackDateAddedColumn = 111,
    TrackIsAvailableColumn = 112,
    TrackIsMetadataOfPackedTrackChangedColumn = 113,
    TrackIsPerfomanceDataOfPackedTrackChangedColumn = 114,
    TrackPlayedIndicatorColumn = 115,
    TrackIsMetadataImportedColumn = 116,
    TrackStreamingFlagsColumn = 117,
    TrackExplicitLyricsColumn = 118,
    // Not stored: queries give it as an extra result column.
    TrackDriveColumn = 120,
    TrackPdbImportKeyColumn = 121,
    // View "PerformanceData" over table "Track".
    PerformanceDataTrackIdColumn = 125,
    PerformanceDataIsAnalyzedColumn = 126,
    PerformanceDataTrackDataColumn = 127,
    PerformanceDataOverviewWaveFormDataColumn = 128,
    PerformanceDataBeatDataColumn = 129,
    PerformanceDataQuickCuesColumn = 130,
    PerformanceDataLoopsColumn = 131,
    PerformanceDataThirdPartySourceIdColumn = 132,
};

// The schema of every column numbered by SchemaDataColumnID.
class SchemaData : public SchemaBase<SchemaDataColumnID>
{ };

} // namespace librarian
