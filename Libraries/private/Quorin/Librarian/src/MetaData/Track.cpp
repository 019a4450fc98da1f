#include "Librarian/Track.h"

#include "Librarian/AlbumArt.h"
#include "Librarian/ChangeLog.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/NewDatabaseSchema.h"
#include "Librarian/Pack.h"
#include "Librarian/PerformanceData.h"
#include "Librarian/StatementInterface.h"

#include <QCryptographicHash>

#include <cstdio>

namespace librarian {

const std::string Track::kTableName = "Track";
const std::string Track::kColumnNameId = "id";
const std::string Track::kColumnNamePlayOrder = "playOrder";
const std::string Track::kColumnNameLength = "length";
const std::string Track::kColumnNameBpm = "bpm";
const std::string Track::kColumnNameYear = "year";
const std::string Track::kColumnNamePath = "path";
const std::string Track::kColumnNameFilename = "filename";
const std::string Track::kColumnNameBitrate = "bitrate";
const std::string Track::kColumnNameBpmAnalyzed = "bpmAnalyzed";
const std::string Track::kColumnNameAlbumArtId = "albumArtId";
const std::string Track::kColumnNameFileBytes = "fileBytes";
const std::string Track::kColumnNameURI = "uri";
const std::string Track::kColumnNameIsBeatGridLocked = "isBeatGridLocked";
const std::string Track::kColumnNameExternalDatabaseUuid = "originDatabaseUuid";
const std::string Track::kColumnNameExternalDatabaseTrackId = "originTrackId";
const std::string Track::kColumnNameTitle = "title";
const std::string Track::kColumnNameArtist = "artist";
const std::string Track::kColumnNameAlbum = "album";
const std::string Track::kColumnNameGenre = "genre";
const std::string Track::kColumnNameComment = "comment";
const std::string Track::kColumnNameLabel = "label";
const std::string Track::kColumnNameComposer = "composer";
const std::string Track::kColumnNameRemixer = "remixer";
const std::string Track::kColumnNameKey = "key";
const std::string Track::kColumnNameRating = "rating";
const std::string Track::kColumnNameAlbumArt = "albumArt";
const std::string Track::kColumnNameTimeLastPlayed = "timeLastPlayed";
const std::string Track::kColumnNameWasPlayed = "isPlayed";
const std::string Track::kColumnNameFileType = "fileType";
const std::string Track::kColumnNameSource = "streamingSource";
const std::string Track::kColumnNameIsAnalyzed = "isAnalyzed";
const std::string Track::kColumnNameDateCreated = "dateCreated";
const std::string Track::kColumnNameDateAdded = "dateAdded";
const std::string Track::kColumnNameIsAvailable = "isAvailable";
const std::string Track::kColumnNameHasMetadataOfPackedTrackChanged = "isMetadataOfPackedTrackChanged";
const std::string Track::kColumnNameHasPerfomanceDataOfPackedTrackChanged = "isPerfomanceDataOfPackedTrackChanged";
const std::string Track::kColumnNamePlayedIndicator = "playedIndicator";
const std::string Track::kColumnNameMetadataImported = "isMetadataImported";
const std::string Track::kColumnNameStreamingFlags = "streamingFlags";
const std::string Track::kColumnNameExplicitLyrics = "explicitLyrics";
const std::string Track::kColumnNameDrive = "drive";
const std::string Track::kColumnNamePdbImportKey = "pdbImportKey";

const char* const Track::kCreateTableQuery = "CREATE TABLE Track ( \n"
                                             "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
                                             "\tplayOrder INTEGER, \n"
                                             "\tlength INTEGER, \n"
                                             "\tbpm INTEGER, \n"
                                             "\tyear INTEGER, \n"
                                             "\tpath TEXT, \n"
                                             "\tfilename TEXT, \n"
                                             "\tbitrate INTEGER, \n"
                                             "\tbpmAnalyzed REAL, \n"
                                             "\talbumArtId INTEGER, \n"
                                             "\tfileBytes INTEGER, \n"
                                             "\ttitle TEXT, \n"
                                             "\tartist TEXT, \n"
                                             "\talbum TEXT, \n"
                                             "\tgenre TEXT, \n"
                                             "\tcomment TEXT, \n"
                                             "\tlabel TEXT, \n"
                                             "\tcomposer TEXT, \n"
                                             "\tremixer TEXT, \n"
                                             "\tkey INTEGER, \n"
                                             "\trating INTEGER, \n"
                                             "\talbumArt TEXT, \n"
                                             "\ttimeLastPlayed DATETIME, \n"
                                             "\tisPlayed BOOLEAN, \n"
                                             "\tfileType TEXT, \n"
                                             "\tisAnalyzed BOOLEAN, \n"
                                             "\tdateCreated DATETIME, \n"
                                             "\tdateAdded DATETIME, \n"
                                             "\tisAvailable BOOLEAN, \n"
                                             "\tisMetadataOfPackedTrackChanged BOOLEAN, \n"
                                             "\tisPerfomanceDataOfPackedTrackChanged BOOLEAN, \n"
                                             "\tplayedIndicator INTEGER, \n"
                                             "\tisMetadataImported BOOLEAN, \n"
                                             "\tpdbImportKey INTEGER, \n"
                                             "\tstreamingSource TEXT, \n"
                                             "\turi TEXT, \n"
                                             "\tisBeatGridLocked BOOLEAN, \n"
                                             "\toriginDatabaseUuid TEXT, \n"
                                             "\toriginTrackId INTEGER, \n"
                                             "\ttrackData BLOB, \n"
                                             "\toverviewWaveFormData BLOB, \n"
                                             "\tbeatData BLOB, \n"
                                             "\tquickCues BLOB, \n"
                                             "\tloops BLOB, \n"
                                             "\tthirdPartySourceId INTEGER, \n"
                                             "\tstreamingFlags INTEGER, \n"
                                             "\texplicitLyrics BOOLEAN, \n"
                                             "\tCONSTRAINT C_originDatabaseUuid_originTrackId UNIQUE "
                                             "(originDatabaseUuid, originTrackId), \n"
                                             "\tCONSTRAINT C_path UNIQUE (path), \n"
                                             "\tFOREIGN KEY (albumArtId) REFERENCES AlbumArt (id) ON DELETE RESTRICT \n"
                                             ")";

const char* const Track::kCreateIndexQueries[3] = {
    "CREATE INDEX index_Track_filename ON Track (filename)",
    "CREATE INDEX index_Track_albumArtId ON Track (albumArtId)",
    "CREATE INDEX index_Track_uri ON Track (uri)",
};

namespace {
// The trigger that makes a row without a complete origin its own origin, after an insert or an
// update.
std::string originFixTrigger(const std::string& event)
{
    return "CREATE TRIGGER trigger_after_" + event
        + "_Track_fix_origin \n"
          "AFTER "
        + (event == "insert" ? "INSERT" : "UPDATE")
        + " ON Track \n"
          "\tWHEN IFNULL(NEW.originTrackId, 0) = 0 \n"
          "\tOR IFNULL(NEW.originDatabaseUuid, '') = '' \n"
          "BEGIN \n"
          "\tUPDATE Track SET \n"
          "\t\toriginTrackId = NEW.id, \n"
          "\t\toriginDatabaseUuid = (SELECT uuid FROM Information) \n"
          "\tWHERE track.id = NEW.id; \n"
          "END";
}
} // namespace

const std::string Track::kCreateTriggerQueries[4] = {
    "CREATE TRIGGER trigger_after_insert_Track_check_id \n"
    "AFTER INSERT ON Track \n"
    "\tWHEN NEW.id <= (SELECT seq FROM sqlite_sequence WHERE name = 'Track') \n"
    "BEGIN \n"
    "\tSELECT RAISE(ABORT, 'Recycling deleted track id''s are not allowed'); \n"
    "END",
    "CREATE TRIGGER trigger_after_update_Track_check_Id \n"
    "BEFORE UPDATE ON Track \n"
    "\tWHEN NEW.id <> OLD.id \n"
    "BEGIN \n"
    "\tSELECT RAISE(ABORT, 'Changing track id''s are not allowed'); \n"
    "END",
    originFixTrigger("insert"),
    originFixTrigger("update"),
};

const char* const Track::kCreateChangeLogTriggerQuery = "CREATE TRIGGER trigger_after_update_Track \n"
                                                        "AFTER UPDATE ON Track \n"
                                                        "FOR EACH ROW BEGIN \n"
                                                        "\tINSERT INTO ChangeLog (trackId) VALUES(NEW.id); \n"
                                                        "END";

const char* const Track::kHighestIdQuery = "SELECT IFNULL( (SELECT seq from sqlite_sequence WHERE name='Track'),"
                                           "(SELECT IFNULL(MAX(id), 0) FROM TRACK) )";

std::vector<int> initOffsetsTrack(const Track& t)
{
    auto at = [&t](const ValueBase& member) { return MappingClass<Track>::offsetOfMember(t, member); };
    return { at(t._id), at(t._playOrder), at(t._length), at(t._bpm), at(t._year), at(t._path), at(t._filename),
        at(t._bitrate), at(t._bpmAnalyzed), at(t._albumArtId), at(t._fileBytes), at(t._title), at(t._artist),
        at(t._album), at(t._genre), at(t._comment), at(t._label), at(t._composer), at(t._remixer), at(t._key),
        at(t._rating), at(t._albumArtText), at(t._timeLastPlayed), at(t._isPlayed), at(t._fileType), at(t._isAnalyzed),
        at(t._dateCreated), at(t._dateAdded), at(t._isAvailable), at(t._isMetadataOfPackedTrackChanged),
        at(t._isPerfomanceDataOfPackedTrackChanged), at(t._playedIndicator), at(t._isMetadataImported),
        at(t._pdbImportKey), at(t._streamingSource), at(t._uri), at(t._isBeatGridLocked), at(t._originDatabaseUuid),
        at(t._originTrackId), at(t._streamingFlags), at(t._explicitLyrics) };
}

namespace {

// Every column's description, registered once for the whole program. The registry keeps the
// first description of an id, so registering again is harmless.
void registerTrackColumns()
{
    const std::string& t = Track::kTableName;
    SchemaData::registerAutoincrementPrimaryKey(TrackIdColumn, t, Track::kColumnNameId, {}, "PRIMARY KEY", true);
    const std::pair<SchemaDataColumnID, const std::string*> plain[] = {
        { TrackPlayOrderColumn, &Track::kColumnNamePlayOrder },
        { TrackLengthColumn, &Track::kColumnNameLength },
        { TrackBpmColumn, &Track::kColumnNameBpm },
        { TrackYearColumn, &Track::kColumnNameYear },
        { TrackBitrateColumn, &Track::kColumnNameBitrate },
        { TrackBpmAnalyzedColumn, &Track::kColumnNameBpmAnalyzed },
        { TrackFileBytesColumn, &Track::kColumnNameFileBytes },
        { TrackOriginDatabaseUuidColumn, &Track::kColumnNameExternalDatabaseUuid },
        { TrackOriginTrackIdColumn, &Track::kColumnNameExternalDatabaseTrackId },
        { TrackTitleColumn, &Track::kColumnNameTitle },
        { TrackArtistColumn, &Track::kColumnNameArtist },
        { TrackAlbumColumn, &Track::kColumnNameAlbum },
        { TrackGenreColumn, &Track::kColumnNameGenre },
        { TrackCommentColumn, &Track::kColumnNameComment },
        { TrackLabelColumn, &Track::kColumnNameLabel },
        { TrackComposerColumn, &Track::kColumnNameComposer },
        { TrackRemixerColumn, &Track::kColumnNameRemixer },
        { TrackRatingColumn, &Track::kColumnNameRating },
        { TrackAlbumArtColumn, &Track::kColumnNameAlbumArt },
        { TrackFileTypeColumn, &Track::kColumnNameFileType },
        { TrackStreamingSourceColumn, &Track::kColumnNameSource },
        { TrackPlayedIndicatorColumn, &Track::kColumnNamePlayedIndicator },
        { TrackStreamingFlagsColumn, &Track::kColumnNameStreamingFlags },
        { TrackExplicitLyricsColumn, &Track::kColumnNameExplicitLyrics },
        { TrackDriveColumn, &Track::kColumnNameDrive },
    };
    for (const auto& [id, name] : plain)
        SchemaData::registerColumn(id, t, *name);
    SchemaData::registerColumn(TrackPathColumn, t, Track::kColumnNamePath, true, { "C_" + Track::kColumnNamePath });
    SchemaData::registerColumn(TrackFilenameColumn, t, Track::kColumnNameFilename, true, {});
    SchemaData::registerColumn(TrackUriColumn, t, Track::kColumnNameURI, true, {});
    const std::tuple<SchemaDataColumnID, const std::string*, SqlValue, bool> defaults[] = {
        { TrackIsBeatGridLockedColumn, &Track::kColumnNameIsBeatGridLocked, SqlValue(false), true },
        { TrackIsPlayedColumn, &Track::kColumnNameWasPlayed, SqlValue(false), false },
        { TrackIsAnalyzedColumn, &Track::kColumnNameIsAnalyzed, SqlValue(false), false },
        { TrackIsAvailableColumn, &Track::kColumnNameIsAvailable, SqlValue(false), false },
        { TrackIsMetadataOfPackedTrackChangedColumn, &Track::kColumnNameHasMetadataOfPackedTrackChanged,
            SqlValue(false), false },
        { TrackIsPerfomanceDataOfPackedTrackChangedColumn, &Track::kColumnNameHasPerfomanceDataOfPackedTrackChanged,
            SqlValue(false), false },
        { TrackIsMetadataImportedColumn, &Track::kColumnNameMetadataImported, SqlValue(false), false },
        { TrackPdbImportKeyColumn, &Track::kColumnNamePdbImportKey, SqlValue(0), false },
    };
    for (const auto& [id, name, value, flag] : defaults)
        SchemaData::registerColumnWithDefault(id, t, *name, value, {}, flag);
    SchemaData::registerForeignKey(TrackAlbumArtIdColumn, t, Track::kColumnNameAlbumArtId, AlbumArt::kTableName,
        AlbumArt::kColumnNameId, EForeignKeyAction::Restrict, EForeignKeyAction::None, true);
    SchemaData::registerFlaggedColumn(TrackKeyColumn, t, Track::kColumnNameKey, ExactMatchColumn);
    SchemaData::registerFlaggedColumn(TrackTimeLastPlayedColumn, t, Track::kColumnNameTimeLastPlayed, DateTimeColumn);
    SchemaData::registerFlaggedColumn(TrackDateCreatedColumn, t, Track::kColumnNameDateCreated, DateColumn);
    SchemaData::registerFlaggedColumn(TrackDateAddedColumn, t, Track::kColumnNameDateAdded, DateColumn);
}

} // namespace

Track::Track()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        registerTrackColumns();
        _offsets = initOffsetsTrack(*this);
    });
}

