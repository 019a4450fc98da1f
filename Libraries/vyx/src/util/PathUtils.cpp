#include "vyx/PathUtils.h"

#include "vyx/GDPR.h"

#include "Platform/UnitPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>
#include <unistd.h>

namespace vyxUtils::path {

namespace {

constexpr unsigned char kSubstituteLead1 = 0xEF;
constexpr unsigned char kSubstituteLead2 = 0x80;
constexpr unsigned char kTrailingBlankSubstitute = 0xA8;
constexpr unsigned char kTrailingFullStopSubstitute = 0xA9;

const MacCharacterBiMap& buildTable()
{
    static const MacCharacterBiMap table = makeBiMap({
        { 0x01, 0x81 },
        { 0x02, 0x82 },
        { 0x03, 0x83 },
        { 0x04, 0x84 },
        { 0x05, 0x85 },
        { 0x06, 0x86 },
        { 0x07, 0x87 },
        { 0x08, 0x88 },
        { 0x09, 0x89 },
        { 0x0A, 0x8A },
        { 0x0B, 0x8B },
        { 0x0C, 0x8C },
        { 0x0D, 0x8D },
        { 0x0E, 0x8E },
        { 0x0F, 0x8F },
        { 0x10, 0x90 },
        { 0x11, 0x91 },
        { 0x12, 0x92 },
        { 0x13, 0x93 },
        { 0x14, 0x94 },
        { 0x15, 0x95 },
        { 0x16, 0x96 },
        { 0x17, 0x97 },
        { 0x18, 0x98 },
        { 0x19, 0x99 },
        { 0x1A, 0x9A },
        { 0x1B, 0x9B },
        { 0x1C, 0x9C },
        { 0x1D, 0x9D },
        { 0x1E, 0x9E },
        { 0x1F, 0x9F },
        { '"', 0xA0 },
        { '*', 0xA1 },
        { ':', 0xA2 },
        { '<', 0xA3 },
        { '>', 0xA4 },
        { '?', 0xA5 },
        { '\\', 0xA6 },
        { '|', 0xA7 },
    });
    return table;
}

// Built during static initialisation, so that no caller on another thread races its construction.
[[maybe_unused]] const MacCharacterBiMap& g_macCharacterTable = buildTable();

} // namespace

MacCharacterBiMap makeBiMap(std::initializer_list<std::pair<unsigned char, unsigned char>> pairs)
{
    MacCharacterBiMap map;
    for (const auto& pair : pairs) {
        map.insert(MacCharacterBiMap::value_type(pair.first, pair.second));
    }
    return map;
}

const MacCharacterBiMap& macCharacterTable()
{
    return buildTable();
}

QString getApplicationDirectory()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length < 0) {
        throw std::runtime_error("Could not determine application directory!");
    }
    if (static_cast<size_t>(length) >= sizeof(buffer) - 1) {
        throw std::runtime_error("Application directory path doesn't fit in the buffer!");
    }
    const QString exe = QString::fromUtf8(buffer, static_cast<int>(length));
    return exe.left(exe.lastIndexOf(QLatin1Char('/')));
}

QString applicationFolderPath()
{
    QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    return folder;
}

QString cdAndCreate(QString base, QString name)
{
    QDir dir(base);
    const QString candidate = QDir::cleanPath(dir.path() + QDir::separator() + name);
    if (QFileInfo::exists(candidate) || dir.mkpath(candidate)) {
        dir.cd(candidate);
        return candidate;
    }
    // Logs hold no more of a path than its last element.
    qFatal("Could not create path %s/%s", Q_GDPR::sanitise(base).toUtf8().constData(), name.toUtf8().constData());
    return {};
}

namespace {
QString appFolder(
    const char* partition, const char* dataFolder, const QString& applicationName, const QString& organizationName)
{
    QString folder = cdAndCreate(platform::unitPath(QLatin1String(partition)), QLatin1String(dataFolder));
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    folder = cdAndCreate(folder, organizationName);
    return cdAndCreate(folder, applicationName);
}
} // namespace

QString userAppFolder(const QString& applicationName, const QString& organizationName)
{
    return appFolder(kInternalPartition, kUserAppDataFolder, applicationName, organizationName);
}

QString globalAppFolder(const QString& applicationName, const QString& organizationName)
{
    return appFolder(kInternalPartitionWithSlash, kGlobalAppDataFolder, applicationName, organizationName);
}

bool getPathWithRWPermission(const QString& base, const QString& name, QString& path)
{
    const QDir dir(base + QLatin1Char('/') + name);
    if (!dir.mkpath(QStringLiteral("."))) {
        return false;
    }
    path = dir.absolutePath();
    if (!QFileInfo(path).isReadable()) {
        return false;
    }
    QTemporaryDir probe(path + QDir::separator());
    return probe.isValid();
}

