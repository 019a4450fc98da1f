#pragma once

#include "Librarian/Identifier.h"
#include "Librarian/LibraryEnums.h"
#include "Librarian/MappingClass.h"
#include "Librarian/TrackColumnValues.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace vyx {
class Notifier;
}

namespace librarian {

class Database;
class DatabaseConnectionInterface;
class Librarian;
class StatementInterface;

namespace TrackNotification {
struct Changed;
struct UniversalIdChanged;
struct Removed;
} // namespace TrackNotification

// One row of the table "Track" of a library database, always held by std::shared_ptr. Besides the
// 41 stored columns it holds the derived "drive" value (an extra result column of queries, never
// written) and what ties the row to the running library: its database (weakly), its universal id,
// a validity flag, the album-art image and hash and a streaming service's opaque handle.
//
// Threads: a track is used by one thread at a time. Only the database reference is guarded, by its
// own mutex.
class Track : public MappingClass<Track>, public std::enable_shared_from_this<Track>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNamePlayOrder;
    static const std::string kColumnNameLength;
    static const std::string kColumnNameBpm;
    static const std::string kColumnNameYear;
    static const std::string kColumnNamePath;
    static const std::string kColumnNameFilename;
    static const std::string kColumnNameBitrate;
    static const std::string kColumnNameBpmAnalyzed;
    static const std::string kColumnNameAlbumArtId;
    static const std::string kColumnNameFileBytes;
    static const std::string kColumnNameURI;
    static const std::string kColumnNameIsBeatGridLocked;
    static const std::string kColumnNameExternalDatabaseUuid;
    static const std::string kColumnNameExternalDatabaseTrackId;
    static const std::string kColumnNameTitle;
    static const std::string kColumnNameArtist;
    static const std::string kColumnNameAlbum;
    static const std::string kColumnNameGenre;
    static const std::string kColumnNameComment;
    static const std::string kColumnNameLabel;
    static const std::string kColumnNameComposer;
    static const std::string kColumnNameRemixer;
    static const std::string kColumnNameKey;
    static const std::string kColumnNameRating;
    static const std::string kColumnNameAlbumArt;
    static const std::string kColumnNameTimeLastPlayed;
    static const std::string kColumnNameWasPlayed;
    static const std::string kColumnNameFileType;
    static const std::string kColumnNameSource;
    static const std::string kColumnNameIsAnalyzed;
    static const std::string kColumnNameDateCreated;
    static const std::string kColumnNameDateAdded;
    static const std::string kColumnNameIsAvailable;
    static const std::string kColumnNameHasMetadataOfPackedTrackChanged;
    static const std::string kColumnNameHasPerfomanceDataOfPackedTrackChanged;
    static const std::string kColumnNamePlayedIndicator;
    static const std::string kColumnNameMetadataImported;
    static const std::string kColumnNameStreamingFlags;
    static const std::string kColumnNameExplicitLyrics;
    static const std::string kColumnNameDrive;
    static const std::string kColumnNamePdbImportKey;

    static constexpr int kInvalidKeyIndex = -1;
    static constexpr int kDefaultRating = 0;
    static constexpr int kNumberOfResultsToAppendToTrackCollectionAtOnceForFirstResults = 50;
    static constexpr int kNumberOfResultsToAppendToTrackCollectionAtOnce = 500;

    // The table, its indexes and triggers exactly as every new database file holds them.
    static const char* const kCreateTableQuery;
    static const char* const kCreateIndexQueries[3];
    static const std::string kCreateTriggerQueries[4];
    // Only in main databases: logs every updated row in the change log.
    static const char* const kCreateChangeLogTriggerQuery;
    static const char* const kHighestIdQuery;
    static constexpr int kHighestIdStatement = 103;

