// Writing tracks: single inserts and updates, batches, covers and metadata copies.

#include "Librarian/AlbumArt.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Track.h"
#include "Librarian/TrackNotification.h"
#include "Librarian/Transaction.h"

#include "Database/Tables/TableStatements.h"

#include <algorithm>
#include <iostream>

namespace librarian {

namespace {

constexpr auto kNoCoverStatement = static_cast<DatabaseConnectionInterface::EStatementType>(27);

// The update statement over every column, or every column but isAnalyzed.
EErrorCode updateStatement(DatabaseConnectionInterface& connection, Track& sample, bool withAnalyzed,
    std::shared_ptr<StatementInterface>& statement)
{
    std::string key = Track::kTableName + Track::kTableName + Track::kColumnNameId;
    if (!withAnalyzed)
        key += std::string(1, '\1') + Track::kColumnNameIsAnalyzed;
    return tables::cachedStatement(
        connection, key, tables::kUpdateRow,
        [&] {
            std::string sql = "UPDATE " + Track::kTableName + " SET ";
            bool first = true;
            for (auto it = sample.getValues(); !it.atEnd(); ++it) {
                if (!withAnalyzed && &*it == &sample.isAnalyzed())
                    continue;
                sql += (first ? "" : ", ") + it->getColumnName() + " = ? ";
                first = false;
            }
            return sql + " WHERE " + Track::kColumnNameId + " = ?";
        },
        statement);
}

std::vector<SqlValue> updateBindings(Track& track, bool withAnalyzed)
{
    std::vector<SqlValue> values;
    values.reserve(42);
    for (auto it = track.getValues(); !it.atEnd(); ++it) {
        if (!withAnalyzed && &*it == &track.isAnalyzed())
            continue;
        values.push_back(it->isNull() ? SqlValue(boost::blank()) : it->getSqlValue());
    }
    values.push_back(track.id().getSqlValue());
    return values;
}

// A savepoint that rolls back unless released; works inside or outside a caller's transaction.
class Savepoint
{
public:
    explicit Savepoint(DatabaseConnectionInterface& connection)
        : _connection(connection)
    {
        _code = connection.executeQueryWithBindingsNoResult("SAVEPOINT insertTracks", {});
    }
    ~Savepoint()
    {
        if (_code == Success && !_released) {
            _connection.executeQueryWithBindingsNoResult("ROLLBACK TO insertTracks", {});
            _connection.executeQueryWithBindingsNoResult("RELEASE insertTracks", {});
        }
    }
    EErrorCode opened() const { return _code; }
    EErrorCode release()
    {
        const EErrorCode code = _connection.executeQueryWithBindingsNoResult("RELEASE insertTracks", {});
        _released = code == Success;
        return code;
    }

private:
    DatabaseConnectionInterface& _connection;
    EErrorCode _code;
    bool _released = false;
};

// The table's triggers make a row without an origin its own origin; the object learns it too, so
// that its next update does not clear the origin again (and log the row twice).
void takeOwnOrigin(Track& track, const std::string& uuid)
{
    if (track.originTrackId().isNull() || track.originTrackId().getValue() == 0 || track.originDatabaseUuid().isNull()) {
        track.originTrackId().setFromSqlValue(SqlValue(track.id().getValue()));
        track.originDatabaseUuid().setFromSqlValue(SqlValue(uuid));
    }
}

void setAlbumArtId(Track& track, long long id)
{
    if (track.albumArtId().isNull() || track.albumArtId().getValue() != id)
        track.albumArtId().setValue(id);
}

} // namespace

EErrorCode Track::retrieveAlbumartIdAndAddAlbumArtIfMissing(
    DatabaseConnectionInterface& connection, const std::string& hash, const Blob& image, long long& id)
{
    id = -1;
    EErrorCode code;
    if (hash.empty()) {
        // Every track without a cover shares one row; its hash is NULL (or empty in older files).
        std::shared_ptr<StatementInterface> statement;
        code = tables::cachedStatement(
            connection, AlbumArt::kTableName, kNoCoverStatement,
            [] { return std::string("SELECT id FROM AlbumArt WHERE hash IS NULL OR hash = '' ORDER BY id LIMIT 1"); },
            statement);
        if (code != Success)
            return code;
        std::lock_guard<StatementInterface> lock(*statement);
        code = statement->executeForNextResult();
        if (code == Success)
            return static_cast<EErrorCode>(statement->getResult(0, id));
    } else {
        code = static_cast<EErrorCode>(AlbumArt::findByHashReturnId(hash, connection, id));
        if (code == Success)
            return Success;
    }
    if (code != NoMoreRows)
        return code;
    AlbumArt row;
    row.setHash(hash);
    if (!hash.empty())
        row.setAlbumArt(image);
    code = row.save(connection);
    if (code != Success)
        return code;
    id = row.id().getValue();
    return Success;
}

EErrorCode Track::retrieveAlbumartIdAndAddAlbumArtIfMissing(const std::shared_ptr<DatabaseConnectionInterface>& given)
{
    std::shared_ptr<DatabaseConnectionInterface> connection = given;
    if (!connection) {
        const std::shared_ptr<Database> database = getDatabase();
        if (!database)
            return NoDatabase;
        connection = database->getDatabaseConnectionMetaData();
        if (!connection)
            return NoDatabaseConnection;
    }
    long long id = -1;
    const EErrorCode code = retrieveAlbumartIdAndAddAlbumArtIfMissing(*connection, _albumArtHash, _albumArt, id);
    if (code == Success)
        setAlbumArtId(*this, id);
    return code;
}

EErrorCode Track::save(DatabaseConnectionInterface& connection)
{
    return save(true, connection);
}

EErrorCode Track::save(bool notify, DatabaseConnectionInterface& connection)
{
    // The flag, not isValid(): a new track has no database yet and must be insertable.
    if (!_valid)
        return TrackNoLongerValid;
    long long albumArt = -1;
    EErrorCode code = retrieveAlbumartIdAndAddAlbumArtIfMissing(connection, _albumArtHash, _albumArt, albumArt);
    if (code != Success)
        return code;
    setAlbumArtId(*this, albumArt);
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        return DatabaseUnavailable;
    makePathRelativeToDatabasePath(*database);
    setDatabase(database);
    code = defaultSave(connection);
    if (code != Success)
        return code;
    _universalId = database->convertIdToUniversalId(_id.getValue());
    takeOwnOrigin(*this, connection.getUuid());
    resetChangedStatusOfAllTrackMembers();
    if (notify)
        if (const std::shared_ptr<Librarian> librarian = database->getLibrarian())
            librarian->notifyTrackChanged(shared_from_this(), false);
    return Success;
}

EErrorCode Track::update(bool notify, DatabaseConnectionInterface& connection)
{
    if (!isChanged())
        return Success;
    if (!_valid)
        return TrackNoLongerValid;
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        return NoDatabase;
    makePathRelativeToDatabasePath(*database);
    const bool withAnalyzed = _isAnalyzed.isChanged();
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = updateStatement(connection, *this, withAnalyzed, statement);
    if (code != Success)
        return code;
    {
        std::lock_guard<StatementInterface> lock(*statement);
        code = statement->executeForNoResultWithValues(updateBindings(*this, withAnalyzed));
    }
    if (code != Success)
        return code;
    resetChangedFlags();
    if (const std::shared_ptr<Database> own = getDatabase())
        own->updateTrackCache(_universalId, weak_from_this());
    if (notify)
        if (const std::shared_ptr<Librarian> librarian = database->getLibrarian())
            librarian->notifyTrackChanged(shared_from_this(), false);
    resetChangedStatusOfAllTrackMembers();
    return Success;
}

EErrorCode Track::update(bool notify)
{
    if (!_valid)
        return TrackNoLongerValid;
    const std::shared_ptr<Database> database = getDatabase();
    if (!database)
        return NoDatabase;
    const std::shared_ptr<DatabaseConnectionInterface> connection = database->getDatabaseConnectionMetaData();
    if (!connection)
        return NoDatabaseConnection;
    return update(notify, *connection);
}

EErrorCode Track::update()
{
    return update(true);
}

EErrorCode Track::save(bool notify)
{
    return update(notify);
}

EErrorCode Track::save()
{
    return update(true);
}

EErrorCode Track::updateWithAlbumartCheck(bool notify)
{
    const std::shared_ptr<Database> database = getDatabase();
    if (!database)
        return NoDatabase;
    const std::shared_ptr<DatabaseConnectionInterface> connection = database->getDatabaseConnectionMetaData();
    if (!connection)
        return NoDatabaseConnection;
    long long id = -1;
    const EErrorCode code = retrieveAlbumartIdAndAddAlbumArtIfMissing(*connection, _albumArtHash, _albumArt, id);
    if (code != Success)
        return code;
    setAlbumArtId(*this, id);
    return update(notify, *connection);
}

EErrorCode Track::fixPathAndAlbumArt(DatabaseConnectionInterface& connection, TrackIterator first, TrackIterator last)
{
    if (first == last)
        return Success;
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        return DatabaseUnavailable;
    for (auto it = first; it != last; ++it) {
        Track& track = **it;
        track.makePathRelativeToDatabasePath(*database);
        long long id = -1;
        const EErrorCode code
            = retrieveAlbumartIdAndAddAlbumArtIfMissing(connection, track._albumArtHash, track._albumArt, id);
        if (code != Success)
            return code;
        setAlbumArtId(track, id);
    }
    return Success;
}

EErrorCode Track::insertMultiplePtr(DatabaseConnectionInterface& connection, TrackIterator first, TrackIterator last)
{
    const EErrorCode code = fixPathAndAlbumArt(connection, first, last);
    if (code != Success)
        return code;
    return insertMultiplePtrWithoutAlbumArtCheck(connection, first, last);
}

EErrorCode Track::insertMultiplePtrWithoutAlbumArtCheck(
    DatabaseConnectionInterface& connection, TrackIterator first, TrackIterator last)
{
    if (first == last)
        return Success;
    Savepoint savepoint(connection);
    if (savepoint.opened() != Success)
        return savepoint.opened();
    const ptrdiff_t rowsPerStatement = static_cast<ptrdiff_t>(800 / _offsets.size());
    for (auto from = first; from != last;) {
        const auto to = last - from > rowsPerStatement ? from + rowsPerStatement : last;
        // Never OR REPLACE: a collision must fail, not delete another track with its data.
        const EErrorCode code = insertEntities<Track>(connection, from, to, false);
        if (code != Success)
            return code;
        from = to;
    }
    const EErrorCode code = savepoint.release();
    if (code != Success)
        return code;
    const std::string uuid = connection.getUuid();
    for (auto it = first; it != last; ++it)
        takeOwnOrigin(**it, uuid);
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (database && database->getLibrarian())
        for (auto it = first; it != last; ++it) {
            (*it)->setDatabase(database);
            (*it)->_universalId = database->convertIdToUniversalId((*it)->_id.getValue());
        }
    return Success;
}

EErrorCode Track::updateMultiplePtrNoTransaction(DatabaseConnectionInterface& connection,
    const std::vector<ValueBase*>& /*keys: the id is the only key of a Track*/,
    const std::vector<std::shared_ptr<Track>>& tracks)
{
    if (tracks.empty())
        return Success;
    std::shared_ptr<StatementInterface> withAnalyzed;
    std::shared_ptr<StatementInterface> withoutAnalyzed;
    EErrorCode code = updateStatement(connection, *tracks.front(), true, withAnalyzed);
    if (code == Success)
        code = updateStatement(connection, *tracks.front(), false, withoutAnalyzed);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lockWith(*withAnalyzed);
    std::lock_guard<StatementInterface> lockWithout(*withoutAnalyzed);
    for (const auto& track : tracks) {
        const bool analyzed = track->_isAnalyzed.isChanged();
        code = (analyzed ? withAnalyzed : withoutAnalyzed)
                   ->executeForNoResultWithValues(updateBindings(*track, analyzed));
        if (code != Success)
            return code;
    }
    return Success;
}

EErrorCode Track::updateMultiplePtr(
    const std::shared_ptr<DatabaseConnectionInterface>& connection, const std::vector<std::shared_ptr<Track>>& tracks)
{
    if (tracks.empty())
        return Success;
    std::vector<std::shared_ptr<Track>> list = tracks;
    EErrorCode code = fixPathAndAlbumArt(*connection, list.begin(), list.end());
    if (code != Success)
        return code;
    try {
        RollbackTransaction transaction(connection);
        code = updateMultiplePtrNoTransaction(*connection, { &tracks.front()->_id }, tracks);
        if (code != Success)
            return code;
        transaction.commit();
    } catch (const exception& e) {
        return static_cast<EErrorCode>(e.code);
    }
    for (const auto& track : tracks)
        track->resetChangedFlags();
    return Success;
}

EErrorCode Track::updateAvailablibilityStateOfTracksUniversalIds(
    DatabaseConnectionInterface& connection, const std::vector<long long>& universalIds, bool available)
{
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        return DatabaseUnavailable;
    std::string ids;
    for (long long universalId : universalIds)
        if (database->containsUniversalId(universalId))
            ids += (ids.empty() ? "" : ", ") + std::to_string(database->convertUniversalIdToId(universalId));
    if (ids.empty())
        return Success;
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = connection.prepareStatement("UPDATE Track SET isAvailable = ? WHERE id IN (" + ids + ")", statement);
    if (code != Success)
        return code;
    code = statement->bindValue(SqlValue(available), 1);
    if (code != Success)
        return code;
    return statement->executeForNoResult();
}

void Track::copyMetaDataFromTrack(const Track& source)
{
    if (source._universalId == _universalId)
        return;
    const ValueBase* skipped[] = { &_id, &_path, &_albumArtId, &_fileType, &_streamingSource,
        &_isMetadataOfPackedTrackChanged, &_isPerfomanceDataOfPackedTrackChanged, &_originDatabaseUuid,
        &_originTrackId };
    auto from = source.getValues();
    for (auto to = getValues(); !to.atEnd() && !from.atEnd(); ++to, ++from) {
        if (std::find(std::begin(skipped), std::end(skipped), &*to) != std::end(skipped))
            continue;
        const SqlValue value = from->getSqlValue();
        const SqlValue current = to->getSqlValue();
        if (value.which() == current.which() && value == current)
            continue;
        to->setFromSqlValue(value);
        to->setChanged(true);
    }
    if (source._albumArtHash == _albumArtHash)
        return;
    _albumArtHash = source._albumArtHash;
    _albumArt = source._albumArt;
    const std::shared_ptr<Database> database = getDatabase();
    const std::shared_ptr<DatabaseConnectionInterface> connection
        = database ? database->getDatabaseConnectionMetaData() : nullptr;
    if (!connection)
        return;
    long long id = -1;
    const EErrorCode code = retrieveAlbumartIdAndAddAlbumArtIfMissing(*connection, _albumArtHash, _albumArt, id);
    if (code == Success)
        setAlbumArtId(*this, id);
    else
        std::cerr << "Failed to update album art. EErrorCode: " << code << std::endl;
}

} // namespace librarian

namespace librarian {

void Librarian::notifyTrackChanged(const std::shared_ptr<Track>& track, bool flag)
{
    _notifier.notify(TrackNotification::Changed { track, flag, track ? track->getUniversalId() : -1 });
}

} // namespace librarian
