#pragma once

#include "Librarian/LibraryEnums.h"
#include "Librarian/MappingClass.h"
#include "Librarian/TrackColumnValues.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace librarian {

class Database;
class DatabaseConnectionInterface;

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

    long long getUniversalId() const { return _universalId; }
    void setUniversalId(long long universalId) { _universalId = universalId; }
    std::shared_ptr<Database> getDatabase() const;
    void setDatabase(const std::shared_ptr<Database>& database);
    const Blob& getAlbumArt() const { return _albumArt; }
    void setAlbumArt(Blob image) { _albumArt = std::move(image); }
    const std::string& getAlbumArtHash() const { return _albumArtHash; }
    void setAlbumArtHash(std::string hash) { _albumArtHash = std::move(hash); }
    const std::shared_ptr<void>& getStreamingTrack() const { return _streamingTrack; }
    void setStreamingTrack(std::shared_ptr<void> handle) { _streamingTrack = std::move(handle); }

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
    mutable std::mutex _databaseMutex;
    bool _valid = true;
    Blob _albumArt;
    std::string _albumArtHash;
    std::shared_ptr<void> _streamingTrack;
};

// The positions of the 41 stored column values inside a track, in column order.
std::vector<int> initOffsetsTrack(const Track& track);

} // namespace librarian
