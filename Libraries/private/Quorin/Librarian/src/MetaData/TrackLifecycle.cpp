// Making, copying, loading and identifying tracks, and how a live track follows its row.

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Device.h"
#include "Librarian/Librarian.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Track.h"
#include "Librarian/TrackNotification.h"

#include "Database/Contract.h"

#include <algorithm>

namespace librarian {

namespace {
constexpr const char* kSource = "Libraries/private/Quorin/Librarian/src/MetaData/Track";
constexpr auto kFindByStatement = static_cast<DatabaseConnectionInterface::EStatementType>(24);

// Text values become NULL exactly when empty; the change mark follows setValue's rule.
template<class V> void setText(V& value, const std::string& text)
{
    value.setValue(text);
}
template<class V> void setNullKeepingMark(V& value)
{
    value.setFromSqlValue(SqlValue(boost::blank()));
}
} // namespace

std::shared_ptr<Track> Track::create()
{
    return std::make_shared<Track>();
}

std::shared_ptr<Track> Track::copy() const
{
    std::shared_ptr<Track> track = create();
    assignTrackDataToTrack(*this, *track, false);
    return track;
}

std::shared_ptr<Track> Track::createCopyAndRegisterAsListener(const std::shared_ptr<Track>& track)
{
    std::shared_ptr<Track> copied = track->copy();
    if (const std::shared_ptr<Database> database = track->getDatabase())
        if (const std::shared_ptr<Librarian> librarian = database->getLibrarian())
            copied->registerHandlers(librarian->getNotifier());
    return copied;
}

void Track::assignValuesToThis(const Track& source, bool keepChangedValues)
{
    assignTrackDataToTrack(source, *this, keepChangedValues);
}

void Track::assignTrackDataToTrack(const Track& source, Track& target, bool keepChangedValues)
{
    if (&source == &target)
        return;
    auto from = source.getValues();
    for (auto to = target.getValues(); !to.atEnd() && !from.atEnd(); ++to, ++from) {
        if (keepChangedValues && to->isChanged())
            continue;
        to->setFromSqlValue(from->getSqlValue());
    }
    if (target._drive.getValue() != source._drive.getValue())
        target._drive.setValue(source._drive.getValue());
    target._universalId = source._universalId;
    {
        std::weak_ptr<Database> database;
        bool hasDatabase;
        {
            std::lock_guard<std::mutex> lock(source._databaseMutex);
            database = source._database;
            hasDatabase = source._hasDatabase;
        }
        std::lock_guard<std::mutex> lock(target._databaseMutex);
        target._database = std::move(database);
        target._hasDatabase = hasDatabase;
    }
    target._albumArt = source._albumArt;
    target._albumArtHash = source._albumArtHash;
    target._valid = source._valid;
}

void Track::reset()
{
    _valid = true;
    _universalId = -1;
    _albumArtHash.clear();
    _albumArt.clear();
    {
        std::lock_guard<std::mutex> lock(_databaseMutex);
        _database.reset();
        _hasDatabase = false;
    }
    _streamingTrack.reset();
}

EErrorCode Track::findByIdWithoutSettingDatabase(
    long long id, DatabaseConnectionInterface& connection, std::shared_ptr<Track>& track)
{
    if (track)
        track->reset();
    else
        track = create();
    if (track->_id.isNull() || track->_id.getValue() != id)
        track->_id.setChanged(true);
    track->_id.setFromSqlValue(SqlValue(id));
    return findBy({ std::cref<ValueBase>(track->_id) }, true, connection, *track);
}

EErrorCode Track::findById(long long id, DatabaseConnectionInterface& connection, std::shared_ptr<Track>& track)
{
    const EErrorCode code = findByIdWithoutSettingDatabase(id, connection, track);
    if (code != Success)
        return code;
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        return NoDatabase;
    track->setDatabase(database);
    const EDatabaseType type = database->getDatabaseType();
    const bool driveFromPath = type == FileSystemDatabase || type == ITunesDatabase || type == TraktorDatabase
        || type == RekordboxDatabase || type == HistoryDatabase;
    if (driveFromPath)
        if (const std::shared_ptr<Librarian> librarian = database->getLibrarian()) {
            track->_drive.setValue(librarian->getDriveMountPoint(track->getAbsoluteFilePath()));
            track->resetChangedFlags();
        }
    finalizeTrack(*track, database);
    return Success;
}

void Track::finalizeTrack(Track& track, const std::shared_ptr<Database>& database)
{
    track._universalId = database->convertIdToUniversalId(track._id.getValue());
    track.setDatabase(database);
}

EErrorCode Track::LoadTrack(Track& track, int& column, StatementInterface& statement)
{
    for (auto it = track.getValues(); !it.atEnd(); ++it) {
        const ValueType type = it->isDate() || it->isDateTime() ? ValueType::LongLong : it->getValueType();
        const EErrorCode code = statement.getResultAndWriteToValueBase(type, column, *it);
        if (code != Success)
            return code;
        ++column;
    }
    std::string hash;
    EErrorCode code = statement.getResult(column, hash);
    if (code != Success && code != NullValue)
        return code;
    track._albumArtHash = code == NullValue ? std::string() : hash;
    ++column;
    Blob image;
    code = statement.getResult(column, image);
    if (code != Success && code != NullValue)
        return code;
    track._albumArt = code == NullValue ? Blob() : std::move(image);
    ++column;
    code = statement.getResultAndWriteToValueBase(ValueType::String, column, track._drive);
    if (code != Success)
        return code;
    ++column;
    track.resetChangedFlags();
    return Success;
}

EErrorCode Track::setBindings(const std::vector<std::reference_wrapper<const ValueBase>>& values, StatementInterface& statement)
{
    std::vector<SqlValue> sqlValues;
    sqlValues.reserve(values.size());
    for (const ValueBase& value : values)
        sqlValues.push_back(value.isNull() ? SqlValue(boost::blank()) : value.getSqlValue());
    return statement.bindValues(sqlValues);
}

EErrorCode Track::getPrepareStatementOfFindBy(const std::vector<std::reference_wrapper<const ValueBase>>& keys,
    bool exact, DatabaseConnectionInterface& connection, std::shared_ptr<StatementInterface>& statement)
{
    std::string key = kTableName;
    for (const ValueBase& value : keys)
        key += value.getTableName() + value.getColumnName();
    key += exact ? "1" : "0";
    statement = connection.getStatementFor(key, kFindByStatement);
    if (statement)
        return Success;
    const std::shared_ptr<Database> database = connection.getDatabase();
    const std::shared_ptr<Device> device = database ? database->getDevice() : nullptr;
    if (!device)
        return NoDrive;
    Track sample;
    std::string sql = "SELECT ";
    bool first = true;
    for (auto it = sample.getValues(); !it.atEnd(); ++it) {
        sql += (first ? "t." : ", t.") + it->getColumnName();
        first = false;
    }
    std::string drive = device->getPath();
    std::string quoted = "'";
    for (char c : drive)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    quoted += "'";
    // A track without a cover has no AlbumArt row and must still be found.
    sql += ", aa.hash, aa.albumArt, " + quoted + " FROM Track AS t LEFT JOIN AlbumArt AS aa ON aa.id = t.albumArtId";
    if (!keys.empty()) {
        sql += " WHERE ";
        first = true;
        for (const ValueBase& value : keys) {
            if (!isPlainSqlName(value.getColumnName()))
                return PrepareFailed;
            sql += first ? "" : " OR ";
            if (exact || value.getValueType() != ValueType::String)
                sql += "t." + value.getColumnName() + " = ?";
            else
                sql += "UPPER( t." + value.getColumnName() + " ) = UPPER( ? )";
            first = false;
        }
    }
    const EErrorCode code = connection.prepareStatement(sql, statement);
    if (code != Success)
        return code;
    connection.setStatementFor(key, kFindByStatement, statement);
    return Success;
}

namespace {
// The find statement with the keys bound, locked; unlocked again when binding fails.
EErrorCode boundFindStatement(const std::vector<std::reference_wrapper<const ValueBase>>& keys, bool exact,
    DatabaseConnectionInterface& connection, std::shared_ptr<StatementInterface>& statement)
{
    EErrorCode code = Track::getPrepareStatementOfFindBy(keys, exact, connection, statement);
    if (code != Success)
        return code;
    statement->lock();
    code = Track::setBindings(keys, *statement);
    if (code != Success)
        statement->unlock();
    return code;
}
} // namespace

EErrorCode Track::findBy(const std::vector<std::reference_wrapper<const ValueBase>>& keys, bool exact,
    DatabaseConnectionInterface& connection, Track& track)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = boundFindStatement(keys, exact, connection, statement);
    if (code != Success)
        return code;
    // Reset and unbound on every way out.
    std::lock_guard<StatementInterface> lock(*statement, std::adopt_lock);
    code = statement->executeForNextResult();
    if (code == NoMoreRows)
        return RowNotFound;
    if (code != Success)
        return code;
    int column = 0;
    return LoadTrack(track, column, *statement);
}

