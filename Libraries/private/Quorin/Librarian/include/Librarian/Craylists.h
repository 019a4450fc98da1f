#pragma once

// Operations on the crate-and-playlist tree of a library database (table "Playlist") and on the
// entries of its lists (table "PlaylistEntity"). No state and no thread of their own: every
// operation runs on the caller's thread on the connection handed in. Aliases name an attached
// database ("" or "main" for the local one, "db1", "db2", ... for the others).

#include "Librarian/CraylistsMappingClass.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Identifier.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

class Track;
class TrackCollection;

// One statement each.
class CraylistsQueries
{
public:
    class SQL
    {
    public:
        // The six chain and visibility triggers, in order; a failure is thrown.
        static void createAllTriggers(DatabaseConnectionInterface& connection);
        // The three recursive views, in order; a failure is thrown.
        static void createAllViews(DatabaseConnectionInterface& connection);
        static int removeAllEmpty(const std::shared_ptr<DatabaseConnectionInterface>& connection);
    };
};

// Operations composed of several statements.
class CraylistsDatabaseModel
{
public:
    static int createTriggers(DatabaseConnectionInterface& connection);
    static int createViews(DatabaseConnectionInterface& connection);
};

class CraylistEntitiesQueries
{
public:
    class SQL
    {
    public:
        static int createDeleteTrigger(DatabaseConnectionInterface& connection);
        // The entry id of `track` in list `listId`; 0 for the empty identifier; NoMoreRows thrown
        // when the list does not hold the track.
        static long long getEntityId(const std::shared_ptr<DatabaseConnectionInterface>& connection, long long listId,
            const Identifier<Track>& track, const std::string& alias);
    };
};

class CraylistEntitiesDatabaseModel
{
public:
    static int createTriggers(DatabaseConnectionInterface& connection);
};

} // namespace librarian
