#include "Librarian/QueryHelpers.h"

#include "Librarian/Track.h"

namespace librarian {

namespace {

// Serves only to look up a column's name and value type; made once, never changed.
const Track& prototypeTrack()
{
    static const std::shared_ptr<Track> track = std::make_shared<Track>();
    return *track;
}

} // namespace

std::vector<std::vector<Identifier<Track>>> splitIdentifiersIntoBatches(const std::vector<Identifier<Track>>& identifiers)
{
    std::vector<std::vector<Identifier<Track>>> batches;
    if (identifiers.size() <= kIdentifierBatchSize) {
        batches.push_back(identifiers);
        return batches;
    }
    batches.reserve((identifiers.size() + kIdentifierBatchSize - 1) / kIdentifierBatchSize);
    for (size_t begin = 0; begin < identifiers.size(); begin += kIdentifierBatchSize) {
        const size_t end = std::min(identifiers.size(), begin + kIdentifierBatchSize);
        batches.emplace_back(identifiers.begin() + static_cast<std::ptrdiff_t>(begin),
            identifiers.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return batches;
}

std::unordered_map<std::string, std::vector<Id<Track>>> groupByDb(const std::vector<Identifier<Track>>& identifiers)
{
    std::unordered_map<std::string, std::vector<Id<Track>>> groups;
    for (const auto& identifier : identifiers)
        groups[identifier.getUuid().text()].push_back(identifier.getId());
    return groups;
}

std::string getColumnName(ETrackColumn column)
{
    switch (column) {
    case ListPosition:
        return "entityId";
    case StartTime:
        return "startTime";
    case Drive:
        return "Track.originDatabaseUuid";
    case PlayCount:
        return "playCount";
    default:
        return "Track." + prototypeTrack().retrieveValueBaseForColumn(column).getColumnName();
    }
}

std::vector<std::string> getOrderStrings(const std::vector<std::pair<ETrackColumn, EOrder>>& ordering)
{
    std::vector<std::string> terms;
    terms.reserve(ordering.size());
    for (const auto& [column, order] : ordering) {
        if (column == UnorderedId || column == UnorderedIdToo)
            continue;
        const std::string direction = order != Ascending ? " DESC " : " ASC ";
        if (prototypeTrack().retrieveValueBaseForColumn(column).getValueType() == ValueType::String)
            terms.push_back("UPPER(" + getColumnName(column) + ")" + direction);
        else
            terms.push_back(getColumnName(column) + direction);
    }
    return terms;
}

} // namespace librarian
