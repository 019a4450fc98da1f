#include "Librarian/Craylists.h"
#include "Librarian/Exception.h"
#include "Librarian/ListQueryHelpers.h"
#include "Librarian/QueryHelpers.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Track.h"
#include "Librarian/Transaction.h"
#include "ListSql.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace librarian {

using namespace lists;
using Kind = DatabaseConnectionInterface::EStatementType;
using SQL = CraylistEntitiesQueries::SQL;
using Tracks = std::vector<Identifier<Track>>;

namespace {

// Calls `run(uuid, "id, id, ...")` once per batch and database, batches in input order and ids in
// input order within a database. Nothing for no tracks.
template<typename F> void forEachGroup(const Tracks& tracks, F&& run)
{
    if (tracks.empty())
        return;
    for (const auto& batch : splitIdentifiersIntoBatches(tracks))
        for (const auto& [uuid, ids] : groupByDb(batch)) {
            std::string text;
            for (const auto& id : ids)
                text += (text.empty() ? "" : ", ") + std::to_string(id.get());
            run(uuid, text);
        }
}

Tracks selectTrackGroup(DatabaseConnectionInterface& c, long long listId, const Tracks& tracks, const std::string& head)
{
    Tracks result;
    forEachGroup(tracks, [&](const std::string& uuid, const std::string& ids) {
        for (long long id : queryIntegers(c, head + "(  " + ids + " )", { listId, uuid })) {
            if (id < 0)
                throw std::logic_error("Precondition failed: track id >= 0, value " + std::to_string(id));
            result.emplace_back(Id<Track>(id), Uuid(uuid));
        }
    });
    return result;
}

} // namespace

void SQL::applyQueryToTrackGroup(
    const Connection& c, long long listId, const Tracks& tracks, const std::string& prefix, const std::string& suffix)
{
    forEachGroup(tracks, [&](const std::string& uuid, const std::string& ids) {
        std::vector<SqlValue> values;
        if (listId != 0)
            values.push_back(listId);
        values.push_back(uuid);
        run(*c, prefix + "( " + ids + " ) " + suffix, values);
    });
}

void SQL::applyQueryToTrackGroupInAllLists(
    const Connection& c, const Tracks& tracks, const std::string& prefix, const std::string& suffix)
{
    applyQueryToTrackGroup(c, 0, tracks, prefix, suffix);
}

void SQL::updateNextEntityIdForInsert(const Connection& c, long long listId, long long oldNextEntityId,
    long long newNextEntityId, long long exceptEntityId, const std::string& alias)
{
    RollbackTransaction transaction(c);
    runCached(*c, alias + CraylistEntitiesMappingClass::kTableName, static_cast<Kind>(79),
        "UPDATE " + prefixOf(alias)
            + "PlaylistEntity SET nextEntityId = ? WHERE listId = ? AND nextEntityId = ? AND id != ? ",
        { newNextEntityId, listId, oldNextEntityId, exceptEntityId });
    transaction.commit();
}

void SQL::batchAddTracks(const Connection& c, long long listId, const std::vector<std::pair<Identifier<Track>, int>>& tracks,
    long long nextEntityId, const std::string& alias)
{
    if (tracks.empty())
        return;
    RollbackTransaction transaction(c);
    auto statement = c->getOrCreateCachedStatement(alias + CraylistEntitiesMappingClass::kTableName,
        static_cast<Kind>(77),
        "INSERT INTO " + mainPrefixOf(alias)
            + "PlaylistEntity (listId, trackId, databaseUuid, nextEntityId, membershipReference) VALUES ( ? , ?, ?, ? , ? ) ");
    // Inserted from the last to the first, each pointing at the one inserted before it.
    long long next = nextEntityId;
    long long tail = 0;
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        statement->executeAndReset({ SqlValue(listId), SqlValue(it->first.getId().get()),
            SqlValue(it->first.getUuid().text()), SqlValue(next), SqlValue(it->second) });
        next = c->retrieveLastInsertedId();
        if (it == tracks.rbegin())
            tail = next;
    }
    SQL::updateNextEntityIdForInsert(c, listId, nextEntityId, next, tail, alias);
    transaction.commit();
}

