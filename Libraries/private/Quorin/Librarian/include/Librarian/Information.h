#pragma once

#include "Librarian/DatabaseVersion.h"
#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <string>

namespace librarian {

class DatabaseConnectionInterface;

// The one row (id 1) of a library database's table "Information": the database's uuid, the schema
// version the file was made with or migrated to, the current-played indicator of the library core
// and the read counter of the last rekordbox library import. Every operation runs on the caller's
// thread on the connection handed in; a row object belongs to one thread at a time.
class Information : public MappingClass<Information>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameUUID;
    static const std::string kColumnNameSchemaVersionMajor;
    static const std::string kColumnNameSchemaVersionMinor;
    static const std::string kColumnNameSchemaVersionPatch;
    // The column is spelled "currentPlayedIndiciator" in every database file.
    static const std::string kColumnNameCurrentPlayedIndicator;
    static const std::string kColumnNameLastRekordBoxLibraryImportReadCounter;

    // The schema version a new database file starts at.
    static constexpr int kSchemaVersionMajor = 2;
    static constexpr int kSchemaVersionMinor = 18;
    static constexpr int kSchemaVersionPatch = 0;

    // The stored schema version is not acceptable.
    static constexpr EErrorCode kVersionNotAcceptable = static_cast<EErrorCode>(11);

    // The table's definition exactly as every database file holds it.
    static const char* const kCreateTableQuery;

    using IdValue = ValuePrimaryKey<long long, SchemaData, static_cast<SchemaDataColumnID>(39)>;
    using UuidValue = ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(40)>;
    using SchemaVersionMajorValue = ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(41)>;
    using SchemaVersionMinorValue = ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(42)>;
    using SchemaVersionPatchValue = ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(43)>;
    using CurrentPlayedIndicatorValue = ValueNullable<long long, SchemaData, static_cast<SchemaDataColumnID>(44)>;
    using LastRekordBoxLibraryImportReadCounterValue
        = ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(45)>;

    Information();
    Information(const Information&) = default;
    Information& operator=(const Information&) = default;
    ~Information() override;

    const std::string& getTableName() const override;
    // Inserts the row; when a row with its id exists (constraint violation) writes it with update.
    EErrorCode save(DatabaseConnectionInterface& connection) override;
    // Writes all seven columns to the row with this row's id; no such row is no failure.
    virtual EErrorCode update(DatabaseConnectionInterface& connection);

    // Assign without touching the database; callers follow with update.
    void setVersion(const DatabaseVersion& version);
    void resetUuid();
    void setUuid(const std::string& uuid) { _uuid.setValue(uuid); }
    void setCurrentPlayedIndicator(long long indicator) { _currentPlayedIndicator.setValue(indicator); }
    void setLastRekordBoxLibraryImportReadCounter(int counter)
    {
        _lastRekordBoxLibraryImportReadCounter.setValue(counter);
    }

    const IdValue& id() const { return _id; }
    const UuidValue& uuid() const { return _uuid; }
    const SchemaVersionMajorValue& schemaVersionMajor() const { return _schemaVersionMajor; }
    const SchemaVersionMinorValue& schemaVersionMinor() const { return _schemaVersionMinor; }
    const SchemaVersionPatchValue& schemaVersionPatch() const { return _schemaVersionPatch; }
    const CurrentPlayedIndicatorValue& currentPlayedIndicator() const { return _currentPlayedIndicator; }
    const LastRekordBoxLibraryImportReadCounterValue& lastRekordBoxLibraryImportReadCounter() const
    {
        return _lastRekordBoxLibraryImportReadCounter;
    }

    // Creates the table and its first row (the database object's uuid, or a new one, and the
    // current schema version). Throws librarian::exception when the table cannot be created, for
    // instance because it exists; a failing first row is returned as its code.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    // Makes sure row 1 exists and carries a uuid.
    static int checkAndCreateData(DatabaseConnectionInterface& connection);
    // kVersionNotAcceptable when `b` is greater than `a`.
    static int checkVersionAndUpdate(int a, int b);
    // NoMoreRows when no row has the id; `row` then keeps the id and its other values.
    static int findById(int id, DatabaseConnectionInterface& connection, Information& row);
    static int getDatabaseVersion(int id, DatabaseConnectionInterface& connection, DatabaseVersion& version);
    // `cached` allows reusing the connection's cached statement.
    static int getUuid(int id, DatabaseConnectionInterface& connection, std::string& uuid, bool cached);
    static int updateVersion(int id, int major, int minor, int patch, DatabaseConnectionInterface& connection);
    static int updateVersion(int id, const DatabaseVersion& version, DatabaseConnectionInterface& connection);
    // A random RFC 4122 version-4 uuid in its 36-character text form. Throws
    // boost::uuids::entropy_error when the kernel's random source fails.
    static std::string createUuid();

    // Puts the information and album-art tables into the steps that make a new database file, and
    // the uuid and version queries into the connection layer, in place of replaced ones. The
    // registry starts with them; tests that replaced the steps call this again.
    static void registerWithNewDatabaseSchema();

private:
    friend std::vector<int> initOffsetsInformation(const Information& row);

    EErrorCode insertRow(DatabaseConnectionInterface& connection);
    void setIdKeepingFlags(long long id);

    IdValue _id;
    UuidValue _uuid;
    SchemaVersionMajorValue _schemaVersionMajor;
    SchemaVersionMinorValue _schemaVersionMinor;
    SchemaVersionPatchValue _schemaVersionPatch;
    CurrentPlayedIndicatorValue _currentPlayedIndicator;
    LastRekordBoxLibraryImportReadCounterValue _lastRekordBoxLibraryImportReadCounter;
};

// The positions of the seven column values inside a row, in column order.
std::vector<int> initOffsetsInformation(const Information& row);

// Where a database keeps its uuid before its file exists. The library core's database object
// implements this; a new file takes that uuid for its Information row.
class DatabaseUuidSource
{
public:
    virtual ~DatabaseUuidSource() = default;
    virtual std::string getUuid() const = 0;
};

} // namespace librarian