    Track();
    ~Track() override;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // A new track owned so that shared_from_this works.
    static std::shared_ptr<Track> create();
    // A new track with this one's values, database, universal id and validity; no streaming
    // handle and no notification handlers.
    std::shared_ptr<Track> copy() const;
    // As copy, then registered for the library's notifications when the database and its
    // librarian still exist.
    static std::shared_ptr<Track> createCopyAndRegisterAsListener(const std::shared_ptr<Track>& track);
    // Copies values (from the database side, so no change mark is set), drive, universal id,
    // database, album art and validity. With keepChangedValues, columns the target edited stay.
    static void assignTrackDataToTrack(const Track& source, Track& target, bool keepChangedValues);
    void assignValuesToThis(const Track& source, bool keepChangedValues);

    // Fills `track` (or a new one) with the row of that id; 59 when there is none.
    static EErrorCode findByIdWithoutSettingDatabase(
        long long id, DatabaseConnectionInterface& connection, std::shared_ptr<Track>& track);
    // The same, then ties the track to the connection's database.
    static EErrorCode findById(long long id, DatabaseConnectionInterface& connection, std::shared_ptr<Track>& track);
    // Reads the 41 columns, the album-art hash and image and the drive from result column
    // `column` on, advancing it.
    static EErrorCode LoadTrack(Track& track, int& column, StatementInterface& statement);
    static void finalizeTrack(Track& track, const std::shared_ptr<Database>& database);
    static EErrorCode setBindings(
        const std::vector<std::reference_wrapper<const ValueBase>>& values, StatementInterface& statement);

    // The cached statement that selects tracks by the given key values (joined by OR) with their
    // album art and drive. 82 when the connection's database has no drive.
    static EErrorCode getPrepareStatementOfFindBy(const std::vector<std::reference_wrapper<const ValueBase>>& keys,
        bool exact, DatabaseConnectionInterface& connection, std::shared_ptr<StatementInterface>& statement);
    // One track: 59 when no row matches.
    static EErrorCode findBy(const std::vector<std::reference_wrapper<const ValueBase>>& keys, bool exact,
        DatabaseConnectionInterface& connection, Track& track);
    // Every match, appended.
    static EErrorCode findBy(const std::vector<std::reference_wrapper<const ValueBase>>& keys, bool exact,
        DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<Track>>& tracks);

    std::shared_ptr<Librarian> getLibrarian() const;
    // Valid: the valid flag is set and a database was assigned (it need not exist any more).
    bool isValid() const;
    // The database still exists and is a main database.
    bool isImported() const;
    // Requires a valid track (std::logic_error otherwise); empty once the database is gone.
    std::string getDatabaseUuid() const;
    Identifier<Track> getIdentifier() const;
    // A proper identifier becomes the origin; otherwise both origin columns become NULL and the
    // table's triggers give the row its own id and database on the next save.
    void resetOrigin(const Identifier<Track>& origin);

