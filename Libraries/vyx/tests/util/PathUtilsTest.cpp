#include "vyx/PathUtils.h"

#include "QtPrinters.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TempUnitDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vyxUtils::path;

namespace {

std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

using PathUtilsUnitTest = testsupport::TempUnitDirTest;

} // namespace

TEST(PathUtilsTest, SubstitutionTableHoldsTheThirtyNinePairsBothWays)
{
    const auto& table = macCharacterTable();
    ASSERT_EQ(table.size(), 39u);
    for (unsigned char c = 0x01; c <= 0x1F; ++c) {
        EXPECT_EQ(table.by<MacCharacterCode>().at(c), c + 0x80);
    }
    const std::pair<unsigned char, unsigned char> printable[] = {
        { '"', 0xA0 },
        { '*', 0xA1 },
        { ':', 0xA2 },
        { '<', 0xA3 },
        { '>', 0xA4 },
        { '?', 0xA5 },
        { '\\', 0xA6 },
        { '|', 0xA7 },
    };
    for (const auto& [character, substitute] : printable) {
        EXPECT_EQ(table.by<MacCharacterCode>().at(character), substitute);
        EXPECT_EQ(table.by<MacCharacterSubstituteCode>().at(substitute), character);
    }
    EXPECT_EQ(table.by<MacCharacterCode>().count('/'), 0u);
    EXPECT_EQ(table.by<MacCharacterCode>().count(0x00), 0u);
}

TEST(PathUtilsTest, TransformsToAndFromUnicode)
{
    struct Case
    {
        std::string plain;
        std::string converted;
    };
    const Case cases[] = {
        { "net:/a:b/c.", "net:/a" + bytes({ 0xEF, 0x80, 0xA2 }) + "b/c" + bytes({ 0xEF, 0x80, 0xA9 }) },
        { "/x/name ", "/x/name" + bytes({ 0xEF, 0x80, 0xA8 }) },
        { "/./../a//b/", "/./../a//b/" },
        { "a?b\x01|", "a" + bytes({ 0xEF, 0x80, 0xA5 }) + "b" + bytes({ 0xEF, 0x80, 0x81, 0xEF, 0x80, 0xA7 }) },
        { "\"*<>\\",
            bytes({ 0xEF, 0x80, 0xA0, 0xEF, 0x80, 0xA1, 0xEF, 0x80, 0xA3, 0xEF, 0x80, 0xA4, 0xEF, 0x80, 0xA6 }) },
        { "/x/Caf\xC3\xA9:", "/x/Caf\xC3\xA9" + bytes({ 0xEF, 0x80, 0xA2 }) },
        { "/net:/a:", "/net:/a" + bytes({ 0xEF, 0x80, 0xA2 }) },
        { "C:/a:b", "C:/a" + bytes({ 0xEF, 0x80, 0xA2 }) + "b" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(transformMacSpecificCharactersToUnicode(c.plain), c.converted);
        EXPECT_EQ(transformMacSpecificCharactersFromUnicode(c.converted), c.plain);
        const QString qPlain = QString::fromStdString(c.plain);
        EXPECT_EQ(transformMacSpecificCharactersToUnicode(qPlain).toStdString(), c.converted);
    }
    // A name keeps a trailing prefix colon only as the path's first element.
    EXPECT_EQ(transformMacSpecificCharactersToUnicodeInName("a:"), "a" + bytes({ 0xEF, 0x80, 0xA2 }));
}

TEST(PathUtilsTest, FromUnicodeDecodesSubstitutesAnywhereAndKeepsUnknownOnes)
{
    struct Case
    {
        std::string converted;
        std::string plain;
    };
    const Case cases[] = {
        { "a" + bytes({ 0xEF, 0x80, 0xA8 }) + "b", "a b" },
        { "a" + bytes({ 0xEF, 0x80, 0xA9 }) + "b", "a.b" },
        { "a" + bytes({ 0xEF, 0x80, 0xB0 }) + "b", "a" + bytes({ 0xEF, 0x80, 0xB0 }) + "b" },
        { "a" + bytes({ 0xEF, 0x80 }), "a" + bytes({ 0xEF, 0x80 }) },
        { "a" + bytes({ 0xEF }), "a" + bytes({ 0xEF }) },
        { bytes({ 0xEF, 0xEF, 0x80, 0xA2 }), bytes({ 0xEF }) + ":" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transformMacSpecificCharactersFromUnicode(c.converted), c.plain);
    }
}

TEST(PathUtilsTest, RootFromPath)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/x", "/" },
        { "/media", "/media" },
        { "/media/usb1/Music/a.mp3", "/media/usb1" },
        { "/media/usb1", "/media/usb1" },
        { "/net:/host/dev/x", "/net:/host/dev" },
        { "/net:/host", "" },
        { "net:/host/dev/x/y", "net:/host/dev" },
        { "relative", "/" },
    };
    for (const auto& [path, root] : cases) {
        EXPECT_EQ(getRootFromPath(QString::fromUtf8(path)), QString::fromUtf8(root)) << path;
    }
}

