#pragma once

#include "Librarian/DatabaseType.h"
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
class Device;
class Librarian;
class StatementInterface;
class TrackCollection;

// A crate as schema 1.8.1 stored it in its table "Crate": id, title and crate path (the titles
// from the top of the crate tree down to this crate). Frozen: it does not follow later list
// models; the older list model's view and triggers use its names. Holds weak links to its
// database, librarian and drives. Caller's thread; a row belongs to one thread at a time.
class Crate_1_8_1 : public MappingClass<Crate_1_8_1>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameTitle;
    static const std::string kColumnNamePath;
    static constexpr char kCratePathSeparator = ';';

    // The row's database no longer exists, or has no connection to add a track with.
    static constexpr EErrorCode kNoDatabase = static_cast<EErrorCode>(32);
    // The row's database has no connection to update with.
    static constexpr EErrorCode kNoConnection = static_cast<EErrorCode>(46);

    using IdValue = ValuePrimaryKey<long long, SchemaData, static_cast<SchemaDataColumnID>(133)>;
    using TitleValue = Value<std::string, SchemaData, static_cast<SchemaDataColumnID>(134)>;
    using PathValue = Value<std::string, SchemaData, static_cast<SchemaDataColumnID>(135)>;
    using Ordering = std::vector<std::pair<ETrackColumn, EOrder>>;

    Crate_1_8_1();
    explicit Crate_1_8_1(std::shared_ptr<Database> database);
    Crate_1_8_1(const Crate_1_8_1&) = default;
    Crate_1_8_1& operator=(const Crate_1_8_1&) = default;
    ~Crate_1_8_1() override;

    const std::string& getTableName() const override;

    void setLibrarian(std::shared_ptr<Librarian> librarian);
    // An empty database leaves the librarian as it was.
    void setDatabase(std::shared_ptr<Database> database);
    // Adds a drive unless a living drive of the same path is listed.
    void addDevice(std::shared_ptr<Device> device);
    void addDevices(const std::vector<std::shared_ptr<Device>>& devices);

    std::vector<std::string> getCratePath() const;
    static std::string convertFromVectorCratePathToStringCratePath(const std::vector<std::string>& cratePath);
    // Sets "path" and "title" (the last title) from the crate path.
    void setCratePath(const std::vector<std::string>& cratePath);
    // -1 when the row's database no longer exists.
    long long getUniqueCrateId() const;

    const IdValue& id() const { return _id; }
    const TitleValue& title() const { return _title; }
    const PathValue& path() const { return _path; }
    std::shared_ptr<Database> getDatabase() const { return _database.lock(); }
    std::shared_ptr<Librarian> getLibrarian() const { return _librarian.lock(); }
    const std::vector<std::weak_ptr<Device>>& getDevices() const { return _devices; }

    static int findById(DatabaseConnectionInterface& connection, long long id, Crate_1_8_1& row);
    static int findAll(DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<Crate_1_8_1>>& rows);
    EErrorCode save(DatabaseConnectionInterface& connection) override;
    // Writes the three columns to the row with this id, through the row's own database.
    int update();
    int addTrackById(long long trackId);

    std::shared_ptr<TrackCollection> getTrackCollection(const Ordering& order,
        std::shared_ptr<StatementInterface>& statement, EDatabaseType type,
        std::shared_ptr<TrackCollection> collection);
    std::shared_ptr<TrackCollection> getTrackCollection(
        const Ordering& order, EDatabaseType type, std::shared_ptr<TrackCollection> collection);
    std::shared_ptr<TrackCollection> getTrackCollection(
        EDatabaseType type, std::shared_ptr<TrackCollection> collection);

private:
    friend std::vector<int> initOffsetsCrate_1_8_1(const Crate_1_8_1& row);

    IdValue _id;
    TitleValue _title;
    PathValue _path;
    std::weak_ptr<Database> _database;
    std::weak_ptr<Librarian> _librarian;
    std::vector<std::weak_ptr<Device>> _devices;
};

std::vector<int> initOffsetsCrate_1_8_1(const Crate_1_8_1& row);

} // namespace librarian
