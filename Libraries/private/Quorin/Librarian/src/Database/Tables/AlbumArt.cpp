#include "Librarian/AlbumArt.h"

#include "TableStatements.h"
#include "TrackTableNames.h"

#include <mutex>

namespace librarian {

const std::string AlbumArt::kTableName = "AlbumArt";
const std::string AlbumArt::kColumnNameId = "id";
const std::string AlbumArt::kColumnNameHash = "hash";
const std::string AlbumArt::kColumnNameAlbumArt = "albumArt";

const char* const AlbumArt::kCreateTableQuery = "CREATE TABLE AlbumArt ( \n"
                                                "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
                                                "\thash TEXT, \n"
                                                "\talbumArt BLOB \n"
                                                ")";
const char* const AlbumArt::kCreateIndexQuery = "CREATE INDEX index_AlbumArt_hash ON AlbumArt (hash)";

std::vector<int> initOffsetsAlbumArt(const AlbumArt& row)
{
    using M = MappingClass<AlbumArt>;
    return { M::offsetOfMember(row, row._id), M::offsetOfMember(row, row._hash),
        M::offsetOfMember(row, row._albumArt) };
}

AlbumArt::AlbumArt()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerAutoincrementPrimaryKey(
            tables::columnOf<IdValue>(), kTableName, kColumnNameId, {}, "PRIMARY KEY", true);
        SchemaData::registerColumn(tables::columnOf<HashValue>(), kTableName, kColumnNameHash, true, {});
        SchemaData::registerColumn(tables::columnOf<AlbumArtValue>(), kTableName, kColumnNameAlbumArt);
        _offsets = initOffsetsAlbumArt(*this);
    });
}

AlbumArt::~AlbumArt() = default;

const std::string& AlbumArt::getTableName() const
{
    return kTableName;
}

EErrorCode AlbumArt::save(DatabaseConnectionInterface& connection)
{
    return defaultSave(connection);
}

int AlbumArt::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    for (const char* sql : { kCreateTableQuery, kCreateIndexQuery })
        connection.prepareStatement(sql)->executeAndReset();
    return Success;
}

int AlbumArt::findByHashReturnId(const std::string& hash, DatabaseConnectionInterface& connection, long long& id)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, kTableName, tables::kAlbumArtByHash,
        [] { return "SELECT " + kColumnNameId + " FROM " + kTableName + " WHERE " + kColumnNameHash + " = ?"; },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValue(SqlValue(hash), 1);
    if (code == Success)
        code = statement->executeForNextResult();
    SqlValue value;
    if (code == Success)
        code = statement->getResult(ValueType::LongLong, 0, value);
    if (code != Success)
        return code;
    return getValueFromSqlValue(value, id);
}

int AlbumArt::removeAllUnreferencedAlbumArt(DatabaseConnectionInterface& connection)
{
    using tables::kTrackColumnNameAlbumArtId;
    using tables::kTrackColumnNameId;
    using tables::kTrackTableName;
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, kTableName, tables::kAlbumArtRemoveUnreferenced,
        [] {
            return "DELETE FROM " + kTableName + " WHERE " + kTableName + "." + kColumnNameId + " IN " + "(SELECT "
                + kTableName + "." + kColumnNameId + " FROM " + kTableName + " LEFT JOIN " + kTrackTableName + " ON "
                + kTrackTableName + "." + kTrackColumnNameAlbumArtId + "=" + kTableName + "." + kColumnNameId
                + " WHERE " + kTrackTableName + "." + kTrackColumnNameId + " IS NULL);";
        },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    return statement->executeForNoResult();
}

} // namespace librarian
