#pragma once

// Operations on the crate-and-playlist tree of a library database (table "Playlist") and on the
// entries of its lists (table "PlaylistEntity"). No state and no thread of their own: every
// operation runs on the caller's thread on the connection handed in. Aliases name an attached
// database ("" or "main" for the local one, "db1", "db2", ... for the others).

#include "Librarian/CraylistsMappingClass.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Identifier.h"

#include <map>
#include <unordered_set>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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

        using Connection = std::shared_ptr<DatabaseConnectionInterface>;
        using OrderedListMap = std::map<long long, std::vector<std::shared_ptr<CraylistsMappingClass>>>;

        // Adding and renaming. Titles that are empty or hold ";" are refused with InvalidListPath.
        static void addCraylist(const Connection& connection, const std::string& title, long long parentId,
            long long nextId, bool visible, const std::string& alias);
        // Takes the parent's flags; a root list is visible and exported.
        static void addCraylistInheritParentPersisted(const Connection& connection, const std::string& title,
            long long parentId, long long nextId, const std::string& alias);
        static void setCraylistName(
            const Connection& connection, long long listId, const std::string& title, const std::string& alias);
        static void setClistTimeNow(const Connection& connection, long long listId, std::string alias);
        static void setIsPersistedAndExported(
            const Connection& connection, long long listId, bool flag, const std::string& alias);
        static void setIsPersistedAndExported(
            const Connection& connection, const std::string& path, bool flag, const std::string& alias);
        static void setAllParentsPersisted(const Connection& connection, long long listId, const std::string& alias);

        // Single-column reads: empty when there is no such list or the column is NULL.
        static std::optional<std::string> getTitle(const Connection& connection, long long listId, const std::string& alias);
        static std::optional<long long> getParentCraylistId(
            const Connection& connection, long long listId, const std::string& alias);
        static std::optional<long long> getNextCraylistId(
            const Connection& connection, long long listId, const std::string& alias);
        static std::optional<std::string> getLastEditTime(
            const Connection& connection, long long listId, const std::string& alias);
        static std::optional<bool> getIsPersisted(const Connection& connection, long long listId, const std::string& alias);
        // ListNotFound thrown when there is no such list; 0 for list 0.
        static long long findParentCraylistId(const Connection& connection, long long listId, const std::string& alias);
        static long long findNextCraylistId(const Connection& connection, long long listId, const std::string& alias);

        // The whole tree in one walk: per parent its children from the LAST to the first.
        static int findOrderedLists(Connection connection, bool visibility, OrderedListMap& map,
            const std::vector<std::string>& aliases);
        static int findAllOrderedLists(const Connection& connection, OrderedListMap& map);
        // The children of `parentId`, first to last; SelfReferencingEntity thrown when their chain is
        // broken.
        static std::vector<long long> findOrderedChildren(
            const Connection& connection, long long parentId, const std::string& alias);

        static long long findIdByParentAndTitle(
            const Connection& connection, const std::string& title, long long parentId, const std::string& alias);
        static bool nameExistInChildren(
            const Connection& connection, long long parentId, const std::string& title, const std::string& alias);
        using ExtraCondition = std::tuple<const ValueBase*, SqlValue>;
        // The list under `parentId` titled like `listId` in every one of `aliases`; the id found in
        // the first.
        static std::optional<long long> findListInParentWithMatchingName(const Connection& connection,
            long long parentId, long long listId, const std::vector<ExtraCondition>& conditions,
            const std::vector<std::string>& aliases);
        static std::string findNextValidTitle(const Connection& connection, const std::string& defaultTitle,
            long long parentId, bool persistedOnly, const std::vector<std::string>& aliases);

        // Paths are the titles from the root down, each followed by ";". -1 when none.
        static long long findIdByPath(const Connection& connection, const std::string& path, const std::string& alias);
        static std::string findPathById(const Connection& connection, long long listId, const std::string& alias);
        static std::vector<long long> getAllRootListsIds(const Connection& connection, const std::string& alias);
        static bool doesListOrParentExist(const Connection& connection, const std::string& path, const std::string& alias);
        static std::vector<std::string> returnAllSubPathsOfPath(
            const Connection& connection, const std::string& path, const std::string& alias);
        static std::vector<std::string> returnAllPlaylistPath(const Connection& connection);
        static std::vector<long long> returnAllParents(const Connection& connection, long long listId, const std::string& alias);
        static std::vector<long long> returnAllChildRecursive(
            const Connection& connection, long long listId, const std::string& alias);
        static std::vector<long long> returnAllParentsAndChildren(
            const Connection& connection, long long listId, const std::string& alias);

        // Removing. The building block deletes the list with its subtree and entries.
        static void removeList(const Connection& connection, long long listId, const std::string& alias);
        // Deletes the list only when no list of its subtree holds an entry.
        static int deleteCraylistIfEmpty(const Connection& connection, long long listId, const std::string& alias);
    };
};

