#pragma once

// Query-building helpers shared by the list and track queries.

#include "Librarian/Identifier.h"
#include "Librarian/LibraryEnums.h"
#include "Librarian/QueryTypes.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace librarian {

class Track;

// Statements over track identifiers never carry more than this many of them.
constexpr size_t kIdentifierBatchSize = 500;

// The identifiers in their order, cut into batches of kIdentifierBatchSize and a shorter last
// one. At most one batch's worth (none included) gives exactly one batch.
std::vector<std::vector<Identifier<Track>>> splitIdentifiersIntoBatches(const std::vector<Identifier<Track>>& identifiers);

// Track ids by the uuid text of their database; input order within a database. The order of the
// databases carries no meaning.
std::unordered_map<std::string, std::vector<Id<Track>>> groupByDb(const std::vector<Identifier<Track>>& identifiers);

// The SQL expression a column selector orders by in track-list queries: "Track." and the column
// name, except for the list-only columns (entry, start time, play count) and the drive, which is
// ordered by its origin database.
std::string getColumnName(ETrackColumn column);

// One ORDER BY term per pair, in order; the two id selectors have none. Text columns sort
// without regard to case. Joining the terms is the caller's task.
std::vector<std::string> getOrderStrings(const std::vector<std::pair<ETrackColumn, EOrder>>& ordering);

} // namespace librarian