QString getRootFromPath(const QString& path)
{
    if (path.startsWith(QLatin1String("/net:/"))) {
        const int afterHost = path.indexOf(QLatin1Char('/'), 7) + 1;
        return path.left(path.indexOf(QLatin1Char('/'), afterHost));
    }
    if (path.startsWith(QLatin1String("net:"))) {
        const int afterHost = path.indexOf(QLatin1Char('/'), 5) + 1;
        return path.left(path.indexOf(QLatin1Char('/'), afterHost));
    }
    if (path.startsWith(QLatin1String("/media"))) {
        return path.left(path.indexOf(QLatin1Char('/'), 7));
    }
    return QStringLiteral("/");
}

std::vector<std::string> splitPath(const std::string& paths)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= paths.size()) {
        std::string::size_type end = paths.find(';', start);
        if (end == std::string::npos) {
            end = paths.size();
        }
        if (end > start) {
            parts.push_back(paths.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

QString lastPathElement(const QString& path)
{
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString popFrontElement(QString& path)
{
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // Searching from the second character keeps a doubled leading slash from returning an empty
    // element forever to a caller that pops in a loop.
    const int slash = path.indexOf(QLatin1Char('/'), 1);
    if (slash < 0) {
        QString element = path;
        path.clear();
        return element;
    }
    QString element = path.left(slash);
    path.remove(0, slash);
    return element;
}

std::string transformMacSpecificCharactersToUnicodeInName(const std::string& name)
{
    const auto& byCharacter = macCharacterTable().by<MacCharacterCode>();
    std::string result;
    result.reserve(name.size() + 8);
    for (const char c : name) {
        const auto found = byCharacter.find(static_cast<unsigned char>(c));
        if (found == byCharacter.end()) {
            result.push_back(c);
        } else {
            result.push_back(static_cast<char>(kSubstituteLead1));
            result.push_back(static_cast<char>(kSubstituteLead2));
            result.push_back(static_cast<char>(found->get<MacCharacterSubstituteCode>()));
        }
    }
    if (!result.empty() && (result.back() == ' ' || result.back() == '.')) {
        const unsigned char substitute = result.back() == ' ' ? kTrailingBlankSubstitute : kTrailingFullStopSubstitute;
        result.back() = static_cast<char>(kSubstituteLead1);
        result.push_back(static_cast<char>(kSubstituteLead2));
        result.push_back(static_cast<char>(substitute));
    }
    return result;
}

std::string transformMacSpecificCharactersToUnicode(const std::string& path)
{
    if (path.empty()) {
        return path;
    }
    std::vector<std::string> elements;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos) {
            if (start < path.size()) {
                elements.push_back(path.substr(start));
            }
            break;
        }
        elements.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }

    bool seenNonEmpty = false;
    std::string result;
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::string& element = elements[i];
        if (i > 0) {
            result.push_back('/');
        }
        if (element.empty() || element == "." || element == "..") {
            result += element;
            continue;
        }
        const bool isPrefix = !seenNonEmpty && element.back() == ':';
        seenNonEmpty = true;
        result += isPrefix ? element : transformMacSpecificCharactersToUnicodeInName(element);
    }
    if (path.back() == '/') {
        result.push_back('/');
    }
    return result;
}

QString transformMacSpecificCharactersToUnicode(const QString& path)
{
    return QString::fromStdString(transformMacSpecificCharactersToUnicode(path.toStdString()));
}

std::string transformMacSpecificCharactersFromUnicode(const std::string& path)
{
    const auto& bySubstitute = macCharacterTable().by<MacCharacterSubstituteCode>();
    std::string result;
    result.reserve(path.size());
    size_t i = 0;
    const size_t n = path.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(path[i]);
        if (b0 != kSubstituteLead1 || i + 1 >= n || static_cast<unsigned char>(path[i + 1]) != kSubstituteLead2) {
            result.push_back(path[i]);
            ++i;
            continue;
        }
        if (i + 2 >= n) {
            // EF 80 at the very end: nothing follows to decode.
            result.append(path, i, std::string::npos);
            break;
        }
        const auto third = static_cast<unsigned char>(path[i + 2]);
        const auto found = bySubstitute.find(third);
        if (found != bySubstitute.end()) {
            result.push_back(static_cast<char>(found->get<MacCharacterCode>()));
        } else if (third == kTrailingBlankSubstitute) {
            result.push_back(' ');
        } else if (third == kTrailingFullStopSubstitute) {
            result.push_back('.');
        } else {
            result.append(path, i, 3);
        }
        i += 3;
    }
    return result;
}

QString transformMacSpecificCharactersFromUnicode(const QString& path)
{
    return QString::fromStdString(transformMacSpecificCharactersFromUnicode(path.toStdString()));
}

} // namespace vyxUtils::path
