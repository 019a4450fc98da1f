#pragma once

// The column value classes of the track table "Track" and its performance-data view
// "PerformanceData" that the track row classes hold. Each is the record mapping's column template
// bound to its column of the library-wide enumeration; the row classes register the columns.

#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <string>

namespace librarian {

class AlbumArt;

namespace TrackColumns {

template<typename T, SchemaDataColumnID Column> using Nullable = ValueNullable<T, SchemaData, Column>;
template<typename T, SchemaDataColumnID Column> using Searchable = SearchableValue<Nullable<T, Column>>;

using Id = ValuePrimaryKey<long long, SchemaData, TrackIdColumn>;
using PlayOrder = Searchable<int, TrackPlayOrderColumn>;
using Length = Searchable<int, TrackLengthColumn>;
using Bpm = Searchable<int, TrackBpmColumn>;
using Year = Searchable<int, TrackYearColumn>;
using Path = Nullable<std::string, TrackPathColumn>;
using Filename = Searchable<std::string, TrackFilenameColumn>;
using Bitrate = Nullable<int, TrackBitrateColumn>;
using BpmAnalyzed = Searchable<double, TrackBpmAnalyzedColumn>;
using AlbumArtId = ValueForeignKey<long long, AlbumArt, SchemaData, TrackAlbumArtIdColumn>;
using FileBytes = Nullable<long long, TrackFileBytesColumn>;
using Uri = Nullable<std::string, TrackUriColumn>;
using IsBeatGridLocked = Nullable<bool, TrackIsBeatGridLockedColumn>;
using OriginDatabaseUuid = Nullable<std::string, TrackOriginDatabaseUuidColumn>;
using OriginTrackId = Nullable<long long, TrackOriginTrackIdColumn>;
using Title = Searchable<std::string, TrackTitleColumn>;
using Artist = Searchable<std::string, TrackArtistColumn>;
using Album = Searchable<std::string, TrackAlbumColumn>;
using Genre = Searchable<std::string, TrackGenreColumn>;
using Comment = Searchable<std::string, TrackCommentColumn>;
using Label = Searchable<std::string, TrackLabelColumn>;
using Composer = Searchable<std::string, TrackComposerColumn>;
using Remixer = Searchable<std::string, TrackRemixerColumn>;
using Key = Searchable<int, TrackKeyColumn>;
using Rating = Searchable<int, TrackRatingColumn>;
using AlbumArtText = Nullable<std::string, TrackAlbumArtColumn>;
using TimeLastPlayed = Searchable<long long, TrackTimeLastPlayedColumn>;
using IsPlayed = Searchable<bool, TrackIsPlayedColumn>;
using FileType = Searchable<std::string, TrackFileTypeColumn>;
using StreamingSource = Searchable<std::string, TrackStreamingSourceColumn>;
using IsAnalyzed = Searchable<bool, TrackIsAnalyzedColumn>;
using DateCreated = Searchable<long long, TrackDateCreatedColumn>;
using DateAdded = Searchable<long long, TrackDateAddedColumn>;
using IsAvailable = Searchable<bool, TrackIsAvailableColumn>;
using IsMetadataOfPackedTrackChanged = Searchable<bool, TrackIsMetadataOfPackedTrackChangedColumn>;
using IsPerfomanceDataOfPackedTrackChanged = Searchable<bool, TrackIsPerfomanceDataOfPackedTrackChangedColumn>;
using PlayedIndicator = Nullable<long long, TrackPlayedIndicatorColumn>;
using IsMetadataImported = Nullable<bool, TrackIsMetadataImportedColumn>;
using StreamingFlags = Nullable<long long, TrackStreamingFlagsColumn>;
using ExplicitLyrics = Searchable<bool, TrackExplicitLyricsColumn>;
// Not stored: queries produce it under the alias " AS drive".
using Drive = Searchable<std::string, TrackDriveColumn>;
using PdbImportKey = Nullable<int, TrackPdbImportKeyColumn>;

} // namespace TrackColumns

namespace PerformanceDataColumns {

using TrackData = ValueNullable<Blob, SchemaData, PerformanceDataTrackDataColumn>;
using OverviewWaveFormData = ValueNullable<Blob, SchemaData, PerformanceDataOverviewWaveFormDataColumn>;
using BeatData = ValueNullable<Blob, SchemaData, PerformanceDataBeatDataColumn>;
using QuickCues = ValueNullable<Blob, SchemaData, PerformanceDataQuickCuesColumn>;
using Loops = ValueNullable<Blob, SchemaData, PerformanceDataLoopsColumn>;

} // namespace PerformanceDataColumns
} // namespace librarian
