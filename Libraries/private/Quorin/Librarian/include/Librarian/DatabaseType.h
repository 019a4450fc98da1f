#pragma once

namespace librarian {

// The database type as a single bit; masks combine types and 0 means any type.
enum EDatabaseType : int
{
    AllDatabases = 0,
    MainDatabase = 1,
    FileSystemDatabase = 2,
    ITunesDatabase = 4,
    SeratoDatabase = 8,
    TraktorDatabase = 16,
    StreamingDatabase = 32,
    RekordboxDatabase = 64,
    InternalStreamingDatabase = 128,
    HistoryDatabase = 256,
};

inline bool databaseTypeMatches(int mask, int type)
{
    return mask == 0 || (mask & type) != 0;
}

} // namespace librarian
