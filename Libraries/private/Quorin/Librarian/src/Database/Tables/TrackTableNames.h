#pragma once

#include <string>

namespace librarian::tables {

// The names of the track table that the small tables refer to (album-art references, copied
// tracks, foreign keys of the frozen list layouts). They are the track row class's names and
// must stay equal to them.
inline const std::string kTrackTableName = "Track";
inline const std::string kTrackColumnNameId = "id";
inline const std::string kTrackColumnNameAlbumArtId = "albumArtId";

} // namespace librarian::tables
