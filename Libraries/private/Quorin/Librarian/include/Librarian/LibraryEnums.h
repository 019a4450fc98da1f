#pragma once

namespace librarian {

// The track column selector of sorts, filters, unique-value lists and searches. The values are
// passed between threads and stored in settings, so they never change. Values outside 0 to 35
// stand for the track id.
enum ETrackColumn : int
{
    Title = 0,
    Artist = 1,
    Album = 2,
    Length = 3,
    Key = 4,
    Rating = 5,
    Comment = 6,
    Bpm = 7,
    BpmAnalyzed = 8,
    IsAnalyzed = 9,
    IsAvailable = 10,
    PlayOrder = 11,
    Genre = 12,
    Year = 13,
    Label = 14,
    Composer = 15,
    Remixer = 16,
    Filename = 17,
    TimeLastPlayed = 18,
    IsPlayed = 19,
    FileType = 20,
    DateCreated = 21,
    DateAdded = 22,
    // The track's entry in the list being shown.
    ListPosition = 23,
    // The id, never ordered by.
    UnorderedId = 24,
    // The start time of a history entry.
    StartTime = 25,
    IsPacked = 26,
    IsMetadataOfPackedTrackChanged = 27,
    IsPerfomanceDataOfPackedTrackChanged = 28,
    // Ordered by the origin database.
    Drive = 29,
    FileBytes = 30,
    // The id, never ordered by.
    UnorderedIdToo = 31,
    IsBeatGridLocked = 32,
    PlayCount = 33,
    StreamingFlags = 34,
    ExplicitLyrics = 35,
};
constexpr int kNumberOfTrackColumns = 36;

// The kind of a list. Stored with unique list ids and passed between threads, so the values never
// change.
enum EListType : int
{
    PlaylistListType = 1,
    HistoryListType = 2,
    PrepareListType = 3,
    CrateListType = 4,
    // A list of the one crate-and-playlist tree of table "Playlist".
    CraylistListType = 5,
};

} // namespace librarian
