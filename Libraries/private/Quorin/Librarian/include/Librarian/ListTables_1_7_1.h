#pragma once

// The list tables as a library database of schema 1.7.1 stored them: playlists, history lists and
// the prepare list (an id and a title each), and their track lists. Frozen: they do not follow the
// current list model; the older list model names its views and triggers after them. Caller's
// thread, caller's connection; a row belongs to one thread at a time.

#include "Librarian/LibraryEnums.h"
#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

class Database;
class Track;

// The default track order of a list of the older list model: by position in the list, ascending.
std::vector<std::pair<ETrackColumn, EOrder>> createListDefaultOrder();

class ListInterface_1_7_1 : public std::enable_shared_from_this<ListInterface_1_7_1>
{
public:
    static const std::string kColumnNameId;
    static const std::string kColumnNameTitle;

    ListInterface_1_7_1() = default;
    explicit ListInterface_1_7_1(const std::shared_ptr<Database>& database);
    virtual ~ListInterface_1_7_1();

    virtual void setDatabase(std::shared_ptr<Database> database);
    // Empty once the database is gone, or when none was set.
    virtual std::shared_ptr<Database> getDatabase();

private:
    std::weak_ptr<Database> _database;
};

// The row of one of the three list tables: "id" and "title".
template<class T, int IdColumn, int TitleColumn>
class ListRow_1_7_1 : public MappingClass<T>, public ListInterface_1_7_1
{
public:
    using IdValue = ValuePrimaryKey<long long, SchemaData, static_cast<SchemaDataColumnID>(IdColumn)>;
    using TitleValue = Value<std::string, SchemaData, static_cast<SchemaDataColumnID>(TitleColumn)>;

    const IdValue& id() const { return _id; }
    const TitleValue& title() const { return _title; }
    void setTitle(const std::string& title) { _title.setValue(title); }

    // Appends every row of the table; on success every row of `rows`, those there before too,
    // gets the connection's database.
    static int findAll(DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<T>>& rows)
    {
        const std::shared_ptr<Database> database = connection.getDatabase();
        const EErrorCode code = MappingClass<T>::findWhere(connection, {}, {}, rows);
        if (code == Success)
            for (const auto& row : rows)
                row->setDatabase(database);
        return code;
    }

protected:
    ListRow_1_7_1() = default;
    explicit ListRow_1_7_1(const std::shared_ptr<Database>& database)
        : ListInterface_1_7_1(database)
    { }
    void registerColumns(const std::string& table);

    IdValue _id;
    TitleValue _title;
};

class Playlist_1_7_1 : public ListRow_1_7_1<Playlist_1_7_1, 148, 149>
{
public:
    static const std::string kTableName;
    static const std::vector<std::pair<ETrackColumn, EOrder>> kDefaultOrder;

    Playlist_1_7_1();
    explicit Playlist_1_7_1(const std::shared_ptr<Database>& database);
    ~Playlist_1_7_1() override;
    const std::string& getTableName() const override;
};

class Historylist_1_7_1 : public ListRow_1_7_1<Historylist_1_7_1, 150, 151>
{
public:
    static const std::string kTableName;
    static const std::vector<std::pair<ETrackColumn, EOrder>> kDefaultOrder;

    Historylist_1_7_1();
    explicit Historylist_1_7_1(const std::shared_ptr<Database>& database);
    ~Historylist_1_7_1() override;
    const std::string& getTableName() const override;
    // Same id and same title, byte for byte.
    bool operator==(const Historylist_1_7_1& other) const;
};

class Preparelist_1_7_1 : public ListRow_1_7_1<Preparelist_1_7_1, 152, 153>
{
public:
    static const std::string kTableName;

    Preparelist_1_7_1();
    explicit Preparelist_1_7_1(const std::shared_ptr<Database>& database);
    ~Preparelist_1_7_1() override;
    const std::string& getTableName() const override;
};

