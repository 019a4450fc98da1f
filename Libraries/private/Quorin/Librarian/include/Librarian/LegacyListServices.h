#pragma once

#include "Librarian/DatabaseType.h"
#include "Librarian/LibraryEnums.h"
#include "Librarian/MappingClass.h"

#include <memory>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseInterruptor;
class TrackCollection;

// What the frozen list rows ask of the library core beyond the database access layer. The library
// core's database and librarian implement these; a row finds them on its database and librarian.

// Implemented by the library core's database.
class UniqueListIdSource
{
public:
    virtual ~UniqueListIdSource() = default;
    // The library-wide unique list id of (row id, list type) in this database, allocated on
    // first use.
    virtual long long convertIdToUniqueListId(long long id, EListType type) = 0;
};

// Implemented by the library core's librarian.
class AllTracksSource
{
public:
    virtual ~AllTracksSource() = default;
    // Fills `collection` with all tracks of the databases of that type in that order and returns it.
    virtual std::shared_ptr<TrackCollection> getAllTracks(const std::vector<std::pair<ETrackColumn, EOrder>>& order,
        EDatabaseType type, std::shared_ptr<TrackCollection> collection, const DatabaseInterruptor& interruptor)
        = 0;
};

} // namespace librarian
