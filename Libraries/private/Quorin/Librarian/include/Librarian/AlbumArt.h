#pragma once

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;

// A row of a library database's table "AlbumArt": one stored cover image, found by the hash its
// callers compute over the image bytes. Tracks refer to it by "albumArtId", so tracks sharing a
// cover share the row. Runs on the caller's thread on the connection handed in.
class AlbumArt : public MappingClass<AlbumArt>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameHash;
    static const std::string kColumnNameAlbumArt;

    // The table and its index exactly as every database file holds them, made in this order.
    static const char* const kCreateTableQuery;
    static const char* const kCreateIndexQuery;

    using IdValue = ValuePrimaryKey<long long, SchemaData, static_cast<SchemaDataColumnID>(0)>;
    using HashValue = ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(1)>;
    using AlbumArtValue = ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(2)>;

    AlbumArt();
    ~AlbumArt() override;

    const std::string& getTableName() const override;
    // Inserts the row as a new row; on success the row holds the id the database assigned.
    EErrorCode save(DatabaseConnectionInterface& connection) override;

    void setHash(const std::string& hash) { _hash.setValue(hash); }
    void setAlbumArt(const Blob& image) { _albumArt.setValue(image); }
    const IdValue& id() const { return _id; }
    const HashValue& hash() const { return _hash; }
    const AlbumArtValue& albumArt() const { return _albumArt; }

    // Makes the table and its index. Throws librarian::exception when either cannot be made (for
    // instance because it exists); never returns a failure.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    // Success with `id` set to the smallest id of a row with that hash; NoMoreRows when none has
    // it. `id` is written only on success.
    static int findByHashReturnId(const std::string& hash, DatabaseConnectionInterface& connection, long long& id);
    // Deletes every row that no track refers to.
    static int removeAllUnreferencedAlbumArt(DatabaseConnectionInterface& connection);

private:
    friend std::vector<int> initOffsetsAlbumArt(const AlbumArt& row);

    IdValue _id;
    HashValue _hash;
    AlbumArtValue _albumArt;
};

// The positions of the three column values inside a row: "id", "hash", "albumArt".
std::vector<int> initOffsetsAlbumArt(const AlbumArt& row);

} // namespace librarian
