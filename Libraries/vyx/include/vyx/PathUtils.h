#pragma once

#include <QString>

#include <boost/bimap.hpp>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Where the program's folders live on the unit, and the small path operations every part of the
// program shares. Any thread; the only shared state is the read-only substitution table.
namespace vyxUtils::path {

// The unit's internal partition. Always reached through platform::unitPath, so that on a desktop
// it lives below the simulation root.
inline constexpr const char* kInternalPartition = "/media/qx77-internal";
inline constexpr const char* kInternalPartitionWithSlash = "/media/qx77-internal/";
inline constexpr const char* kUserAppDataFolder = "AppDataUser";
inline constexpr const char* kGlobalAppDataFolder = "AppData";

// Tags of the two sides of the substitution table: a byte some file systems refuse in names, and
// the last byte of the UTF-8 form of its private-use substitute U+F0xx (always EF 80 xx).
struct MacCharacterCode
{ };
struct MacCharacterSubstituteCode
{ };

using MacCharacterBiMap = boost::bimap<boost::bimaps::tagged<unsigned char, MacCharacterCode>,
    boost::bimaps::tagged<unsigned char, MacCharacterSubstituteCode>>;

// Builds a two-way table from (character, substitute byte) pairs.
MacCharacterBiMap makeBiMap(std::initializer_list<std::pair<unsigned char, unsigned char>> pairs);
// The process-wide table, built before main runs.
const MacCharacterBiMap& macCharacterTable();

// The folder of the running program file. Throws std::runtime_error when it cannot be read.
QString getApplicationDirectory();
// Qt's application folder, in native separators, always ending in a separator.
QString applicationFolderPath();

// Finds or creates `name` below `base` and returns its path; ends the program when neither works.
QString cdAndCreate(QString base, QString name);
// internal partition / AppDataUser / organisation / application, created as needed.
QString userAppFolder(const QString& applicationName, const QString& organizationName);
// internal partition / AppData / organisation / application, created as needed.
QString globalAppFolder(const QString& applicationName, const QString& organizationName);

// Creates base/name and tells whether it can be read and written. `path` receives the folder's
// absolute path whenever the folder exists.
bool getPathWithRWPermission(const QString& base, const QString& name, QString& path);

// The root of the medium that holds `path` ("/media/usb1" for "/media/usb1/Music/a.mp3").
QString getRootFromPath(const QString& path);

// Splits at ";" skipping empty parts.
std::vector<std::string> splitPath(const std::string& paths);

QString lastPathElement(const QString& path);
// Removes and returns the first element: "a/b/c" returns "a" and leaves "/b/c".
QString popFrontElement(QString& path);

std::string transformMacSpecificCharactersToUnicodeInName(const std::string& name);
std::string transformMacSpecificCharactersToUnicode(const std::string& path);
QString transformMacSpecificCharactersToUnicode(const QString& path);
std::string transformMacSpecificCharactersFromUnicode(const std::string& path);
QString transformMacSpecificCharactersFromUnicode(const QString& path);

} // namespace vyxUtils::path
