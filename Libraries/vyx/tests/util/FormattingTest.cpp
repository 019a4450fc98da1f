#include "vyx/Formatting.h"
#include "vyx/QmlUtils.h"
#include "vyx/QtUtils.h"
#include "vyx/SmallUtils.h"
#include "vyx/VersionCompare.h"

#include "QtPrinters.h"
#include "TestSupport/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace vyxUtils;

namespace {

class CLocale
{
public:
    CLocale()
        : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale::c());
    }
    ~CLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

} // namespace

TEST(FormattingTest, Durations)
{
    const std::tuple<int, const char*, const char*> cases[] = {
        { 0, "00:00", "0s" },
        { 59, "00:59", "59s" },
        { 60, "01:00", "1m0s" },
        { 65, "01:05", "1m5s" },
        { 125, "02:05", "2m5s" },
        { 3599, "59:59", "59m59s" },
        { 3600, "1:00:00", "1hr0m0s" },
        { 3725, "1:02:05", "1hr2m5s" },
        { 360000, "100:00:00", "100hr0m0s" },
    };
    for (const auto& [seconds, duration, total] : cases) {
        EXPECT_EQ(formatting::formatDuration(seconds), QLatin1String(duration)) << seconds;
        EXPECT_EQ(formatting::formatDurationAsStdString(seconds), duration) << seconds;
        EXPECT_EQ(formatting::formatTotalDuration(seconds), QLatin1String(total)) << seconds;
    }
}

TEST(FormattingTest, FileBytes)
{
    using formatting::MaxDisplayUnits;
    constexpr qint64 MiB = 1024 * 1024;
    constexpr qint64 GiB = 1024 * MiB;
    const std::tuple<qint64, MaxDisplayUnits, const char*> cases[] = {
        { 0, formatting::TeraBytes, "0.0 MB" },
        { -5, formatting::GigaBytes, "0.0 MB" },
        { 1, formatting::MegaBytes, "0.1 MB" },
        { 100000, formatting::TeraBytes, "0.1 MB" },
        { MiB, formatting::GigaBytes, "1.0 MB" },
        { 900 * MiB, formatting::GigaBytes, "900.0 MB" },
        { 1000 * MiB, formatting::GigaBytes, "1.0 GB" },
        { 1000 * MiB, formatting::TeraBytes, "1.0 GB" },
        { 1000 * MiB, formatting::MegaBytes, "1000.0 MB" },
        { 2048 * GiB, formatting::TeraBytes, "2.0 TB" },
        { 2048 * GiB, formatting::GigaBytes, "2048.0 GB" },
        { 2048 * GiB, formatting::MegaBytes, "2097152.0 MB" },
        { 900 * GiB, formatting::TeraBytes, "900.0 GB" },
        { 1000 * GiB, formatting::TeraBytes, "1.0 TB" },
    };
    {
        CLocale c;
        for (const auto& [bytes, units, text] : cases) {
            EXPECT_EQ(formatting::formatFileBytes(bytes, units), QLatin1String(text)) << bytes << " " << units;
        }
    }
    // The default locale's notation.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatting::formatFileBytes(1536 * MiB, formatting::GigaBytes), QStringLiteral("1,5 GB"));
    EXPECT_EQ(formatting::formatFileBytes(0, formatting::GigaBytes), QStringLiteral("0.0 MB"));
    QLocale::setDefault(previous);
}

