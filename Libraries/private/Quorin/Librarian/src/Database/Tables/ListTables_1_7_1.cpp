#include "Librarian/ListTables_1_7_1.h"

#include "Librarian/Database.h"
#include "TableStatements.h"
#include "TrackTableNames.h"

#include <mutex>

namespace librarian {

namespace {
constexpr ETrackColumn kListPositionColumn = static_cast<ETrackColumn>(23);
}

std::vector<std::pair<ETrackColumn, EOrder>> createListDefaultOrder()
{
    return { { kListPositionColumn, Ascending } };
}

const std::string ListInterface_1_7_1::kColumnNameId = "id";
const std::string ListInterface_1_7_1::kColumnNameTitle = "title";

const std::string Playlist_1_7_1::kTableName = "Playlist";
const std::vector<std::pair<ETrackColumn, EOrder>> Playlist_1_7_1::kDefaultOrder = createListDefaultOrder();
const std::string Historylist_1_7_1::kTableName = "Historylist";
const std::vector<std::pair<ETrackColumn, EOrder>> Historylist_1_7_1::kDefaultOrder;
const std::string Preparelist_1_7_1::kTableName = "Preparelist";

const std::string PlaylistTrackList_1_7_1::kTableName = "PlaylistTrackList";
const std::string PlaylistTrackList_1_7_1::kColumnNamePlaylistId = "playlistId";
const std::string PlaylistTrackList_1_7_1::kColumnNameTrackId = "trackId";
const std::string PlaylistTrackList_1_7_1::kColumnNameTrackIdInOriginDatabase = "trackIdInOriginDatabase";
const std::string PlaylistTrackList_1_7_1::kColumnNameDatabaseUuid = "databaseUuid";
const std::string PlaylistTrackList_1_7_1::kColumnNameTrackNumber = "trackNumber";

const std::string HistorylistTrackList_1_7_1::kTableName = "HistorylistTrackList";
const std::string HistorylistTrackList_1_7_1::kColumnNameHistorylistId = "historylistId";
const std::string HistorylistTrackList_1_7_1::kColumnNameTrackId = "trackId";
const std::string HistorylistTrackList_1_7_1::kColumnNameTrackIdInOriginDatabase = "trackIdInOriginDatabase";
const std::string HistorylistTrackList_1_7_1::kColumnNameDatabaseUuid = "databaseUuid";
const std::string HistorylistTrackList_1_7_1::kColumnNameDate = "date";

const std::string PreparelistTrackList_1_7_1::kTableName = "PreparelistTrackList";
const std::string PreparelistTrackList_1_7_1::kColumnNamePlaylistId = "playlistId";
const std::string PreparelistTrackList_1_7_1::kColumnNameTrackId = "trackId";
const std::string PreparelistTrackList_1_7_1::kColumnNameTrackIdInOriginDatabase = "trackIdInOriginDatabase";
const std::string PreparelistTrackList_1_7_1::kColumnNameDatabaseUuid = "databaseUuid";
const std::string PreparelistTrackList_1_7_1::kColumnNameTrackNumber = "trackNumber";

// ---- list rows

ListInterface_1_7_1::ListInterface_1_7_1(const std::shared_ptr<Database>& database)
    : _database(database)
{ }

ListInterface_1_7_1::~ListInterface_1_7_1() = default;

void ListInterface_1_7_1::setDatabase(std::shared_ptr<Database> database)
{
    _database = database;
}

std::shared_ptr<Database> ListInterface_1_7_1::getDatabase()
{
    return _database.lock();
}

template<class T, int IdColumn, int TitleColumn>
void ListRow_1_7_1<T, IdColumn, TitleColumn>::registerColumns(const std::string& table)
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerAutoincrementPrimaryKey(
            tables::columnOf<IdValue>(), table, kColumnNameId, {}, "PRIMARY KEY", true);
        SchemaData::registerColumn(tables::columnOf<TitleValue>(), table, kColumnNameTitle);
        const T& row = static_cast<const T&>(*this);
        MappingClass<T>::_offsets
            = { MappingClass<T>::offsetOfMember(row, _id), MappingClass<T>::offsetOfMember(row, _title) };
    });
}

template class ListRow_1_7_1<Playlist_1_7_1, 148, 149>;
template class ListRow_1_7_1<Historylist_1_7_1, 150, 151>;
template class ListRow_1_7_1<Preparelist_1_7_1, 152, 153>;

Playlist_1_7_1::Playlist_1_7_1()
{
    registerColumns(kTableName);
}
Playlist_1_7_1::Playlist_1_7_1(const std::shared_ptr<Database>& database)
    : ListRow_1_7_1(database)
{
    registerColumns(kTableName);
}
Playlist_1_7_1::~Playlist_1_7_1() = default;
const std::string& Playlist_1_7_1::getTableName() const
{
    return kTableName;
}