void SQL::batchAddTracks(const Connection& c, long long listId, const Tracks& tracks, long long nextEntityId,
    int membershipReference, const std::string& alias)
{
    std::vector<std::pair<Identifier<Track>, int>> pairs;
    for (const auto& track : tracks)
        pairs.emplace_back(track, membershipReference);
    batchAddTracks(c, listId, pairs, nextEntityId, alias);
}

void SQL::batchAddStrongMemberTracks(
    const Connection& c, long long listId, const Tracks& tracks, long long nextEntityId, const std::string& alias)
{
    batchAddTracks(c, listId, tracks, nextEntityId, 0, alias);
}

void SQL::batchAddWeakMemberTracks(
    const Connection& c, long long listId, const Tracks& tracks, long long nextEntityId, const std::string& alias)
{
    batchAddTracks(c, listId, tracks, nextEntityId, 1, alias);
}

void SQL::incrementWeakMembershipGroup(const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    RollbackTransaction transaction(c);
    applyQueryToTrackGroup(c, listId, tracks,
        "UPDATE " + prefixOf(alias)
            + "PlaylistEntity SET membershipReference = membershipReference + 1 WHERE listId = ? AND "
              "membershipReference > 0 AND databaseUuid = ? AND trackId IN ",
        "");
    transaction.commit();
}

void SQL::setRegularMembershipGroup(const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    RollbackTransaction transaction(c);
    applyQueryToTrackGroup(c, listId, tracks,
        "UPDATE " + prefixOf(alias)
            + "PlaylistEntity SET membershipReference = 0 WHERE listId = ? AND databaseUuid = ? AND trackId IN ",
        "");
    transaction.commit();
}

Tracks SQL::findTrackGroupIsMemberOfList(const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    return selectTrackGroup(*c, listId, tracks,
        "SELECT trackId FROM " + prefixOf(alias) + "PlaylistEntity WHERE listId = ? AND databaseUuid = ? AND trackId in ");
}

Tracks SQL::filterTrackGroupMembershipRefenceEqualsOne(
    const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    return selectTrackGroup(*c, listId, tracks,
        "SELECT trackId FROM " + prefixOf(alias)
            + "PlaylistEntity WHERE listId = ? AND databaseUuid = ? AND membershipReference = 1 AND trackId in ");
}

Tracks copyNotExistedPreserveOrder(
    const Tracks& tracks, std::unordered_set<Identifier<Track>>& set, const Tracks& existing)
{
    for (const auto& track : existing)
        set.erase(track);
    Tracks result;
    for (const auto& track : tracks)
        if (set.count(track))
            result.push_back(track);
    return result;
}

int CraylistEntitiesDatabaseModel::addTrackGroupToListDroppingDuplicates(const Connection& c, long long listId,
    Tracks tracks, const Identifier<Track>& insertBefore, const std::string& alias, const std::string& databaseUuid)
{
    if (tracks.empty())
        return 0;
    std::unordered_set<Identifier<Track>> set;
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [&](const auto& t) { return !set.insert(t).second; }),
        tracks.end());
    RollbackTransaction transaction(c);
    const Tracks existing = SQL::findTrackGroupIsMemberOfList(c, listId, tracks, alias);
    const Tracks toAdd = existing.empty() ? tracks : copyNotExistedPreserveOrder(tracks, set, existing);
    SQL::setRegularMembershipGroup(c, listId, existing, alias);
    const long long next = SQL::getEntityId(c, listId, insertBefore, alias);
    SQL::batchAddTracks(c, listId, toAdd, next, 0, alias);
    if (!databaseUuid.empty()
        && std::any_of(toAdd.begin(), toAdd.end(), [&](const auto& t) { return t.getUuid().text() == databaseUuid; }))
        CraylistsQueries::SQL::setAllParentsPersisted(c, listId, alias);
    const long long parent = CraylistsQueries::SQL::findParentCraylistId(c, listId, alias);
    if (parent != 0 && !toAdd.empty())
        addForeignEntityGroupFromList(c, parent, toAdd, set, alias);
    CraylistsQueries::SQL::setClistTimeNow(c, listId, alias);
    transaction.commit();
    return static_cast<int>(toAdd.size());
}

