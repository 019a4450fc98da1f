#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace librarian {

class Track;

// The library's announcements about track rows, delivered through the librarian's notifier on the
// sending thread (or the committing thread, when queued under a transaction).
namespace TrackNotification {

// A track row was saved. `track` holds the saved values; it may be empty.
struct Changed
{
    std::shared_ptr<Track> track;
    bool flag = false;
    // -1 when no track was given.
    int64_t universalId = -1;
};

// A row was re-added under a new universal id; holders of the old one must fetch it again.
struct UniversalIdChanged
{
    int64_t previousUniversalId = -1;
    int64_t universalId = -1;
};

struct Removed
{
    std::vector<int64_t> universalIds;
};

// A track of another database was added to the main database.
struct MovedToLibrarian
{
    int64_t previousUniversalId = -1;
    int64_t universalId = -1;
};

// A track's performance data was stored; callers announce it after the write.
struct PerformanceDataChanged
{
    int64_t universalId = -1;
};

} // namespace TrackNotification
} // namespace librarian