    // Saving. The forms with a connection insert a new row; the others write the existing row
    // through the track's own database. Single writes announce the saved track when `notify`.
    EErrorCode save(DatabaseConnectionInterface& connection) override;
    EErrorCode save(bool notify, DatabaseConnectionInterface& connection);
    EErrorCode save(bool notify);
    EErrorCode save();
    // Writes the row when any column is marked changed. The analysed flag is written only when it
    // was edited on this object: the performance-data view owns it, and an older object must not
    // undo an analysis stored meanwhile.
    EErrorCode update(bool notify, DatabaseConnectionInterface& connection);
    EErrorCode update(bool notify);
    EErrorCode update();
    EErrorCode updateWithAlbumartCheck(bool notify);
    // Finds or stores the cover by its hash and sets albumArtId; the row is not written.
    EErrorCode retrieveAlbumartIdAndAddAlbumArtIfMissing(const std::shared_ptr<DatabaseConnectionInterface>& connection);
    // The id of the AlbumArt row holding the image with this hash, storing it when missing. All
    // tracks without a cover share one row (NULL hash). A failed store is returned.
    static EErrorCode retrieveAlbumartIdAndAddAlbumArtIfMissing(
        DatabaseConnectionInterface& connection, const std::string& hash, const Blob& image, long long& id);
    using TrackIterator = std::vector<std::shared_ptr<Track>>::iterator;
    static EErrorCode fixPathAndAlbumArt(DatabaseConnectionInterface& connection, TrackIterator first, TrackIterator last);
    static EErrorCode insertMultiplePtr(DatabaseConnectionInterface& connection, TrackIterator first, TrackIterator last);
    // Plain INSERTs of 19 rows each inside one savepoint: a row colliding with a stored one (92)
    // fails the whole batch and replaces nothing. Ids are written back to every track.
    static EErrorCode insertMultiplePtrWithoutAlbumArtCheck(
        DatabaseConnectionInterface& connection, TrackIterator first, TrackIterator last);
    static EErrorCode updateMultiplePtr(const std::shared_ptr<DatabaseConnectionInterface>& connection,
        const std::vector<std::shared_ptr<Track>>& tracks);
    static EErrorCode updateMultiplePtrNoTransaction(DatabaseConnectionInterface& connection,
        const std::vector<ValueBase*>& keys, const std::vector<std::shared_ptr<Track>>& tracks);
    static EErrorCode updateAvailablibilityStateOfTracksUniversalIds(
        DatabaseConnectionInterface& connection, const std::vector<long long>& universalIds, bool available);
    // Takes the source's tag metadata (not its identity, path, cover id, type, source, packing
    // flags or origin), marking what changed; nothing is written.
    void copyMetaDataFromTrack(const Track& source);

    // File paths. Stored paths are relative to the database's library folder (absolute in the
    // file-system database); these resolve them on the running system.
    std::string getAbsoluteFilePath() const;
    std::string getAbsoluteFilePath(const Database& database) const;
    std::string getAbsoluteFileDirectory() const;
    std::string getAbsoluteFileDirectory(const std::shared_ptr<Database>& database) const;
    std::string getAbsoluteFileDirectory(const Database& database) const;
    // Rewrites the path column into the stored form; runs before every insert and update.
    void makePathRelativeToDatabasePath(Database& database);
    // Whether the file came from another library database that is not a drive's file-system
    // database. 12 without a database, 14 without a connection or an unknown origin database.
    EErrorCode wasTrackFileCopied(bool& copied) const;
    // A drive's database is outside input: its stored path may climb anywhere. Before the file is
    // written, tagged, copied, moved or deleted, its real path must lie under the mount point of
    // the database's drive; 90 otherwise (also for network paths and without a drive).
    EErrorCode getVerifiedAbsoluteFilePath(std::string& path) const;

    void setLength(int seconds);
    // Never 0, so it can divide.
    int getLengthCalculated() const;
    bool hasAlbumArt() const { return !_albumArt.empty(); }

    void resetChangedStatusOfAllTrackMembers();
    // The non-column state back to that of a new track; column values stay.
    void reset();
    // Empties the tag metadata before the file's tags are read again.
    void clearMetaData();

    // Follows saves, universal id changes and removals of its row. Throws std::bad_weak_ptr when
    // no shared pointer owns the track.
    void registerHandlers(vyx::Notifier& notifier);
    // Sender's thread. The handlers write the track under lockForWriting; readers on other
    // threads hold lockForReading while they read texts of a live track.
    void onTrackChanged(const TrackNotification::Changed& notification);
    void onUniversalIdChanged(const TrackNotification::UniversalIdChanged& notification);
    void onTrackRemoved(const TrackNotification::Removed& notification);
    std::shared_lock<std::shared_mutex> lockForReading() const { return std::shared_lock<std::shared_mutex>(_valuesMutex); }

    const std::string& getTableName() const override;