TEST(FormattingTest, Dates)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(formatting::formatDate(when, QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2024-03-05 14:07"));

    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const qint64 seconds = when.toSecsSinceEpoch();
    EXPECT_EQ(formatting::formatDate(seconds, format), when.toLocalTime().toString(format));
    // Only the low 32 bits count, as unsigned.
    EXPECT_EQ(formatting::formatDate(seconds + (qint64(1) << 32), format), formatting::formatDate(seconds, format));
    EXPECT_EQ(formatting::formatDate(-1, QStringLiteral("yyyy")),
        QDateTime::fromSecsSinceEpoch(0xFFFFFFFFll, Qt::LocalTime).toString(QStringLiteral("yyyy")));
}

TEST(FormattingTest, FormalizedString)
{
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        { "  My: Track/Name?  ", "fallback", "_", "My_ Track_Name_" },
        { "a.b\\c", "fallback", "", "abc" },
        { "\\/:*?\"<>|.", "fallback", "", "fallback" },
        { "   ", "fallback", "_", "fallback" },
        { "Caf\xC3\xA9 del Mar", "fallback", "_", "Caf\xC3\xA9 del Mar" },
    };
    for (const auto& [text, fallback, replacement, result] : cases) {
        EXPECT_EQ(formatting::formalizedString(
                      QString::fromUtf8(text), QString::fromUtf8(fallback), QString::fromUtf8(replacement)),
            QString::fromUtf8(result))
            << text;
    }
}

TEST(VersionCompareTest, Compare)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        { "2.1.10", "2.1.9", -1 },
        { "2.1.9", "2.1.10", 1 },
        { "1.a", "1.0", 0 },
        { "2.1", "2.1.0", 0 },
        { "2.1", "2.1", 0 },
        { "3", "2.9.9", -1 },
        { "1..2", "1.0.2", 0 },
        { "", "0", 0 },
        { "2.18.0", "2.18.1", 1 },
    };
    for (const auto& [a, b, result] : cases) {
        EXPECT_EQ(compare::compareVersions(QLatin1String(a), QLatin1String(b)), result) << a << " vs " << b;
        EXPECT_EQ(compare::versionGreaterThanOtherVersion(QLatin1String(a), QLatin1String(b)), result < 0)
            << a << " vs " << b;
    }
    EXPECT_EQ(compare::versionVectorFromString(QStringLiteral("1..x.7")), (std::vector<int> { 1, 0, 0, 7 }));
}

TEST(QtUtilsTest, CompareAsIpv6)
{
    using qt::network::compareAsIpv6;
    EXPECT_TRUE(
        compareAsIpv6(QHostAddress(QStringLiteral("192.168.1.1")), QHostAddress(QStringLiteral("::ffff:192.168.1.1"))));
    EXPECT_TRUE(compareAsIpv6(QHostAddress(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("10.0.0.1"))));
    EXPECT_FALSE(compareAsIpv6(QHostAddress(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("10.0.0.2"))));
    EXPECT_FALSE(compareAsIpv6(QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("127.0.0.1"))));
}

// Runs in a second start of this test program with the arguments under test (see below).
TEST(QtUtilsArgumentProbe, PrintArgumentValues)
{
    if (!qEnvironmentVariableIsSet("VYX_ARGUMENT_PROBE")) {
        GTEST_SKIP() << "only runs as the probe of ArgumentValues";
    }
    for (const char* option : { "-skindir", "-flag", "-other", "-last", "-missing", "value" }) {
        const std::optional<QString> value = qt::getArgumentValue(QLatin1String(option));
        printf("%s=%s\n", option, value ? qPrintable(*value) : "<none>");
    }
    const std::optional<QString> self = qt::getArgumentValue(QCoreApplication::arguments().first());
    printf("self=%s\n", self ? qPrintable(*self) : "<none>");
}

TEST(QtUtilsTest, ArgumentValues)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VYX_ARGUMENT_PROBE"), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=QtUtilsArgumentProbe.*"), QStringLiteral("-skindir"), QStringLiteral("/skins"),
            QStringLiteral("-flag"), QStringLiteral("-other"), QStringLiteral("value"), QStringLiteral("-last") });
    ASSERT_TRUE(probe.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(probe.readAllStandardOutput());
    for (const char* line : { "-skindir=/skins\n", "-flag=<none>\n", "-last=<none>\n", "-missing=<none>\n",
             "-other=value\n", "value=<none>\n", "self=<none>\n" }) {
        EXPECT_TRUE(output.contains(QLatin1String(line))) << line << " in\n" << output.toStdString();
    }
}

