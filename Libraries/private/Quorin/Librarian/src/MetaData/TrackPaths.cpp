// Where a track's file is: stored paths against the running system.

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Device.h"
#include "Librarian/Librarian.h"
#include "Librarian/Track.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>

namespace librarian {

namespace {
std::string lexicallyNormal(const std::string& path)
{
    // Normalising would fold the network prefix's two slashes into one.
    if (Librarian::isNetworkPath(path))
        return Librarian::kNetworkProtocol
            + boost::filesystem::path(path.substr(Librarian::kNetworkProtocol.size())).lexically_normal().generic_string();
    return boost::filesystem::path(path).lexically_normal().generic_string();
}

std::string withoutLastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Whether `path` is `root` or lies below it, compared by whole components.
bool isUnder(const boost::filesystem::path& path, const boost::filesystem::path& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (*r == "." || r->empty())
            continue;
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}
} // namespace

std::string Track::getAbsoluteFilePath() const
{
    const std::string stored = _path.isNull() ? std::string() : _path.getValue();
    if (stored.empty())
        return {};
    const std::shared_ptr<Database> database = getDatabase();
    if (boost::filesystem::path(stored).has_root_directory()) {
        if (database)
            if (const std::shared_ptr<Librarian> librarian = database->getLibrarian())
                return librarian->normalizeDrivePath(stored);
        return lexicallyNormal(stored);
    }
    if (database)
        return getAbsoluteFilePath(*database);
    return lexicallyNormal(stored);
}

std::string Track::getAbsoluteFilePath(const Database& database) const
{
    return database.getAbsoluteFilePath(_path.isNull() ? std::string() : _path.getValue());
}

std::string Track::getAbsoluteFileDirectory(const Database& database) const
{
    return withoutLastComponent(getAbsoluteFilePath(database));
}

std::string Track::getAbsoluteFileDirectory(const std::shared_ptr<Database>& database) const
{
    if (database)
        return getAbsoluteFileDirectory(*database);
    std::string folder = boost::filesystem::path(_path.getValue()).lexically_normal().remove_filename().string();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

std::string Track::getAbsoluteFileDirectory() const
{
    return getAbsoluteFileDirectory(getDatabase());
}

void Track::makePathRelativeToDatabasePath(Database& database)
{
    const std::string absolute = getAbsoluteFilePath();
    if (!boost::filesystem::path(absolute).has_root_directory() && !Librarian::isNetworkPath(absolute))
        return;
    const std::string stored = Librarian::makePathRelativeToDatabasePath(absolute, database);
    if (_path.isNull() || _path.getValue() != stored)
        _path.setValue(stored);
}

EErrorCode Track::wasTrackFileCopied(bool& copied) const
{
    const std::shared_ptr<Database> database = getDatabase();
    if (!database) {
        copied = false;
        return NoDatabase;
    }
    const std::shared_ptr<DatabaseConnectionInterface> connection = database->getDatabaseConnectionMetaData();
    if (!connection)
        return NoConnection;
    const std::string origin = _originDatabaseUuid.isNull() ? std::string() : _originDatabaseUuid.getValue();
    copied = origin != connection->getUuid();
    const std::shared_ptr<Librarian> librarian = database->getLibrarian();
    const std::shared_ptr<Database> originDatabase = librarian ? librarian->getDatabaseByMetaDataDatabaseUuid(origin)
                                                               : nullptr;
    if (!originDatabase)
        return NoConnection;
    if (originDatabase->isFilesystemDatabase())
        copied = false;
    return Success;
}

EErrorCode Track::getVerifiedAbsoluteFilePath(std::string& path) const
{
    path.clear();
    const std::string absolute = getAbsoluteFilePath();
    const std::shared_ptr<Database> database = getDatabase();
    const std::shared_ptr<Device> device = database ? database->getDevice() : nullptr;
    if (absolute.empty() || Librarian::isNetworkPath(absolute) || !device)
        return InvalidArgument;
    boost::system::error_code error;
    const boost::filesystem::path real = boost::filesystem::weakly_canonical(absolute, error);
    if (error)
        return InvalidArgument;
    const boost::filesystem::path root = boost::filesystem::weakly_canonical(device->getPath(), error);
    if (error || root.empty() || !isUnder(real, root))
        return InvalidArgument;
    path = real.generic_string();
    return Success;
}

} // namespace librarian
