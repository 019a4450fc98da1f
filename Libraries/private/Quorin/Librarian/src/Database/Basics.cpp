#include "Librarian/DatabaseVersion.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/LoggingObject.h"
#include "Librarian/NewDatabaseSchema.h"

#include <array>
#include <mutex>
#include <tuple>

namespace librarian {

exception::exception(int code_, const char* message)
    : std::runtime_error(message)
    , code(code_)
{ }

exception::exception(int code_, const std::string& message)
    : std::runtime_error(message)
    , code(code_)
{ }

LoggingObject::LoggingObject(LoggingCallback callback, std::string name)
    : _loggingCallback(std::move(callback))
    , _loggerName(std::move(name))
{ }

LoggingObject::~LoggingObject() = default;

void LoggingObject::log(Level level, const std::string& text) const
{
    if (!_loggingCallback)
        return;
    try {
        _loggingCallback(level, _loggerName, text);
    } catch (...) { }
}

DatabaseVersion::DatabaseVersion(int major, int minor, int patch)
    : _major(major)
    , _minor(minor)
    , _patch(patch)
{ }

void DatabaseVersion::reset(int major, int minor, int patch)
{
    _major = major;
    _minor = minor;
    _patch = patch;
}

bool DatabaseVersion::isValid() const
{
    return _major >= 0 && _minor >= 0 && _patch >= 0;
}

std::string DatabaseVersion::getVersion() const
{
    return std::to_string(_major) + "." + std::to_string(_minor) + "." + std::to_string(_patch);
}

bool DatabaseVersion::isCompatibleTo(const DatabaseVersion& other) const
{
    return _major == other._major && !(std::tie(_minor, _patch) < std::tie(other._minor, other._patch));
}

bool DatabaseVersion::operator==(const DatabaseVersion& o) const
{
    return std::tie(_major, _minor, _patch) == std::tie(o._major, o._minor, o._patch);
}

bool DatabaseVersion::operator<(const DatabaseVersion& o) const
{
    return std::tie(_major, _minor, _patch) < std::tie(o._major, o._minor, o._patch);
}

const std::string Librarian::kNetworkProtocol = "net://";
const std::string Librarian::kDefaultDateFormatString = "%d/%m/%Y";
const std::string Librarian::kDefaultTimeAndDateFormatString = "%d/%m/%Y %H:%M:%S";

bool Librarian::isNetworkPath(const std::string& path)
{
    return path.compare(0, kNetworkProtocol.size(), kNetworkProtocol) == 0;
}

const char* const kInformationTableName = "Information";

namespace NewDatabaseSchema {
namespace {
// The registry starts with the library's own table classes: filling it here, from the code every
// connection runs, keeps them in a statically linked program that names no table class.
struct Registry
{
    Registry() { detail::installLibraryTables(creators, access); }
    std::mutex mutex;
    std::array<Creator, kNumberOfNewDatabaseSchemaSteps> creators;
    InformationAccess access;
};
Registry& registry()
{
    static Registry value;
    return value;
}
} // namespace

void setCreator(NewDatabaseSchemaStep step, Creator creator)
{
    const int index = static_cast<int>(step) - 1;
    if (index < 0 || index >= kNumberOfNewDatabaseSchemaSteps)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.creators[index] = std::move(creator);
}

Creator creator(NewDatabaseSchemaStep step)
{
    const int index = static_cast<int>(step) - 1;
    if (index < 0 || index >= kNumberOfNewDatabaseSchemaSteps)
        return {};
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.creators[index];
}

void setInformationAccess(InformationAccess value)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.access = std::move(value);
}

InformationAccess informationAccess()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.access;
}

void restoreLibraryTables()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    detail::installLibraryTables(r.creators, r.access);
}

} // namespace NewDatabaseSchema
} // namespace librarian
