#pragma once

// The stored statements of the crate-and-playlist tables. Every database file holds these texts
// byte for byte in sqlite_master, and the migrations hold the same ones, so they never change.

namespace librarian::lists::schema {

extern const char* const kCreatePlaylistTable;
extern const char* const kCreatePlaylistEntityTable;
// Views, in creation order.
extern const char* const kCreatePlaylistPathView;
extern const char* const kCreatePlaylistAllParentView;
extern const char* const kCreatePlaylistAllChildrenView;
// The six triggers of "Playlist", in creation order.
extern const char* const kPlaylistTriggers[6];
extern const char* const kCreatePlaylistEntityDeleteTrigger;

extern const char* const kCreateHistorylistTable;
extern const char* const kCreateHistorylistTrigger;
extern const char* const kCreateHistorylistEntityTable;
extern const char* const kCreateHistorylistEntityListIdIndex;
extern const char* const kCreateHistorylistEntityTrackIdIndex;
extern const char* const kCreatePreparelistEntityTable;
extern const char* const kCreatePreparelistEntityIndex;

} // namespace librarian::lists::schema