// Operations composed of several statements.
class CraylistsDatabaseModel
{
public:
    static int createTriggers(DatabaseConnectionInterface& connection);
    static int createViews(DatabaseConnectionInterface& connection);

    using Connection = std::shared_ptr<DatabaseConnectionInterface>;
    using OrderedListMap = CraylistsQueries::SQL::OrderedListMap;

    // The id of the new list.
    static long long addList(const Connection& connection, const std::string& title, long long parentId,
        long long nextId, bool visible, const std::string& alias);
    // Creates the missing ancestors of the path too, from the root down.
    static long long addListByPath(Connection connection, const std::string& path, bool visible, const std::string& alias);
    // 0 or the code of the failed statement (a title clash among siblings, a refused title).
    static int renameList(const Connection& connection, long long listId, const std::string& title, const std::string& alias);

    static long long findParentId(const Connection& connection, long long listId, const std::string& alias);
    static int returnAllOrderedCraylists(const Connection& connection, OrderedListMap& map);
    static int returnVisibleOrderedCraylists(
        const Connection& connection, OrderedListMap& map, const std::vector<std::string>& aliases);
    // Siblings in chain order, first to last. SelfReferencingEntity, with the input order kept, when
    // they do not form one chain.
    static int mapSort(const std::vector<std::shared_ptr<CraylistsMappingClass>>& siblings,
        std::vector<std::shared_ptr<CraylistsMappingClass>>& sorted);
    static int findChildrenList(const Connection& connection, long long parentId,
        std::vector<std::shared_ptr<CraylistsMappingClass>>& children, const std::string& alias);
    static int findAll(const Connection& connection, std::vector<std::shared_ptr<CraylistsMappingClass>>& rows);
    static std::shared_ptr<CraylistsMappingClass> findCraylistByName(
        const Connection& connection, long long parentId, const std::string& title, const std::string& alias);
    static std::optional<long long> findListInParentWithMatchingNameAndIsPersitedFalse(
        const Connection& connection, long long parentId, long long listId, const std::vector<std::string>& aliases);
    static long long findIdByPath(const Connection& connection, const std::string& path);
    static std::string findPathById(const Connection& connection, long long listId);
    static std::vector<std::string> findCraylistPathById(const Connection& connection, long long listId);

    // Empties the list and its subtree, takes its tracks off its ancestors, then deletes it; one
    // transaction.
    static void removeList(const Connection& connection, long long listId, const std::string& alias);
    // Empties both list tables of the local database in one transaction.
    static int removeAllLists(Connection connection);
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

        using Connection = std::shared_ptr<DatabaseConnectionInterface>;
        using Tracks = std::vector<Identifier<Track>>;