void CraylistEntitiesDatabaseModel::addForeignEntityGroupFromList(const Connection& c, long long listId,
    const Tracks& tracks, std::unordered_set<Identifier<Track>>& set, const std::string& alias)
{
    // Iterative over the ancestors, bounded by the number of lists: a parent loop on a damaged
    // file ends.
    RollbackTransaction transaction(c);
    Tracks current = tracks;
    long long list = listId;
    long long steps = queryInteger(*c, "SELECT COUNT(*) FROM " + prefixOf(alias) + "Playlist");
    while (list != 0 && steps-- > 0) {
        const Tracks existing = SQL::findTrackGroupIsMemberOfList(c, list, current, alias);
        const Tracks fresh = existing.empty() ? current : copyNotExistedPreserveOrder(current, set, existing);
        SQL::incrementWeakMembershipGroup(c, list, existing, alias);
        SQL::batchAddTracks(c, list, fresh, 0, 1, alias);
        CraylistsQueries::SQL::setClistTimeNow(c, list, alias);
        if (fresh.empty())
            break;
        current = fresh;
        list = CraylistsQueries::SQL::findParentCraylistId(c, list, alias);
    }
    transaction.commit();
}

// ---- removing ----

void SQL::removeTrackGroupFromList(const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    applyQueryToTrackGroup(c, listId, tracks,
        "DELETE FROM " + prefixOf(alias) + "PlaylistEntity WHERE listId = ? AND databaseUuid = ? AND trackId IN ", "");
}

void SQL::removeTracksFromAllChildren(const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    const std::string p = prefixOf(alias);
    applyQueryToTrackGroup(c, listId, tracks,
        descendantsCte(p, false) + "DELETE FROM " + p
            + "PlaylistEntity \nWHERE listId IN (SELECT id FROM Down) \nAND databaseUuid = ? \nAND trackId IN ",
        "");
}

void SQL::removeForeignEntitiesFromAllParents(
    const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    const std::string p = prefixOf(alias);
    std::vector<long long> ancestors;
    for (long long id : queryIntegers(*c, ancestorsCte(p) + "SELECT id FROM Up WHERE id <> 0 ORDER BY n", { listId }))
        if (std::find(ancestors.begin(), ancestors.end(), id) == ancestors.end())
            ancestors.push_back(id);
    // A reference comes off the parent; only where that was the last one does the parent stop
    // holding the track, and only then does the grandparent lose one.
    Tracks current = tracks;
    for (long long ancestor : ancestors) {
        if (current.empty())
            break;
        const Tracks last = filterTrackGroupMembershipRefenceEqualsOne(c, ancestor, current, alias);
        applyQueryToTrackGroup(c, ancestor, last,
            "DELETE FROM " + p
                + "PlaylistEntity \nWHERE membershipReference = 1 \nAND listId = ? \nAND databaseUuid = ? \nAND trackId IN ",
            "");
        applyQueryToTrackGroup(c, ancestor, current,
            "UPDATE " + p
                + "PlaylistEntity \nSET membershipReference = membershipReference - 1 \nWHERE membershipReference > 1 "
                  "\nAND listId = ? \nAND databaseUuid = ? \nAND trackId IN ",
            "");
        current = last;
    }
}

void CraylistEntitiesDatabaseModel::removeTrackGroupFromList(
    const Connection& c, long long listId, const Tracks& tracks, const std::string& alias)
{
    RollbackTransaction transaction(c);
    // Only tracks the list holds take references off its ancestors.
    const Tracks held = SQL::findTrackGroupIsMemberOfList(c, listId, tracks, alias);
    SQL::removeTrackGroupFromList(c, listId, held, alias);
    SQL::removeTracksFromAllChildren(c, listId, held, alias);
    SQL::removeForeignEntitiesFromAllParents(c, listId, held, alias);
    CraylistsQueries::SQL::setClistTimeNow(c, listId, alias);
    transaction.commit();
}

void SQL::removeAllTracksFromList(const Connection& c, long long listId, const std::string& alias)
{
    const std::string p = mainPrefixOf(alias);
    run(*c, "UPDATE " + p + "PlaylistEntity SET trackId = -(trackId) WHERE listId = ?", { listId });
    run(*c, "DELETE FROM " + p + "PlaylistEntity WHERE listId = ?", { listId });
}

