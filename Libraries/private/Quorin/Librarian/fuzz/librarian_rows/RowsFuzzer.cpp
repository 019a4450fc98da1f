// Fills a new main database with arbitrary column values (the input picks table, column, value
// kind and bytes), then loads every track, reads the change log and the pack rows the way the
// library and the drive export do.

#include "Librarian/ChangeLog.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/Device.h"
#include "Librarian/Exception.h"
#include "Librarian/NewDatabaseSchema.h"
#include "Librarian/Pack.h"
#include "Librarian/PerformanceData.h"
#include "Librarian/Track.h"

#include "../../tests/support/MinimalLibrary.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace librarian;

class DriveDatabase : public minimal::MinimalDatabase
{
public:
    using MinimalDatabase::MinimalDatabase;
    std::shared_ptr<Device> getDevice() const override { return drive; }
    std::shared_ptr<Device> drive;
};

std::string folder()
{
    static const std::string made = [] {
        char pattern[] = "/tmp/librarian_rows_XXXXXX";
        const char* path = mkdtemp(pattern);
        return std::string(path ? path : "/tmp");
    }();
    return made;
}

const char* const kTables[] = { "Track", "ChangeLog", "Pack" };
const char* const kColumns[][8] = {
    { "id", "path", "title", "key", "dateAdded", "albumArtId", "originDatabaseUuid", "isAnalyzed" },
    { "id", "trackId", "trackId", "trackId", "id", "id", "trackId", "id" },
    { "id", "packId", "changeLogDatabaseUuid", "changeLogId", "packId", "changeLogId", "id", "packId" },
};

SqlValue valueFrom(uint8_t kind, const uint8_t*& data, const uint8_t* end)
{
    const size_t length = std::min<size_t>(static_cast<size_t>(end - data), kind >> 3);
    const std::string bytes(reinterpret_cast<const char*>(data), length);
    data += length;
    unsigned long long mixed = 0;
    for (char c : bytes)
        mixed = mixed * 131 + static_cast<unsigned char>(c);
    const long long number = static_cast<long long>(mixed >> 1);
    switch (kind & 7) {
    case 0:
        return SqlValue(boost::blank());
    case 1:
        return SqlValue(number);
    case 2:
        return SqlValue(-number - 1);
    case 3:
        return SqlValue(Blob(bytes.begin(), bytes.end()));
    case 4:
        return SqlValue(static_cast<double>(number) / 7.0);
    default:
        return SqlValue(bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "/Library/m.db";
    ::mkdir((folder() + "/Library").c_str(), 0700);
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    NewDatabaseSchema::restoreLibraryTables();
    auto owner = std::make_shared<minimal::MinimalLibrarian>();
    auto database = std::make_shared<DriveDatabase>(path, owner);
    database->drive = std::make_shared<minimal::FolderDrive>(folder());
    try {
        auto connection = database->getConnection();
        const uint8_t* end = data + size;
        for (int row = 0; row < 64 && end - data >= 3; ++row) {
            const char* table = kTables[data[0] % 3];
            const char* column = kColumns[data[0] % 3][data[1] % 8];
            const uint8_t kind = data[2];
            data += 3;
            connection->executeQueryWithBindingsNoResult(std::string("INSERT INTO ") + table + " DEFAULT VALUES", {});
            connection->executeQueryWithBindingsNoResult(std::string("UPDATE ") + table + " SET " + column
                    + " = ? WHERE rowid = (SELECT MAX(rowid) FROM " + table + ")",
                { valueFrom(kind, data, end) });
        }

        std::vector<std::shared_ptr<Track>> tracks;
        Track::findBy({}, true, *connection, tracks);
        std::unordered_set<long long> ids;
        for (const auto& track : tracks) {
            Track::finalizeTrack(*track, database);
            ids.insert(track->id().getValue());
            try {
                track->getIdentifier();
            } catch (const std::logic_error&) {
            }
            std::string real;
            track->getVerifiedAbsoluteFilePath(real);
            track->getAbsoluteFileDirectory();
            std::shared_ptr<Track> again;
            Track::findById(track->id().getValue(), *connection, again);
            PerformanceData data;
            PerformanceData::findById(track->id().getValue(), *connection, data);
        }
        long long max = 0;
        ChangeLog::getMaxChangeLogId(*connection, max);
        try {
            ChangeLog::findFilteredUniqueItemIdsGreaterThanId(Id<ChangeLog>(0), *connection, ids);
        } catch (const librarian::exception&) {
        }
        std::vector<std::shared_ptr<Pack>> packs;
        Pack::findByPackId(Uuid(), *connection, packs);
        for (const auto& pack : packs) {
            try {
                pack->getPackId();
                pack->getIdentifier();
            } catch (const librarian::exception&) {
            } catch (const std::logic_error&) {
            }
        }
    } catch (const librarian::exception&) {
    }
    return 0;
}
