#include "CraylistsSchema.h"
#include "Librarian/Craylists.h"
#include "Librarian/Exception.h"
#include "Librarian/Historylist.h"
#include "Librarian/NewDatabaseSchema.h"
#include "Librarian/Preparelist.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Track.h"
#include "ListSql.h"

#include <mutex>

namespace librarian {

using namespace lists;

void CraylistsQueries::SQL::createAllTriggers(DatabaseConnectionInterface& connection)
{
    for (const char* trigger : schema::kPlaylistTriggers)
        run(connection, trigger);
}

void CraylistsQueries::SQL::createAllViews(DatabaseConnectionInterface& connection)
{
    run(connection, schema::kCreatePlaylistPathView);
    run(connection, schema::kCreatePlaylistAllParentView);
    run(connection, schema::kCreatePlaylistAllChildrenView);
}

int CraylistsDatabaseModel::createTriggers(DatabaseConnectionInterface& connection)
{
    try {
        CraylistsQueries::SQL::createAllTriggers(connection);
    } catch (const exception& e) {
        return e.code;
    }
    return Success;
}

int CraylistsDatabaseModel::createViews(DatabaseConnectionInterface& connection)
{
    try {
        CraylistsQueries::SQL::createAllViews(connection);
    } catch (const exception& e) {
        return e.code;
    }
    return Success;
}

int CraylistsQueries::SQL::removeAllEmpty(const std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    // A list is empty only when no list of its subtree holds an entry: the walk goes up from every
    // list holding entries and keeps what it passes. Bounded by the number of lists, so a parent
    // loop on a damaged file ends.
    auto statement = connection->prepareStatement(std::string(
        "WITH RECURSIVE Keep(id, depth) AS ( "
        "SELECT DISTINCT listId, 0 FROM PlaylistEntity "
        "UNION "
        "SELECT p.parentListId, k.depth + 1 FROM Playlist p JOIN Keep k ON p.id = k.id "
        "WHERE k.depth < (SELECT COUNT(*) FROM Playlist) ) "
        "DELETE FROM Playlist WHERE id NOT IN ( SELECT id FROM Keep )"));
    std::lock_guard<StatementInterface> lock(*statement);
    return statement->executeForNoResult();
}

int CraylistEntitiesQueries::SQL::createDeleteTrigger(DatabaseConnectionInterface& connection)
{
    std::shared_ptr<StatementInterface> statement;
    const EErrorCode code = connection.prepareStatement(schema::kCreatePlaylistEntityDeleteTrigger, statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    return statement->executeForNoResult();
}

int CraylistEntitiesDatabaseModel::createTriggers(DatabaseConnectionInterface& connection)
{
    return CraylistEntitiesQueries::SQL::createDeleteTrigger(connection);
}

long long CraylistEntitiesQueries::SQL::getEntityId(const std::shared_ptr<DatabaseConnectionInterface>& connection,
    long long listId, const Identifier<Track>& track, const std::string& alias)
{
    if (track == Identifier<Track>())
        return 0;
    const std::string prefix = prefixOf(alias);
    auto statement = connection->getOrCreateCachedStatement(alias + "PlaylistEntity",
        static_cast<DatabaseConnectionInterface::EStatementType>(87),
        "SELECT id FROM " + prefix + "PlaylistEntity WHERE listId = ? AND trackId = ? AND databaseUuid = ? ");
    std::lock_guard<StatementInterface> lock(*statement);
    statement->bind({ SqlValue(listId), SqlValue(track.getId().get()), SqlValue(track.getUuid().text()) }, 1);
    while (statement->step()) {
        long long id = 0;
        if (readColumn(*statement, 0, id))
            return id;
    }
    throw exception(NoMoreRows,
        "Cant find track {" + std::to_string(track.getId().get()) + ", " + track.getUuid().text() + "} in Playlist id "
            + std::to_string(listId));
}

namespace NewDatabaseSchema::detail {
void installListTables(std::array<Creator, kNumberOfNewDatabaseSchemaSteps>& creators)
{
    auto set = [&](NewDatabaseSchemaStep step, Creator creator) {
        creators[static_cast<int>(step) - 1] = std::move(creator);
    };
    set(NewDatabaseSchemaStep::CraylistEntitiesSchema, &CraylistEntitiesMappingClass::checkAndCreateSchema);
    set(NewDatabaseSchemaStep::CraylistsSchema, &CraylistsMappingClass::checkAndCreateSchema);
    set(NewDatabaseSchemaStep::CraylistsTriggers, &CraylistsDatabaseModel::createTriggers);
    set(NewDatabaseSchemaStep::CraylistsViews, &CraylistsDatabaseModel::createViews);
    set(NewDatabaseSchemaStep::CraylistEntitiesDeleteTrigger, &CraylistEntitiesQueries::SQL::createDeleteTrigger);
    set(NewDatabaseSchemaStep::HistorylistSchema, &HistorylistMappingClass::checkAndCreateSchema);
    set(NewDatabaseSchemaStep::HistorylistTriggers, &HistorylistMappingClass::createTriggers);
    set(NewDatabaseSchemaStep::HistorylistEntitySchema, &HistorylistEntityMappingClass::checkAndCreateSchema);
    set(NewDatabaseSchemaStep::PreparelistEntitySchema, &PreparelistEntityMappingClass::checkAndCreateSchema);
}
} // namespace NewDatabaseSchema::detail

} // namespace librarian