Track::~Track() = default;

const std::string& Track::getTableName() const
{
    return kTableName;
}

int Track::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    connection.prepareStatement(kCreateTableQuery)->executeAndReset({});
    for (const char* sql : kCreateIndexQueries)
        connection.prepareStatement(sql)->executeAndReset({});
    return Success;
}

int Track::createTriggers(DatabaseConnectionInterface& connection)
{
    for (const std::string& sql : kCreateTriggerQueries)
        connection.prepareStatement(sql)->executeAndReset({});
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (database && database->isNormalDatabase())
        connection.prepareStatement(kCreateChangeLogTriggerQuery)->executeAndReset({});
    return Success;
}

EErrorCode Track::getHighestId(DatabaseConnectionInterface& connection, long long& id)
{
    id = 0;
    std::shared_ptr<StatementInterface> statement = connection.getOrCreateCachedStatement(
        kTableName, static_cast<DatabaseConnectionInterface::EStatementType>(kHighestIdStatement), kHighestIdQuery);
    std::lock_guard<StatementInterface> lock(*statement);
    EErrorCode code = statement->executeForNextResult();
    if (code != Success)
        return code;
    long long value = 0;
    code = statement->getResult(0, value);
    if (code == Success)
        id = value;
    return code;
}

std::string Track::calculateHashForAlbumArt(const unsigned char* bytes, uint32_t count)
{
    if (count == 0)
        return {};
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<int>(count)),
        QCryptographicHash::Sha1);
    std::string text;
    for (int word = 0; word < 5; ++word) {
        uint32_t value = 0;
        for (int b = 0; b < 4; ++b)
            value = (value << 8) | static_cast<unsigned char>(digest[word * 4 + b]);
        char buffer[9];
        std::snprintf(buffer, sizeof buffer, "%02x", value);
        text += buffer;
    }
    return text;
}