Historylist_1_7_1::Historylist_1_7_1()
{
    registerColumns(kTableName);
}
Historylist_1_7_1::Historylist_1_7_1(const std::shared_ptr<Database>& database)
    : ListRow_1_7_1(database)
{
    registerColumns(kTableName);
}
Historylist_1_7_1::~Historylist_1_7_1() = default;
const std::string& Historylist_1_7_1::getTableName() const
{
    return kTableName;
}

bool Historylist_1_7_1::operator==(const Historylist_1_7_1& other) const
{
    return _id.getValue() == other._id.getValue() && _title.getValue() == other._title.getValue();
}

Preparelist_1_7_1::Preparelist_1_7_1()
{
    registerColumns(kTableName);
}
Preparelist_1_7_1::Preparelist_1_7_1(const std::shared_ptr<Database>& database)
    : ListRow_1_7_1(database)
{
    registerColumns(kTableName);
}
Preparelist_1_7_1::~Preparelist_1_7_1() = default;
const std::string& Preparelist_1_7_1::getTableName() const
{
    return kTableName;
}

// ---- track-list rows

template<class T, class ListClass, class TrackClass, int FirstColumn, typename LastT>
void ListTrackListRow_1_7_1<T, ListClass, TrackClass, FirstColumn, LastT>::registerColumns(const std::string& table,
    const std::string& listTable, const std::string& listColumn, const std::string& trackColumn,
    const std::string& originColumn, const std::string& uuidColumn, const std::string& lastColumn, bool lastIndexed)
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerForeignKey(tables::columnOf<ListIdValue>(), table, listColumn, listTable,
            ListInterface_1_7_1::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None, true);
        SchemaData::registerForeignKey(tables::columnOf<TrackIdValue>(), table, trackColumn, tables::kTrackTableName,
            tables::kTrackColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None, true);
        SchemaData::registerColumn(tables::columnOf<TrackIdInOriginDatabaseValue>(), table, originColumn);
        SchemaData::registerColumn(tables::columnOf<DatabaseUuidValue>(), table, uuidColumn);
        SchemaData::registerColumn(tables::columnOf<LastValue>(), table, lastColumn, lastIndexed, {});
        using M = MappingClass<T>;
        const T& row = static_cast<const T&>(*this);
        M::_offsets = { M::offsetOfMember(row, _listId), M::offsetOfMember(row, _trackId),
            M::offsetOfMember(row, _trackIdInOriginDatabase), M::offsetOfMember(row, _databaseUuid),
            M::offsetOfMember(row, _last) };
    });
}

template class ListTrackListRow_1_7_1<PlaylistTrackList_1_7_1, Playlist_1_7_1, Track, 176, int>;
template class ListTrackListRow_1_7_1<HistorylistTrackList_1_7_1, Historylist_1_7_1, void, 154, long long>;
template class ListTrackListRow_1_7_1<PreparelistTrackList_1_7_1, Preparelist_1_7_1, Track, 181, int>;

PlaylistTrackList_1_7_1::PlaylistTrackList_1_7_1()
{
    registerColumns(kTableName, Playlist_1_7_1::kTableName, kColumnNamePlaylistId, kColumnNameTrackId,
        kColumnNameTrackIdInOriginDatabase, kColumnNameDatabaseUuid, kColumnNameTrackNumber, false);
}
PlaylistTrackList_1_7_1::~PlaylistTrackList_1_7_1() = default;
const std::string& PlaylistTrackList_1_7_1::getTableName() const
{
    return kTableName;
}

HistorylistTrackList_1_7_1::HistorylistTrackList_1_7_1()
{
    registerColumns(kTableName, Historylist_1_7_1::kTableName, kColumnNameHistorylistId, kColumnNameTrackId,
        kColumnNameTrackIdInOriginDatabase, kColumnNameDatabaseUuid, kColumnNameDate, true);
}
HistorylistTrackList_1_7_1::~HistorylistTrackList_1_7_1() = default;
const std::string& HistorylistTrackList_1_7_1::getTableName() const
{
    return kTableName;
}

PreparelistTrackList_1_7_1::PreparelistTrackList_1_7_1()
{
    registerColumns(kTableName, Preparelist_1_7_1::kTableName, kColumnNamePlaylistId, kColumnNameTrackId,
        kColumnNameTrackIdInOriginDatabase, kColumnNameDatabaseUuid, kColumnNameTrackNumber, false);
}

PreparelistTrackList_1_7_1::PreparelistTrackList_1_7_1(const std::shared_ptr<PlaylistTrackList_1_7_1>& entry)
    : PreparelistTrackList_1_7_1()
{
    _listId.setValue(entry->listId().getValue());
    _trackId.setValue(entry->trackId().getValue());
    _trackIdInOriginDatabase.setValue(entry->trackIdInOriginDatabase().getValue());
    _databaseUuid.setValue(entry->databaseUuid().getValue());
    _last.setValue(entry->trackNumber().getValue());
}

PreparelistTrackList_1_7_1::~PreparelistTrackList_1_7_1() = default;
const std::string& PreparelistTrackList_1_7_1::getTableName() const
{
    return kTableName;
}

} // namespace librarian