EErrorCode Track::findBy(const std::vector<std::reference_wrapper<const ValueBase>>& keys, bool exact,
    DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<Track>>& tracks)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = boundFindStatement(keys, exact, connection, statement);
    if (code != Success)
        return code;
    // Reset and unbound on every way out.
    std::lock_guard<StatementInterface> lock(*statement, std::adopt_lock);
    while ((code = statement->executeForNextResult()) == Success) {
        std::shared_ptr<Track> track = create();
        int column = 0;
        code = LoadTrack(*track, column, *statement);
        if (code != Success)
            return code;
        tracks.push_back(std::move(track));
    }
    return code == NoMoreRows ? Success : code;
}

std::shared_ptr<Librarian> Track::getLibrarian() const
{
    const std::shared_ptr<Database> database = getDatabase();
    return database ? database->getLibrarian() : nullptr;
}

bool Track::isValid() const
{
    std::lock_guard<std::mutex> lock(_databaseMutex);
    return _valid && _hasDatabase;
}

bool Track::isImported() const
{
    const std::shared_ptr<Database> database = getDatabase();
    return database && database->getDatabaseType() == MainDatabase;
}

std::string Track::getDatabaseUuid() const
{
    if (!isValid())
        contract::fail("isValid()", contract::kPrecondition, kSource, __LINE__);
    const std::shared_ptr<Database> database = getDatabase();
    return database ? database->getUuid() : std::string();
}