TEST(QmlUtilsTest, ApplicationImportPath)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/qml");
    const bool made = !QFileInfo::exists(folder) && QDir().mkpath(folder);
    {
        QQmlEngine engine;
        qml::addApplicationImportPath(&engine);
        EXPECT_TRUE(engine.importPathList().contains(QFileInfo(folder).canonicalFilePath()));
    }
    if (made) {
        QDir().rmdir(folder);
    }
}

TEST(QmlUtilsTest, ImportPluginLoadsFromTheApplicationFolder)
{
    const QString system
        = QStringLiteral("/usr/lib/x86_64-linux-gnu/qt5/qml/QtQuick/Layouts/libqquicklayoutsplugin.so");
    if (!QFileInfo::exists(system)) {
        GTEST_SKIP() << "no QtQuick.Layouts plug-in installed";
    }
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/qmlplugin-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::link(system, folder.filePath(QStringLiteral("libqquicklayoutsplugin.so"))));
    const QString relative = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(folder.path());

    const auto result = testsupport::runInChild([&] {
        QQmlEngine engine;
        // The folder given has a ".2" that is dropped; the import name is given whole.
        const bool ok = qml::importPlugin(QStringLiteral("QtQuick.Layouts"), QStringLiteral("qquicklayoutsplugin"),
            &engine, relative + QStringLiteral(".2"), QStringLiteral("QtQuick.Layouts"));
        _exit(ok ? 0 : 3);
    });
    EXPECT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(QmlUtilsTest, ImportPluginFailureEndsTheProgram)
{
    const auto result = testsupport::runInChild([] {
        QQmlEngine engine;
        qml::importPlugin(QStringLiteral("Vantor.Missing.2"), QStringLiteral("missing"), &engine, QString(), QString());
    });
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGABRT);
    // The file is "<application folder>/Vantor.Missing/libmissing.so"; logs show its last element only.
    EXPECT_NE(result.output.find("libmissing.so error: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Failed loading plugin Vantor.Missing.2 at libmissing.so"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find(QCoreApplication::applicationDirPath().toStdString()), std::string::npos)
        << result.output;
}

TEST(SmallUtilsTest, UuidForAnalyticsIsMadeOnceAndKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("VantorTest"));
    QCoreApplication::setApplicationName(QStringLiteral("UuidTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());

    const QUuid first = settings::getUuidForAnalytics();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(settings::getUuidForAnalytics(), first);
    {
        QSettings stored;
        EXPECT_EQ(QUuid::fromString(stored.value(QStringLiteral("Analytics/Uuid")).toString()), first);
        stored.setValue(QStringLiteral("Analytics/Uuid"), QStringLiteral("not-a-uuid"));
    }
    const QUuid replaced = settings::getUuidForAnalytics();
    EXPECT_FALSE(replaced.isNull());
    EXPECT_NE(replaced, first);
    EXPECT_EQ(settings::getUuidForAnalytics(), replaced);

    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}

TEST(SmallUtilsTest, StringsAndFormat)
{
    EXPECT_EQ(string::stringListToVectorOfStdStrings({ QStringLiteral("a"), QStringLiteral("\u00e9") }),
        (std::vector<std::string> { "a", "\xC3\xA9" }));
    EXPECT_EQ(formatString("plain text"), "plain text");
    EXPECT_EQ(formatString("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
    const std::string longText(5000, 'z');
    EXPECT_EQ(formatString("<%s>", longText.c_str()), "<" + longText + ">");
    // A lone surrogate cannot be converted to a multibyte text.
    const wchar_t invalid[] = { static_cast<wchar_t>(0xD800), 0 };
    try {
        formatString("%ls", invalid);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "%ls");
    }
}