ValueBase& Track::retrieveValueBaseForColumn(ETrackColumn column)
{
    switch (column) {
    case Title:
        return _title;
    case Artist:
        return _artist;
    case Album:
        return _album;
    case Length:
        return _length;
    case Key:
        return _key;
    case Rating:
        return _rating;
    case Comment:
        return _comment;
    case Bpm:
        return _bpm;
    case BpmAnalyzed:
        return _bpmAnalyzed;
    case IsAnalyzed:
        return _isAnalyzed;
    case IsAvailable:
        return _isAvailable;
    case PlayOrder:
        return _playOrder;
    case Genre:
        return _genre;
    case Year:
        return _year;
    case Label:
        return _label;
    case Composer:
        return _composer;
    case Remixer:
        return _remixer;
    case Filename:
        return _filename;
    case TimeLastPlayed:
        return _timeLastPlayed;
    case IsPlayed:
        return _isPlayed;
    case FileType:
        return _fileType;
    case DateCreated:
        return _dateCreated;
    case DateAdded:
        return _dateAdded;
    case IsMetadataOfPackedTrackChanged:
        return _isMetadataOfPackedTrackChanged;
    case IsPerfomanceDataOfPackedTrackChanged:
        return _isPerfomanceDataOfPackedTrackChanged;
    case Drive:
        return _drive;
    case FileBytes:
        return _fileBytes;
    case IsBeatGridLocked:
        return _isBeatGridLocked;
    case StreamingFlags:
        return _streamingFlags;
    case ExplicitLyrics:
        return _explicitLyrics;
    default:
        return _id;
    }
}