        // Runs `prefix` "( " ids " ) " `suffix` once per batch of at most 500 tracks and database,
        // binding the list id (when not 0) and the database uuid.
        static void applyQueryToTrackGroup(const Connection& connection, long long listId, const Tracks& tracks,
            const std::string& prefix, const std::string& suffix);
        static void applyQueryToTrackGroupInAllLists(
            const Connection& connection, const Tracks& tracks, const std::string& prefix, const std::string& suffix);
        // Inserts the tracks, in order, in front of entry `nextEntityId` (0: at the end).
        static void batchAddTracks(const Connection& connection, long long listId,
            const std::vector<std::pair<Identifier<Track>, int>>& tracks, long long nextEntityId, const std::string& alias);
        static void batchAddTracks(const Connection& connection, long long listId, const Tracks& tracks,
            long long nextEntityId, int membershipReference, const std::string& alias);
        static void batchAddStrongMemberTracks(
            const Connection& connection, long long listId, const Tracks& tracks, long long nextEntityId, const std::string& alias);
        static void batchAddWeakMemberTracks(
            const Connection& connection, long long listId, const Tracks& tracks, long long nextEntityId, const std::string& alias);
        static void incrementWeakMembershipGroup(
            const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
        static void setRegularMembershipGroup(
            const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
        static Tracks findTrackGroupIsMemberOfList(
            const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
        static Tracks filterTrackGroupMembershipRefenceEqualsOne(
            const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
        // The entry of the list pointing at `oldNextEntityId`, other than `exceptEntityId`, points at
        // `newNextEntityId`.
        static void updateNextEntityIdForInsert(const Connection& connection, long long listId,
            long long oldNextEntityId, long long newNextEntityId, long long exceptEntityId, const std::string& alias);

        static void removeTrackGroupFromList(
            const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
        static void removeTracksFromAllChildren(
            const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
        // Takes one reference off the tracks in the ancestors, from the parent up to the first
        // ancestor that keeps the track (a strong entry, or a weak one still counted by another
        // child).
        static void removeForeignEntitiesFromAllParents(
            const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
        static void removeAllTracksFromList(const Connection& connection, long long listId, const std::string& alias);
        static void removeAllTracksFromAllChildren(const Connection& connection, long long listId, const std::string& alias);
        // Empties one list; no ancestor or descendant is touched.
        static void removeAllEntities(const Connection& connection, long long listId, const std::string& alias);
        static void removeTrackGroupFromAllList(const Connection& connection, const Tracks& tracks, const std::string& alias);
        static void updateLastEditTimeForSelectedIds(const Connection& connection, const Tracks& tracks, const std::string& alias);
        // Every entry of the list (strong and weak) naming a track by a non-empty database uuid; with
        // a uuid, only that database's.
        static Tracks getAllOriginTrackIdentifiers(Connection connection, long long listId, const std::string& prefix, const Uuid& uuid);
        // The tracks of the list in list order, head first; SelfReferencingEntity thrown when its chain
        // is broken.
        static Tracks returnOrderedTracksForList(const Connection& connection, long long listId, const std::string& alias);
    };
};

// The tracks of `tracks`, in order, that are still in `set` once `existing` is taken out of it.
std::vector<Identifier<Track>> copyNotExistedPreserveOrder(const std::vector<Identifier<Track>>& tracks,
    std::unordered_set<Identifier<Track>>& set, const std::vector<Identifier<Track>>& existing);

class CraylistEntitiesDatabaseModel
{
public:
    static int createTriggers(DatabaseConnectionInterface& connection);

    using Connection = std::shared_ptr<DatabaseConnectionInterface>;
    using Tracks = std::vector<Identifier<Track>>;

    // Tracks the list holds become strong where they stand; new ones are inserted as strong
    // members before `insertBefore` (empty: at the end) and reach every ancestor as weak members.
    // Returns the number of tracks new to the list.
    static int addTrackGroupToListDroppingDuplicates(const Connection& connection, long long listId, Tracks tracks,
        const Identifier<Track>& insertBefore, const std::string& alias, const std::string& databaseUuid);
    static void addForeignEntityGroupFromList(const Connection& connection, long long listId, const Tracks& tracks,
        std::unordered_set<Identifier<Track>>& set, const std::string& alias);
    // Removes the tracks from the list and its subtree and takes them off the ancestors.
    static void removeTrackGroupFromList(
        const Connection& connection, long long listId, const Tracks& tracks, const std::string& alias);
    static void removeAllTracksFromList(const Connection& connection, long long listId, const std::string& alias);
};

} // namespace librarian
