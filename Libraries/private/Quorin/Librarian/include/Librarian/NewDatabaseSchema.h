#pragma once

#include "Librarian/DatabaseVersion.h"
#include "Librarian/ErrorCode.h"

#include <array>
#include <functional>
#include <string>

namespace librarian {

class DatabaseConnectionInterface;

// The tables of a new library database are made by the table classes of the library. A connection
// that finds a database without its Information table calls them in this order, inside one
// transaction. The registry starts with the library's own table classes; tests replace steps.
enum class NewDatabaseSchemaStep : int
{
    InformationSchema = 1,
    TrackSchema,
    ChangeLogSchema,
    TrackTriggers,
    AlbumArtSchema,
    PackSchema,
    CraylistEntitiesSchema,
    CraylistsSchema,
    CraylistsTriggers,
    CraylistsViews,
    CraylistEntitiesDeleteTrigger,
    HistorylistSchema,
    HistorylistTriggers,
    HistorylistEntitySchema,
    PreparelistEntitySchema,
    PerformanceDataSchema,
    PerformanceDataTriggers,
};
constexpr int kNumberOfNewDatabaseSchemaSteps = 17;

// The name of the table whose absence marks a database as new.
extern const char* const kInformationTableName;

namespace NewDatabaseSchema {

using Creator = std::function<int(DatabaseConnectionInterface&)>;
// Any thread. Replaces the creator of one step; an empty function removes it. Steps without a
// creator are skipped.
void setCreator(NewDatabaseSchemaStep step, Creator creator);
Creator creator(NewDatabaseSchemaStep step);

// Row 1 of the Information table: uuid and schema version.
struct InformationAccess
{
    std::function<int(int rowId, DatabaseConnectionInterface&, std::string& uuid, bool cached)> getUuid;
    std::function<int(int rowId, DatabaseConnectionInterface&, DatabaseVersion& version)> getDatabaseVersion;
    std::function<int(int rowId, int major, int minor, int patch, DatabaseConnectionInterface&)> updateVersion;
};
void setInformationAccess(InformationAccess access);
InformationAccess informationAccess();
// Puts the library's own steps and queries back in place of replaced ones.
void restoreLibraryTables();

namespace detail {
// Defined beside the Information table: its steps, the album-art step and the queries.
void installLibraryTables(std::array<Creator, kNumberOfNewDatabaseSchemaSteps>& creators, InformationAccess& access);
// Defined beside the track table: the track, change-log, pack and performance-data steps.
void installTrackTables(std::array<Creator, kNumberOfNewDatabaseSchemaSteps>& creators);
// Defined beside the list tables: the crate-and-playlist, history and prepare-list steps.
void installListTables(std::array<Creator, kNumberOfNewDatabaseSchemaSteps>& creators);
} // namespace detail

} // namespace NewDatabaseSchema
} // namespace librarian
