#include "Librarian/Database.h"
#include "Librarian/Librarian.h"

#include <boost/filesystem/path.hpp>

namespace librarian {

namespace {
std::string lexicallyNormal(const std::string& path)
{
    std::string normal = boost::filesystem::path(path).lexically_normal().generic_string();
    // "a/b/" comes back as "a/b/."; the folder is meant.
    if (normal.size() > 2 && normal.compare(normal.size() - 2, 2, "/.") == 0)
        normal.erase(normal.size() - 2);
    return normal;
}
} // namespace

std::string Librarian::normalizeFilePath(const std::string& path) const
{
    if (isNetworkPath(path)) {
        // Normalising would fold the prefix's two slashes into one.
        const std::string rest = path.substr(kNetworkProtocol.size());
        return kNetworkProtocol + lexicallyNormal(rest);
    }
    return lexicallyNormal(normalizeDrivePath(path));
}

std::string Librarian::makePathRelativeToDatabasePath(const std::string& path, const Database& database)
{
    const boost::filesystem::path p(path);
    // Network paths name another unit's file; relative to a local folder they would be lost.
    if (database.isFilesystemDatabase() || isNetworkPath(path) || !p.has_root_directory())
        return path;
    const boost::filesystem::path folder(database.getLibraryFolder());
    if (path.empty())
        return folder.generic_string();
    return p.lexically_normal().lexically_relative(folder.lexically_normal()).generic_string();
}

std::string Database::getAbsoluteFilePath(const std::string& path) const
{
    const std::shared_ptr<Librarian> librarian = getLibrarian();
    if (!librarian)
        return {};
    const boost::filesystem::path p(path);
    if (!p.has_root_directory() && !Librarian::isNetworkPath(path))
        return librarian->normalizeFilePath((boost::filesystem::path(getLibraryFolder()) / p).generic_string());
    return librarian->normalizeFilePath(path);
}

} // namespace librarian