const ValueBase& Track::retrieveValueBaseForColumn(ETrackColumn column) const
{
    return const_cast<Track*>(this)->retrieveValueBaseForColumn(column);
}

std::shared_ptr<Database> Track::getDatabase() const
{
    std::lock_guard<std::mutex> lock(_databaseMutex);
    return _database.lock();
}

void Track::setDatabase(const std::shared_ptr<Database>& database)
{
    std::lock_guard<std::mutex> lock(_databaseMutex);
    _database = database;
    _hasDatabase = database != nullptr;
}

namespace NewDatabaseSchema::detail {
void installTrackTables(std::array<Creator, kNumberOfNewDatabaseSchemaSteps>& creators)
{
    creators[static_cast<int>(NewDatabaseSchemaStep::TrackSchema) - 1] = &Track::checkAndCreateSchema;
    creators[static_cast<int>(NewDatabaseSchemaStep::ChangeLogSchema) - 1] = &ChangeLog::checkAndCreateSchema;
    creators[static_cast<int>(NewDatabaseSchemaStep::TrackTriggers) - 1] = &Track::createTriggers;
    creators[static_cast<int>(NewDatabaseSchemaStep::PackSchema) - 1] = &Pack::checkAndCreateSchema;
    creators[static_cast<int>(NewDatabaseSchemaStep::PerformanceDataSchema) - 1] = &PerformanceData::checkAndCreateSchema;
    creators[static_cast<int>(NewDatabaseSchemaStep::PerformanceDataTriggers) - 1] = &PerformanceData::createTriggers;
}
} // namespace NewDatabaseSchema::detail

} // namespace librarian
