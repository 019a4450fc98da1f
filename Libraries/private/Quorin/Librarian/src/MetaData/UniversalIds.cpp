#include "Librarian/Database.h"
#include "Librarian/Librarian.h"

#include <mutex>

namespace librarian {

long long Database::convertIdToUniversalId(long long id)
{
    {
        std::shared_lock<std::shared_mutex> lock(_idMapMutex);
        const auto found = _universalIdsById.find(id);
        if (found != _universalIdsById.end())
            return found->second;
    }
    const std::shared_ptr<Librarian> librarian = getLibrarian();
    if (!librarian)
        return -1;
    std::unique_lock<std::shared_mutex> lock(_idMapMutex);
    // Another thread may have paired the id meanwhile; the first pairing stays.
    const auto [entry, inserted] = _universalIdsById.emplace(id, 0);
    if (inserted) {
        entry->second = librarian->takeNextUniversalId();
        _idsByUniversalId.emplace(entry->second, id);
    }
    return entry->second;
}

bool Database::containsUniversalId(long long universalId) const
{
    std::shared_lock<std::shared_mutex> lock(_idMapMutex);
    return _idsByUniversalId.count(universalId) != 0;
}

long long Database::convertUniversalIdToId(long long universalId) const
{
    std::shared_lock<std::shared_mutex> lock(_idMapMutex);
    const auto found = _idsByUniversalId.find(universalId);
    return found == _idsByUniversalId.end() ? -1 : found->second;
}

std::vector<long long> Database::convertUniversalIdsToTrackIdsWithoutLocking(
    const std::vector<long long>& universalIds) const
{
    std::vector<long long> ids;
    ids.reserve(universalIds.size());
    for (long long universalId : universalIds) {
        const auto found = _idsByUniversalId.find(universalId);
        if (found != _idsByUniversalId.end())
            ids.push_back(found->second);
    }
    return ids;
}

} // namespace librarian