// The row of one of the three track-list tables: the list, the track, the track's id in and the
// uuid of the database it came from, and its position (or, in a history list, its date).
template<class T, class ListClass, class TrackClass, int FirstColumn, typename LastT>
class ListTrackListRow_1_7_1 : public MappingClass<T>
{
public:
    using ListIdValue = ValueForeignKey<long long, ListClass, SchemaData, static_cast<SchemaDataColumnID>(FirstColumn)>;
    using TrackIdValue
        = ValueForeignKey<long long, TrackClass, SchemaData, static_cast<SchemaDataColumnID>(FirstColumn + 1)>;
    using TrackIdInOriginDatabaseValue = Value<long long, SchemaData, static_cast<SchemaDataColumnID>(FirstColumn + 2)>;
    using DatabaseUuidValue = Value<std::string, SchemaData, static_cast<SchemaDataColumnID>(FirstColumn + 3)>;
    using LastValue = Value<LastT, SchemaData, static_cast<SchemaDataColumnID>(FirstColumn + 4)>;

    const ListIdValue& listId() const { return _listId; }
    const TrackIdValue& trackId() const { return _trackId; }
    const TrackIdInOriginDatabaseValue& trackIdInOriginDatabase() const { return _trackIdInOriginDatabase; }
    const DatabaseUuidValue& databaseUuid() const { return _databaseUuid; }
    void setListId(long long id) { _listId.setValue(id); }
    void setTrackId(long long id) { _trackId.setValue(id); }
    void setTrackIdInOriginDatabase(long long id) { _trackIdInOriginDatabase.setValue(id); }
    void setDatabaseUuid(const std::string& uuid) { _databaseUuid.setValue(uuid); }

protected:
    // Registers the five columns; `lastIndexed` marks the fifth column for an index.
    void registerColumns(const std::string& table, const std::string& listTable, const std::string& listColumn,
        const std::string& trackColumn, const std::string& originColumn, const std::string& uuidColumn,
        const std::string& lastColumn, bool lastIndexed);

    ListIdValue _listId;
    TrackIdValue _trackId;
    TrackIdInOriginDatabaseValue _trackIdInOriginDatabase;
    DatabaseUuidValue _databaseUuid;
    LastValue _last;
};

class PlaylistTrackList_1_7_1 : public ListTrackListRow_1_7_1<PlaylistTrackList_1_7_1, Playlist_1_7_1, Track, 176, int>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNamePlaylistId;
    static const std::string kColumnNameTrackId;
    static const std::string kColumnNameTrackIdInOriginDatabase;
    static const std::string kColumnNameDatabaseUuid;
    static const std::string kColumnNameTrackNumber;

    PlaylistTrackList_1_7_1();
    ~PlaylistTrackList_1_7_1() override;
    const std::string& getTableName() const override;
    const LastValue& trackNumber() const { return _last; }
    void setTrackNumber(int number) { _last.setValue(number); }
};

class HistorylistTrackList_1_7_1
    : public ListTrackListRow_1_7_1<HistorylistTrackList_1_7_1, Historylist_1_7_1, void, 154, long long>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameHistorylistId;
    static const std::string kColumnNameTrackId;
    static const std::string kColumnNameTrackIdInOriginDatabase;
    static const std::string kColumnNameDatabaseUuid;
    static const std::string kColumnNameDate;

    HistorylistTrackList_1_7_1();
    ~HistorylistTrackList_1_7_1() override;
    const std::string& getTableName() const override;
    const LastValue& date() const { return _last; }
    void setDate(long long date) { _last.setValue(date); }
};

class PreparelistTrackList_1_7_1
    : public ListTrackListRow_1_7_1<PreparelistTrackList_1_7_1, Preparelist_1_7_1, Track, 181, int>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNamePlaylistId;
    static const std::string kColumnNameTrackId;
    static const std::string kColumnNameTrackIdInOriginDatabase;
    static const std::string kColumnNameDatabaseUuid;
    static const std::string kColumnNameTrackNumber;

    PreparelistTrackList_1_7_1();
    // A prepare-list entry made from a playlist entry; the list reference is taken over unchanged.
    explicit PreparelistTrackList_1_7_1(const std::shared_ptr<PlaylistTrackList_1_7_1>& entry);
    ~PreparelistTrackList_1_7_1() override;
    const std::string& getTableName() const override;
    const LastValue& trackNumber() const { return _last; }
    void setTrackNumber(int number) { _last.setValue(number); }
};

} // namespace librarian
