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

template<typename T, int Column>
using Searchable = SearchableValue<ValueNullable<T, SchemaData, static_cast<SchemaDataColumnID>(Column)>>;
template<typename T, int Column> using Nullable = ValueNullable<T, SchemaData, static_cast<SchemaDataColumnID>(Column)>;

using Id = ValuePrimaryKey<long long, SchemaData, static_cast<SchemaDataColumnID>(75)>;
using PlayOrder = Searchable<int, 76>;
using Length = Searchable<int, 77>;
using Bpm = Searchable<int, 78>;
using Year = Searchable<int, 79>;
using Path = Nullable<std::string, 80>;
using Filename = Searchable<std::string, 81>;
using Bitrate = Nullable<int, 82>;
using BpmAnalyzed = Searchable<double, 83>;
using AlbumArtId = ValueForeignKey<long long, AlbumArt, SchemaData, static_cast<SchemaDataColumnID>(88)>;
using FileBytes = Nullable<long long, 89>;
using IsBeatGridLocked = Nullable<bool, 91>;
using OriginDatabaseUuid = Nullable<std::string, 92>;
using Title = Searchable<std::string, 94>;
using Artist = Searchable<std::string, 95>;
using Album = Searchable<std::string, 96>;
using Genre = Searchable<std::string, 97>;
using Comment = Searchable<std::string, 98>;
using Label = Searchable<std::string, 99>;
using Composer = Searchable<std::string, 100>;
using Remixer = Searchable<std::string, 101>;
using AlbumArtText = Nullable<std::string, 104>;
using FileType = Searchable<std::string, 107>;
using StreamingSource = Searchable<std::string, 108>;
// Not stored: queries produce it under the alias " AS drive".
using Drive = Searchable<std::string, 120>;

} // namespace TrackColumns

namespace PerformanceDataColumns {

using TrackData = ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(127)>;
using OverviewWaveFormData = ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(128)>;
using BeatData = ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(129)>;
using QuickCues = ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(130)>;
using Loops = ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(131)>;

} // namespace PerformanceDataColumns
} // namespace librarian