    // Makes the table and its three indexes. Only run on a new file: throws librarian::exception
    // when a statement cannot be made (for instance because the table exists).
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    // Makes the id guards and the origin fixes, and in a main database the change-log trigger.
    // Throws librarian::exception like checkAndCreateSchema.
    static int createTriggers(DatabaseConnectionInterface& connection);
    // The highest id the table ever gave out (its AUTOINCREMENT mark), else its largest id, else 0.
    // On failure `id` stays 0.
    static EErrorCode getHighestId(DatabaseConnectionInterface& connection, long long& id);
    // The hash under which a cover image is stored and found: the SHA-1 words h0..h4 each written
    // in lower-case hex at least two digits wide (not eight: stored hashes are written so, and a
    // cover is found again only by the same text). Empty for no bytes.
    static std::string calculateHashForAlbumArt(const unsigned char* bytes, uint32_t count);

    // The value object that a column selector names; values without a column of their own (23 to
    // 26, 31, 33 and anything outside 0 to 35) give the id.
    ValueBase& retrieveValueBaseForColumn(ETrackColumn column);
    const ValueBase& retrieveValueBaseForColumn(ETrackColumn column) const;

    // Column values, in column order.
    TrackColumns::Id& id() { return _id; }
    TrackColumns::PlayOrder& playOrder() { return _playOrder; }
    TrackColumns::Length& length() { return _length; }
    TrackColumns::Bpm& bpm() { return _bpm; }
    TrackColumns::Year& year() { return _year; }
    TrackColumns::Path& path() { return _path; }
    TrackColumns::Filename& filename() { return _filename; }
    TrackColumns::Bitrate& bitrate() { return _bitrate; }
    TrackColumns::BpmAnalyzed& bpmAnalyzed() { return _bpmAnalyzed; }
    TrackColumns::AlbumArtId& albumArtId() { return _albumArtId; }
    TrackColumns::FileBytes& fileBytes() { return _fileBytes; }
    TrackColumns::Title& title() { return _title; }
    TrackColumns::Artist& artist() { return _artist; }
    TrackColumns::Album& album() { return _album; }
    TrackColumns::Genre& genre() { return _genre; }
    TrackColumns::Comment& comment() { return _comment; }
    TrackColumns::Label& label() { return _label; }
    TrackColumns::Composer& composer() { return _composer; }
    TrackColumns::Remixer& remixer() { return _remixer; }
    TrackColumns::Key& key() { return _key; }
    TrackColumns::Rating& rating() { return _rating; }
    TrackColumns::AlbumArtText& albumArtText() { return _albumArtText; }
    TrackColumns::TimeLastPlayed& timeLastPlayed() { return _timeLastPlayed; }
    TrackColumns::IsPlayed& isPlayed() { return _isPlayed; }
    TrackColumns::FileType& fileType() { return _fileType; }
    TrackColumns::IsAnalyzed& isAnalyzed() { return _isAnalyzed; }
    TrackColumns::DateCreated& dateCreated() { return _dateCreated; }
    TrackColumns::DateAdded& dateAdded() { return _dateAdded; }
    TrackColumns::IsAvailable& isAvailable() { return _isAvailable; }
    TrackColumns::IsMetadataOfPackedTrackChanged& isMetadataOfPackedTrackChanged()
    {
        return _isMetadataOfPackedTrackChanged;
    }
    TrackColumns::IsPerfomanceDataOfPackedTrackChanged& isPerfomanceDataOfPackedTrackChanged()
    {
        return _isPerfomanceDataOfPackedTrackChanged;
    }
    TrackColumns::PlayedIndicator& playedIndicator() { return _playedIndicator; }
    TrackColumns::IsMetadataImported& isMetadataImported() { return _isMetadataImported; }
    TrackColumns::PdbImportKey& pdbImportKey() { return _pdbImportKey; }
    TrackColumns::StreamingSource& streamingSource() { return _streamingSource; }
    TrackColumns::Uri& uri() { return _uri; }
    TrackColumns::IsBeatGridLocked& isBeatGridLocked() { return _isBeatGridLocked; }
    TrackColumns::OriginDatabaseUuid& originDatabaseUuid() { return _originDatabaseUuid; }
    TrackColumns::OriginTrackId& originTrackId() { return _originTrackId; }
    TrackColumns::StreamingFlags& streamingFlags() { return _streamingFlags; }
    TrackColumns::ExplicitLyrics& explicitLyrics() { return _explicitLyrics; }
    TrackColumns::Drive& drive() { return _drive; }