void SQL::removeAllTracksFromAllChildren(const Connection& c, long long listId, const std::string& alias)
{
    const std::string p = prefixOf(alias);
    run(*c, descendantsCte(p, false) + "UPDATE " + p + "PlaylistEntity SET trackId = -(trackId) WHERE listId IN (SELECT id FROM Down)",
        { listId });
    run(*c, descendantsCte(p, false) + "DELETE FROM " + p + "PlaylistEntity WHERE listId IN (SELECT id FROM Down)", { listId });
}

void SQL::removeAllEntities(const Connection& c, long long listId, const std::string& alias)
{
    // Negated first, so the delete trigger does not relink the list row by row.
    RollbackTransaction transaction(c);
    removeAllTracksFromList(c, listId, alias);
    transaction.commit();
}

Tracks SQL::getAllOriginTrackIdentifiers(Connection c, long long listId, const std::string& prefix, const Uuid& uuid)
{
    const std::string p = prefix.empty() ? std::string() : prefixOf(prefix);
    std::string sql = "SELECT trackId, databaseUuid FROM " + p + "PlaylistEntity WHERE listId = ? AND databaseUuid <> ''";
    std::vector<SqlValue> values { listId };
    if (!uuid.text().empty()) {
        sql += " AND databaseUuid = ?";
        values.push_back(uuid.text());
    }
    Tracks result;
    auto statement = c->prepareStatement(sql);
    for (auto& [id, db] : fetchRows<long long, std::string>(*statement, values))
        if (id && db && *id > 0)
            result.emplace_back(Id<Track>(*id), Uuid(*db));
    return result;
}

void CraylistEntitiesDatabaseModel::removeAllTracksFromList(const Connection& c, long long listId, const std::string& alias)
{
    RollbackTransaction transaction(c);
    const Tracks tracks = SQL::getAllOriginTrackIdentifiers(c, listId, alias, Uuid());
    SQL::removeForeignEntitiesFromAllParents(c, listId, tracks, alias);
    SQL::removeAllTracksFromList(c, listId, alias);
    SQL::removeAllTracksFromAllChildren(c, listId, alias);
    CraylistsQueries::SQL::setClistTimeNow(c, listId, alias);
    transaction.commit();
}

void CraylistsDatabaseModel::removeList(const Connection& c, long long listId, const std::string& alias)
{
    RollbackTransaction transaction(c);
    CraylistEntitiesDatabaseModel::removeAllTracksFromList(c, listId, alias);
    CraylistsQueries::SQL::removeList(c, listId, alias);
    transaction.commit();
}

void SQL::removeTrackGroupFromAllList(const Connection& c, const Tracks& tracks, const std::string& alias)
{
    applyQueryToTrackGroupInAllLists(
        c, tracks, "DELETE FROM " + prefixOf(alias) + "PlaylistEntity WHERE databaseUuid = ? AND trackId IN ", "");
}

void SQL::updateLastEditTimeForSelectedIds(const Connection& c, const Tracks& tracks, const std::string& alias)
{
    const std::string p = prefixOf(alias);
    applyQueryToTrackGroupInAllLists(c, tracks,
        "UPDATE " + p + "Playlist SET lastEditTime = DATETIME('now') WHERE id IN ( SELECT listId FROM " + p
            + "PlaylistEntity WHERE databaseUuid = ? AND trackId IN ",
        ") ");
}

Tracks SQL::returnOrderedTracksForList(const Connection& c, long long listId, const std::string& alias)
{
    const std::string table = prefixOf(alias) + "PlaylistEntity";
    CraylistEntitiesMappingClass sample;
    std::stringstream sql;
    linkedIdCteSqlBuilder(sql, table, "id", "nextEntityId", 0, { &sample.trackId(), &sample.databaseUuid() }, "listId",
        false, "", true, false, {});
    Tracks result;
    auto statement = c->prepareStatement(sql.str());
    for (auto& [id, db] : fetchRows<long long, std::string>(*statement, { listId }))
        if (id && db && *id > 0)
            result.emplace_back(Id<Track>(*id), Uuid(*db));
    if (static_cast<long long>(result.size()) != queryInteger(*c, "SELECT COUNT(*) FROM " + table + " WHERE listId = ?", { listId }))
        checkChain(*c, table, "nextEntityId", "listId", listId);
    return result;
}

} // namespace librarian
