#include "Librarian/Information.h"

#include "../FirstResultText.h"
#include "Librarian/AlbumArt.h"
#include "Librarian/Database.h"
#include "Librarian/NewDatabaseSchema.h"
#include "TableStatements.h"

#include <boost/uuid/entropy_error.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cerrno>
#include <mutex>
#include <sys/random.h>

namespace librarian {

const std::string Information::kTableName = "Information";
const std::string Information::kColumnNameId = "id";
const std::string Information::kColumnNameUUID = "uuid";
const std::string Information::kColumnNameSchemaVersionMajor = "schemaVersionMajor";
const std::string Information::kColumnNameSchemaVersionMinor = "schemaVersionMinor";
const std::string Information::kColumnNameSchemaVersionPatch = "schemaVersionPatch";
const std::string Information::kColumnNameCurrentPlayedIndicator = "currentPlayedIndiciator";
const std::string Information::kColumnNameLastRekordBoxLibraryImportReadCounter
    = "lastRekordBoxLibraryImportReadCounter";

const char* const Information::kCreateTableQuery = "CREATE TABLE Information ( \n"
                                                   "\tid INTEGER PRIMARY KEY AUTOINCREMENT, \n"
                                                   "\tuuid TEXT, \n"
                                                   "\tschemaVersionMajor INTEGER, \n"
                                                   "\tschemaVersionMinor INTEGER, \n"
                                                   "\tschemaVersionPatch INTEGER, \n"
                                                   "\tcurrentPlayedIndiciator INTEGER, \n"
                                                   "\tlastRekordBoxLibraryImportReadCounter INTEGER\n"
                                                   ")";

namespace {

std::string uuidOfDatabase(const std::shared_ptr<Database>& database)
{
    if (const auto* source = dynamic_cast<const DatabaseUuidSource*>(database.get()))
        return source->getUuid();
    return {};
}

// A stored version that is newer in any of its parts than the current one is refused; the parts
// are compared one by one.
int versionTest(const Information& row)
{
    if (row.schemaVersionMajor().getValue() > Information::kSchemaVersionMajor
        || row.schemaVersionMinor().getValue() > Information::kSchemaVersionMinor
        || row.schemaVersionPatch().getValue() > Information::kSchemaVersionPatch)
        return Information::kVersionNotAcceptable;
    return Success;
}

} // namespace

std::vector<int> initOffsetsInformation(const Information& row)
{
    using M = MappingClass<Information>;
    return { M::offsetOfMember(row, row._id), M::offsetOfMember(row, row._uuid),
        M::offsetOfMember(row, row._schemaVersionMajor), M::offsetOfMember(row, row._schemaVersionMinor),
        M::offsetOfMember(row, row._schemaVersionPatch), M::offsetOfMember(row, row._currentPlayedIndicator),
        M::offsetOfMember(row, row._lastRekordBoxLibraryImportReadCounter) };
}

Information::Information()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerAutoincrementPrimaryKey(
            tables::columnOf<IdValue>(), kTableName, kColumnNameId, {}, "PRIMARY KEY", true);
        SchemaData::registerColumn(tables::columnOf<UuidValue>(), kTableName, kColumnNameUUID);
        SchemaData::registerColumn(
            tables::columnOf<SchemaVersionMajorValue>(), kTableName, kColumnNameSchemaVersionMajor);
        SchemaData::registerColumn(
            tables::columnOf<SchemaVersionMinorValue>(), kTableName, kColumnNameSchemaVersionMinor);
        SchemaData::registerColumn(
            tables::columnOf<SchemaVersionPatchValue>(), kTableName, kColumnNameSchemaVersionPatch);
        SchemaData::registerColumn(
            tables::columnOf<CurrentPlayedIndicatorValue>(), kTableName, kColumnNameCurrentPlayedIndicator);
        SchemaData::registerColumn(tables::columnOf<LastRekordBoxLibraryImportReadCounterValue>(), kTableName,
            kColumnNameLastRekordBoxLibraryImportReadCounter);
        _offsets = initOffsetsInformation(*this);
    });
}

Information::~Information() = default;

const std::string& Information::getTableName() const
{
    return kTableName;
}

EErrorCode Information::insertRow(DatabaseConnectionInterface& connection)
{
    return defaultSave(connection);
}

EErrorCode Information::save(DatabaseConnectionInterface& connection)
{
    const EErrorCode code = insertRow(connection);
    if (code == ConstraintViolation)
        return update(connection);
    return code;
}

EErrorCode Information::update(DatabaseConnectionInterface& connection)
{
    return tables::updateRow(
        connection, kTableName + kTableName + kColumnNameId, kTableName, kColumnNameId, _id, *this);
}

void Information::setVersion(const DatabaseVersion& version)
{
    _schemaVersionMajor.setValue(version.getVersionMajor());
    _schemaVersionMinor.setValue(version.getVersionMinor());
    _schemaVersionPatch.setValue(version.getVersionPatch());
}

void Information::resetUuid()
{
    _uuid.setValue(createUuid());
}

void Information::setIdKeepingFlags(long long id)
{
    const bool differs = _id.getValue() != id;
    // Loading a long long clears the null and generated-key flags.
    _id.setFromSqlValue(SqlValue(id));
    if (differs)
        _id.setChanged(true);
}

int Information::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    connection.prepareStatement(kCreateTableQuery)->executeAndReset();
    const std::string databaseUuid = uuidOfDatabase(connection.getDatabase());
    Information row;
    row.setUuid(databaseUuid.empty() ? createUuid() : databaseUuid);
    row.setVersion(DatabaseVersion(kSchemaVersionMajor, kSchemaVersionMinor, kSchemaVersionPatch));
    return row.save(connection);
}