TEST(PathUtilsTest, CutAndJoin)
{
    EXPECT_EQ(splitPath(";a;;b c;"), (std::vector<std::string> { "a", "b c" }));
    EXPECT_TRUE(splitPath("").empty());

    const std::pair<const char*, const char*> last[] = {
        { "/a/b/c", "c" },
        { "/a/b/", "b" },
        { "name", "name" },
        { "/", "" },
        { "", "" },
    };
    for (const auto& [path, element] : last) {
        EXPECT_EQ(lastPathElement(QString::fromUtf8(path)), QString::fromUtf8(element)) << path;
    }

    struct Pop
    {
        const char* path;
        const char* element;
        const char* rest;
    };
    const Pop pops[] = {
        { "a/b/c", "a", "/b/c" },
        { "/a/b/c/", "a", "/b/c" },
        { "/a/", "a", "" },
        { "a", "a", "" },
        { "", "", "" },
    };
    for (const Pop& pop : pops) {
        QString path = QString::fromUtf8(pop.path);
        EXPECT_EQ(popFrontElement(path), QString::fromUtf8(pop.element)) << pop.path;
        EXPECT_EQ(path, QString::fromUtf8(pop.rest)) << pop.path;
    }

    // Popping until empty terminates even for doubled slashes.
    QString path = QStringLiteral("//a//b");
    int rounds = 0;
    while (!path.isEmpty() && rounds < 10) {
        popFrontElement(path);
        ++rounds;
    }
    EXPECT_TRUE(path.isEmpty());
}

TEST(PathUtilsTest, ApplicationFolders)
{
    const QString dir = getApplicationDirectory();
    EXPECT_EQ(
        QFileInfo(dir).canonicalFilePath(), QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
    EXPECT_TRUE(applicationFolderPath().endsWith(QLatin1Char('/')));
}

TEST_F(PathUtilsUnitTest, UserAndGlobalFoldersAreCreatedOnTheInternalPartition)
{
    const QString user = userAppFolder(QStringLiteral("Vantor"), QStringLiteral("VYX Music Technology"));
    EXPECT_EQ(user, unit.unitPath(QStringLiteral("/media/qx77-internal/AppDataUser/VYX Music Technology/Vantor")));
    EXPECT_TRUE(QFileInfo(user).isDir());

    const QString global = globalAppFolder(QStringLiteral("Vantor"), QStringLiteral("VYX Music Technology"));
    EXPECT_EQ(global, unit.unitPath(QStringLiteral("/media/qx77-internal/AppData/VYX Music Technology/Vantor")));
    EXPECT_TRUE(QFileInfo(global).isDir());

    // Existing folders are found again.
    EXPECT_EQ(userAppFolder(QStringLiteral("Vantor"), QStringLiteral("VYX Music Technology")), user);
}

TEST_F(PathUtilsUnitTest, CdAndCreateEndsTheProgramWhenTheFolderCannotBeMade)
{
    const QString base = unit.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(base));
    // A file where the folder should be stops mkpath even for root.
    QFile blocker(base + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const auto result
        = testsupport::runInChild([&] { cdAndCreate(base + QStringLiteral("/blocked"), QStringLiteral("sub")); });
    EXPECT_FALSE(result.exited);
    // Only the last element of the base folder is logged.
    EXPECT_NE(result.output.find("Could not create path blocked/sub"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(base.toStdString()), std::string::npos) << result.output;
}

TEST_F(PathUtilsUnitTest, PathWithRWPermission)
{
    QString path;
    EXPECT_TRUE(getPathWithRWPermission(unit.root(), QStringLiteral("a/b"), path));
    EXPECT_EQ(path, unit.root() + QStringLiteral("/a/b"));
    EXPECT_TRUE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A name below a file cannot be made: false, and the output stays untouched.
    unit.writeFile(QStringLiteral("file"), "x");
    QString untouched = QStringLiteral("unchanged");
    EXPECT_FALSE(getPathWithRWPermission(unit.root(), QStringLiteral("file/sub"), untouched));
    EXPECT_EQ(untouched, QStringLiteral("unchanged"));

    if (geteuid() != 0) {
        const QString locked = unit.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(locked));
        chmod(locked.toUtf8().constData(), 0555);
        QString lockedPath;
        EXPECT_FALSE(getPathWithRWPermission(unit.root(), QStringLiteral("locked"), lockedPath));
        EXPECT_EQ(lockedPath, locked);
        chmod(locked.toUtf8().constData(), 0755);
    }
}