Identifier<Track> Track::getIdentifier() const
{
    const std::string uuid = getDatabaseUuid();
    if (_id.getValue() < 0)
        contract::fail("isValid(_value)", contract::kPrecondition, kSource, __LINE__,
            std::to_string(_id.getValue()).c_str());
    return Identifier<Track>(Id<Track>(_id.getValue()), Uuid(uuid));
}

void Track::resetOrigin(const Identifier<Track>& origin)
{
    if (origin.getId().get() != 0 && !origin.getUuid().text().empty()) {
        _originTrackId.setValue(origin.getId().get());
        _originDatabaseUuid.setValue(origin.getUuid().text());
    } else {
        setNullKeepingMark(_originTrackId);
        setNullKeepingMark(_originDatabaseUuid);
    }
}

void Track::setLength(int seconds)
{
    _length.setValue(seconds);
}

int Track::getLengthCalculated() const
{
    return _length.getValue() > 0 ? _length.getValue() : 1;
}

void Track::resetChangedStatusOfAllTrackMembers()
{
    resetChangedFlags();
    _drive.resetChanged();
}

void Track::clearMetaData()
{
    setText(_title, std::string());
    setText(_artist, std::string());
    setText(_album, std::string());
    setText(_genre, std::string());
    setText(_comment, std::string());
    setText(_label, std::string());
    setText(_composer, std::string());
    setText(_remixer, std::string());
    setText(_fileType, std::string());
    setText(_albumArtText, std::string());
    _key.setValue(kInvalidKeyIndex);
    _rating.setValue(kDefaultRating);
    setNullKeepingMark(_playOrder);
    setNullKeepingMark(_length);
    setNullKeepingMark(_bpm);
    setNullKeepingMark(_year);
    setNullKeepingMark(_bitrate);
    setNullKeepingMark(_fileBytes);
}

void Track::registerHandlers(vyx::Notifier& notifier)
{
    const std::weak_ptr<Track> self = shared_from_this();
    notifier.addHandler(self, &Track::onTrackChanged);
    notifier.addHandler(self, &Track::onUniversalIdChanged);
    notifier.addHandler(self, &Track::onTrackRemoved);
}

void Track::onTrackChanged(const TrackNotification::Changed& notification)
{
    if (notification.universalId != _universalId || !notification.track || notification.track.get() == this)
        return;
    // Readers of this live track hold the shared lock; the saved track is only read.
    std::unique_lock<std::shared_mutex> lock(_valuesMutex);
    assignTrackDataToTrack(*notification.track, *this, true);
}

void Track::onUniversalIdChanged(const TrackNotification::UniversalIdChanged& notification)
{
    if (notification.previousUniversalId != _universalId)
        return;
    std::unique_lock<std::shared_mutex> lock(_valuesMutex);
    _universalId = notification.universalId;
    _valid = false;
}

void Track::onTrackRemoved(const TrackNotification::Removed& notification)
{
    const auto& ids = notification.universalIds;
    if (std::find(ids.begin(), ids.end(), _universalId) == ids.end())
        return;
    std::unique_lock<std::shared_mutex> lock(_valuesMutex);
    _valid = false;
}

} // namespace librarian