    // -1 once the track was invalidated.
    long long getUniversalId() const { return _valid ? _universalId : -1; }
    void setUniversalId(long long universalId) { _universalId = universalId; }
    std::shared_ptr<Database> getDatabase() const;
    void setDatabase(const std::shared_ptr<Database>& database);
    Blob getAlbumArt() const { return _albumArt; }
    void setAlbumArt(Blob image) { _albumArt = std::move(image); }
    std::string getAlbumArtHash() const { return _albumArtHash; }
    void setAlbumArtHash(std::string hash) { _albumArtHash = std::move(hash); }
    std::shared_ptr<void> getStreamingTrackRef() const { return _streamingTrack; }
    void setStreamingTrackRef(std::shared_ptr<void> handle) { _streamingTrack = std::move(handle); }

private:
    friend std::vector<int> initOffsetsTrack(const Track& track);

    // Column values in column order; drive last, outside the offsets.
    TrackColumns::Id _id;
    TrackColumns::PlayOrder _playOrder;
    TrackColumns::Length _length;
    TrackColumns::Bpm _bpm;
    TrackColumns::Year _year;
    TrackColumns::Path _path;
    TrackColumns::Filename _filename;
    TrackColumns::Bitrate _bitrate;
    TrackColumns::BpmAnalyzed _bpmAnalyzed;
    TrackColumns::AlbumArtId _albumArtId { -1LL };
    TrackColumns::FileBytes _fileBytes;
    TrackColumns::Title _title;
    TrackColumns::Artist _artist;
    TrackColumns::Album _album;
    TrackColumns::Genre _genre;
    TrackColumns::Comment _comment;
    TrackColumns::Label _label;
    TrackColumns::Composer _composer;
    TrackColumns::Remixer _remixer;
    TrackColumns::Key _key { kInvalidKeyIndex };
    TrackColumns::Rating _rating { kDefaultRating };
    TrackColumns::AlbumArtText _albumArtText;
    TrackColumns::TimeLastPlayed _timeLastPlayed;
    TrackColumns::IsPlayed _isPlayed { false };
    TrackColumns::FileType _fileType;
    TrackColumns::IsAnalyzed _isAnalyzed { false };
    TrackColumns::DateCreated _dateCreated;
    TrackColumns::DateAdded _dateAdded;
    TrackColumns::IsAvailable _isAvailable { true };
    TrackColumns::IsMetadataOfPackedTrackChanged _isMetadataOfPackedTrackChanged { false };
    TrackColumns::IsPerfomanceDataOfPackedTrackChanged _isPerfomanceDataOfPackedTrackChanged { false };
    TrackColumns::PlayedIndicator _playedIndicator;
    TrackColumns::IsMetadataImported _isMetadataImported { false };
    TrackColumns::PdbImportKey _pdbImportKey { 0 };
    TrackColumns::StreamingSource _streamingSource;
    TrackColumns::Uri _uri;
    TrackColumns::IsBeatGridLocked _isBeatGridLocked { false };
    TrackColumns::OriginDatabaseUuid _originDatabaseUuid;
    TrackColumns::OriginTrackId _originTrackId;
    TrackColumns::StreamingFlags _streamingFlags { 0LL };
    TrackColumns::ExplicitLyrics _explicitLyrics { false };
    TrackColumns::Drive _drive;

    long long _universalId = -1;
    std::weak_ptr<Database> _database;
    bool _hasDatabase = false;
    mutable std::shared_mutex _valuesMutex;
    mutable std::mutex _databaseMutex;
    bool _valid = true;
    Blob _albumArt;
    std::string _albumArtHash;
    std::shared_ptr<void> _streamingTrack;
};

// The positions of the 41 stored column values inside a track, in column order.
std::vector<int> initOffsetsTrack(const Track& track);

} // namespace librarian