int Information::checkAndCreateData(DatabaseConnectionInterface& connection)
{
    Information row;
    int code = findById(1, connection, row);
    if (code != Success && code != NoMoreRows)
        return code;
    if (code == NoMoreRows) {
        row.resetUuid();
        row.setVersion(DatabaseVersion(kSchemaVersionMajor, kSchemaVersionMinor, kSchemaVersionPatch));
        return row.save(connection);
    }
    if (!row.uuid().isNull()) {
        if (row.schemaVersionMajor().getValue() == kSchemaVersionMajor)
            return Success;
        return versionTest(row);
    }
    row.resetUuid();
    if (row.schemaVersionMajor().getValue() != kSchemaVersionMajor) {
        code = versionTest(row);
        if (code != Success)
            return code;
    }
    return row.save(connection);
}

int Information::checkVersionAndUpdate(int a, int b)
{
    return b > a ? kVersionNotAcceptable : Success;
}

int Information::findById(int id, DatabaseConnectionInterface& connection, Information& row)
{
    row.setIdKeepingFlags(id);
    return tables::reloadBy(connection, row._id, row);
}

int Information::getDatabaseVersion(int id, DatabaseConnectionInterface& connection, DatabaseVersion& version)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, kTableName, tables::kInformationVersion,
        [] {
            return "SELECT " + kColumnNameSchemaVersionMajor + ", " + kColumnNameSchemaVersionMinor + ", "
                + kColumnNameSchemaVersionPatch + " FROM " + kTableName + " WHERE " + kColumnNameId + " = ?";
        },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValue(SqlValue(id), 1);
    if (code == Success)
        code = statement->executeForNextResult();
    if (code != Success)
        return code;
    int parts[3] = { -1, -1, -1 };
    for (int column = 0; column < 3 && code == Success; ++column) {
        SqlValue value;
        code = statement->getResult(ValueType::Int, column, value);
        if (code == Success)
            code = getValueFromSqlValue(value, parts[column]);
    }
    version.reset(parts[0], parts[1], parts[2]);
    return code;
}

int Information::getUuid(int id, DatabaseConnectionInterface& connection, std::string& uuid, bool cached)
{
    std::shared_ptr<StatementInterface> statement;
    if (cached)
        statement = connection.getStatementFor(kTableName, tables::kInformationUuid);
    if (!statement) {
        const std::string sql
            = "SELECT " + kColumnNameUUID + " FROM " + kTableName + " WHERE " + kColumnNameId + " = ?";
        const EErrorCode code = connection.prepareStatement(sql, statement);
        if (code != Success)
            return code;
        connection.setStatementFor(kTableName, tables::kInformationUuid, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    const EErrorCode code = statement->bindValue(SqlValue(id), 1);
    if (code != Success)
        return code;
    return readFirstResultText(*statement, uuid);
}

int Information::updateVersion(int id, int major, int minor, int patch, DatabaseConnectionInterface& connection)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, kTableName, tables::kInformationUpdateVersion,
        [] {
            return "UPDATE " + kTableName + " SET " + kColumnNameSchemaVersionMajor + " = ?, "
                + kColumnNameSchemaVersionMinor + " = ?, " + kColumnNameSchemaVersionPatch + " = ?" + " WHERE "
                + kColumnNameId + " = ?";
        },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValues({ SqlValue(major), SqlValue(minor), SqlValue(patch), SqlValue(id) });
    if (code == Success)
        code = statement->executeForNoResult();
    return code;
}

int Information::updateVersion(int id, const DatabaseVersion& version, DatabaseConnectionInterface& connection)
{
    return updateVersion(
        id, version.getVersionMajor(), version.getVersionMinor(), version.getVersionPatch(), connection);
}

std::string Information::createUuid()
{
    boost::uuids::uuid uuid;
    size_t filled = 0;
    while (filled < uuid.size()) {
        const ssize_t got = ::getrandom(uuid.data + filled, uuid.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            BOOST_THROW_EXCEPTION(boost::uuids::entropy_error(errno, "getrandom"));
        }
        filled += static_cast<size_t>(got);
    }
    uuid.data[6] = static_cast<uint8_t>((uuid.data[6] & 0x0F) | 0x40);
    uuid.data[8] = static_cast<uint8_t>((uuid.data[8] & 0x3F) | 0x80);
    return boost::uuids::to_string(uuid);
}

void Information::registerWithNewDatabaseSchema()
{
    NewDatabaseSchema::restoreLibraryTables();
}

void NewDatabaseSchema::detail::installLibraryTables(
    std::array<Creator, kNumberOfNewDatabaseSchemaSteps>& creators, InformationAccess& access)
{
    creators[static_cast<int>(NewDatabaseSchemaStep::InformationSchema) - 1] = &Information::checkAndCreateSchema;
    creators[static_cast<int>(NewDatabaseSchemaStep::AlbumArtSchema) - 1] = &AlbumArt::checkAndCreateSchema;
    installTrackTables(creators);
    installListTables(creators);
    access.getUuid = &Information::getUuid;
    access.getDatabaseVersion = &Information::getDatabaseVersion;
    access.updateVersion = [](int id, int major, int minor, int patch, DatabaseConnectionInterface& connection) {
        return Information::updateVersion(id, major, minor, patch, connection);
    };
}

} // namespace librarian
