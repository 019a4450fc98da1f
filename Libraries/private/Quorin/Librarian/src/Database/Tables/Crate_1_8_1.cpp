#include "Librarian/Crate_1_8_1.h"

#include "Librarian/CrateTrackList_1_8_1.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseInterruptor.h"
#include "Librarian/Device.h"
#include "Librarian/LegacyListServices.h"
#include "Librarian/Librarian.h"
#include "TableStatements.h"

#include <mutex>
#include <sstream>

namespace librarian {

const std::string Crate_1_8_1::kTableName = "Crate";
const std::string Crate_1_8_1::kColumnNameId = "id";
const std::string Crate_1_8_1::kColumnNameTitle = "title";
const std::string Crate_1_8_1::kColumnNamePath = "path";

namespace {
constexpr EListType kCrateListType = CrateListType;
}

std::vector<int> initOffsetsCrate_1_8_1(const Crate_1_8_1& row)
{
    using M = MappingClass<Crate_1_8_1>;
    return { M::offsetOfMember(row, row._id), M::offsetOfMember(row, row._title), M::offsetOfMember(row, row._path) };
}

Crate_1_8_1::Crate_1_8_1()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerAutoincrementPrimaryKey(
            tables::columnOf<IdValue>(), kTableName, kColumnNameId, {}, "PRIMARY KEY", true);
        SchemaData::registerColumn(tables::columnOf<TitleValue>(), kTableName, kColumnNameTitle, true, {});
        SchemaData::registerColumn(tables::columnOf<PathValue>(), kTableName, kColumnNamePath, true, {});
        _offsets = initOffsetsCrate_1_8_1(*this);
    });
}

Crate_1_8_1::Crate_1_8_1(std::shared_ptr<Database> database)
    : Crate_1_8_1()
{
    setDatabase(std::move(database));
}

Crate_1_8_1::~Crate_1_8_1() = default;

const std::string& Crate_1_8_1::getTableName() const
{
    return kTableName;
}

void Crate_1_8_1::setLibrarian(std::shared_ptr<Librarian> librarian)
{
    _librarian = librarian;
}

void Crate_1_8_1::setDatabase(std::shared_ptr<Database> database)
{
    _database = database;
    if (database)
        _librarian = database->getLibrarian();
}

void Crate_1_8_1::addDevice(std::shared_ptr<Device> device)
{
    if (!device)
        return;
    const std::string path = device->getPath();
    for (const std::weak_ptr<Device>& entry : _devices) {
        const std::shared_ptr<Device> listed = entry.lock();
        if (listed && listed->getPath() == path)
            return;
    }
    _devices.push_back(device);
}

void Crate_1_8_1::addDevices(const std::vector<std::shared_ptr<Device>>& devices)
{
    for (const auto& device : devices)
        addDevice(device);
}

std::vector<std::string> Crate_1_8_1::getCratePath() const
{
    std::vector<std::string> titles;
    std::istringstream stream(_path.getValue());
    std::string title;
    while (std::getline(stream, title, kCratePathSeparator))
        titles.push_back(title);
    return titles;
}

std::string Crate_1_8_1::convertFromVectorCratePathToStringCratePath(const std::vector<std::string>& cratePath)
{
    std::string text;
    for (const std::string& title : cratePath) {
        text += title;
        text += kCratePathSeparator;
    }
    return text;
}

void Crate_1_8_1::setCratePath(const std::vector<std::string>& cratePath)
{
    _path.setValue(convertFromVectorCratePathToStringCratePath(cratePath));
    _title.setValue(cratePath.empty() ? std::string() : cratePath.back());
}

long long Crate_1_8_1::getUniqueCrateId() const
{
    const std::shared_ptr<Database> database = _database.lock();
    auto* source = dynamic_cast<UniqueListIdSource*>(database.get());
    if (!source)
        return -1;
    return source->convertIdToUniqueListId(_id.getValue(), kCrateListType);
}

int Crate_1_8_1::findById(DatabaseConnectionInterface& connection, long long id, Crate_1_8_1& row)
{
    const bool differs = row._id.getValue() != id;
    row._id.setFromSqlValue(SqlValue(id));
    if (differs)
        row._id.setChanged(true);
    const EErrorCode code = tables::reloadBy(connection, row._id, row);
    if (code != Success)
        return code;
    row.setDatabase(connection.getDatabase());
    return Success;
}

int Crate_1_8_1::findAll(DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<Crate_1_8_1>>& rows)
{
    const std::shared_ptr<Database> database = connection.getDatabase();
    const EErrorCode code = findWhere(connection, {}, {}, rows);
    if (code == Success)
        for (const auto& row : rows)
            row->setDatabase(database);
    return code;
}

EErrorCode Crate_1_8_1::save(DatabaseConnectionInterface& connection)
{
    const EErrorCode code = defaultSave(connection);
    if (code != Success)
        return code;
    _database = connection.getDatabase();
    return Success;
}

int Crate_1_8_1::update()
{
    const std::shared_ptr<Database> database = _database.lock();
    if (!database)
        return kNoDatabase;
    const std::shared_ptr<DatabaseConnectionInterface> connection = database->getDatabaseConnectionMetaData();
    if (!connection)
        return kNoConnection;
    return tables::updateRow(*connection, getTableName() + _id.getTableName() + _id.getColumnName(), getTableName(),
        _id.getColumnName(), _id, *this);
}

int Crate_1_8_1::addTrackById(long long trackId)
{
    const std::shared_ptr<Database> database = _database.lock();
    if (!database)
        return kNoDatabase;
    CrateTrackList_1_8_1 member;
    member.setCrateId(_id.getValue());
    member.setTrackId(trackId);
    const std::shared_ptr<DatabaseConnectionInterface> connection = database->getDatabaseConnectionMetaData();
    if (!connection)
        return kNoDatabase;
    return member.save(*connection);
}

std::shared_ptr<TrackCollection> Crate_1_8_1::getTrackCollection(const Ordering& order,
    std::shared_ptr<StatementInterface>&, EDatabaseType type, std::shared_ptr<TrackCollection> collection)
{
    const std::shared_ptr<Librarian> librarian = _librarian.lock();
    if (!librarian)
        return {};
    if (_path.getValue().empty() && _devices.empty()) {
        auto* source = dynamic_cast<AllTracksSource*>(librarian.get());
        if (!source)
            return {};
        return source->getAllTracks(order, type, std::move(collection), DatabaseInterruptor());
    }
    // A crate of its own tracks has no query in this layout: nothing is collected for it.
    return {};
}

std::shared_ptr<TrackCollection> Crate_1_8_1::getTrackCollection(
    const Ordering& order, EDatabaseType type, std::shared_ptr<TrackCollection> collection)
{
    std::shared_ptr<StatementInterface> statement;
    return getTrackCollection(order, statement, type, std::move(collection));
}

std::shared_ptr<TrackCollection> Crate_1_8_1::getTrackCollection(
    EDatabaseType type, std::shared_ptr<TrackCollection> collection)
{
    std::shared_ptr<StatementInterface> statement;
    return getTrackCollection({}, statement, type, std::move(collection));
}

} // namespace librarian
