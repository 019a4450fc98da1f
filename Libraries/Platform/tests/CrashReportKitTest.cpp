#include "Platform/CrashReportKit.h"

#include "Platform/UnitPaths.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TempUnitDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace crashkit = platform::crashkit;

namespace {

const char* const kDatabase = "/media/qx77-internal/AppDataUser/VYX Music Technology/Vantor/CrashReportDB/";

class CrashReportKitTest : public testsupport::TempUnitDirTest
{
protected:
    void SetUp() override { platform::setSimulationRoot(unit.root()); }
    void TearDown() override
    {
        crashkit::close();
        platform::setSimulationRoot(QString());
    }

    static int start(std::size_t maxBreadcrumbs = 256)
    {
        auto options = crashkit::optionsNew();
        options->setDsn("https://key@ingest.example/1234567");
        options->setRelease("vantor-embedded@2.1.2.abc");
        options->setHandlerPath("/bin/crashpad_handler");
        options->setDatabasePath(kDatabase);
        options->setMaxBreadcrumbs(maxBreadcrumbs);
        return crashkit::init(std::move(options));
    }

    static void crumb(const QByteArray& message, const char* level = "info")
    {
        crashkit::Value b = crashkit::newBreadcrumb("default", message.constData());
        b.setByKey("category", crashkit::Value::newString("vyx.test"));
        b.setByKey("level", crashkit::Value::newString(level));
        crashkit::addBreadcrumb(b);
    }

    QJsonObject readReport(const QUuid& id) const
    {
        QFile file(unit.unitPath(kDatabase) + "reports/" + id.toString(QUuid::WithoutBraces) + ".json");
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

} // namespace

TEST_F(CrashReportKitTest, KeepsEventsWithScopeAndBreadcrumbsOnTheInternalStorage)
{
    crashkit::setTag("product", "DV310");
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(crashkit::isRunning());
    EXPECT_EQ(crashkit::databaseFolder(), QDir::cleanPath(unit.unitPath(kDatabase)));

    crashkit::Value user = crashkit::Value::newObject();
    ASSERT_EQ(user.setByKey("id", crashkit::Value::newString("1234")), 0);
    crashkit::setUser(user);
    crumb("first");
    crumb("second", "warning");

    crashkit::Value event = crashkit::newMessageEvent(crashkit::Level::Warning, nullptr, "database corrupted");
    crashkit::Value thread = crashkit::Value::newObject();
    thread.setByKey("stacktrace", crashkit::newStacktrace(nullptr, 0));
    crashkit::eventAddThread(event, thread);
    crashkit::Value tags = crashkit::Value::newObject();
    tags.setByKey("count", crashkit::Value::newInt32(3));
    event.setByKey("tags", tags);
    const QUuid id = crashkit::captureEvent(event);
    ASSERT_FALSE(id.isNull());

    const QJsonObject report = readReport(id);
    EXPECT_EQ(report["level"].toString(), "warning");
    EXPECT_EQ(report["message"].toObject()["formatted"].toString(), "database corrupted");
    EXPECT_EQ(report["release"].toString(), "vantor-embedded@2.1.2.abc");
    EXPECT_EQ(report["user"].toObject()["id"].toString(), "1234");
    EXPECT_EQ(report["scope"].toObject()["tags"].toObject()["product"].toString(), "DV310");
    EXPECT_EQ(report["tags"].toObject(), (QJsonObject { { "count", 3 } }));
    const QJsonArray frames
        = report["threads"].toObject()["values"].toArray()[0].toObject()["stacktrace"].toObject()["frames"].toArray();
    EXPECT_FALSE(frames.isEmpty());
    const QJsonArray trail = report["breadcrumbs"].toArray();
    ASSERT_EQ(trail.size(), 2);
    EXPECT_EQ(trail[0].toObject()["message"].toString(), "first");
    EXPECT_EQ(trail[1].toObject()["level"].toString(), "warning");
    EXPECT_EQ(trail[1].toObject()["category"].toString(), "vyx.test");
}

TEST_F(CrashReportKitTest, NothingIsKeptWhileTheKitDoesNotRun)
{
    crumb("before start");
    EXPECT_TRUE(crashkit::captureEvent(crashkit::newMessageEvent(crashkit::Level::Warning, nullptr, "x")).isNull());
    ASSERT_EQ(start(), 0);
    crumb("while running");
    EXPECT_EQ(crashkit::close(), 0);
    EXPECT_NE(crashkit::close(), 0);
    crumb("after close");
    ASSERT_EQ(start(), 0);
    const QJsonObject report
        = readReport(crashkit::captureEvent(crashkit::newMessageEvent(crashkit::Level::Info, nullptr, "y")));
    EXPECT_TRUE(report["breadcrumbs"].toArray().isEmpty());
}

TEST_F(CrashReportKitTest, RefusesAStartWithoutDatabase)
{
    EXPECT_NE(crashkit::init(nullptr), 0);
    EXPECT_NE(crashkit::init(crashkit::optionsNew()), 0);
    EXPECT_FALSE(crashkit::isRunning());
    crashkit::Value text = crashkit::Value::newString("not an object");
    EXPECT_NE(text.setByKey("id", crashkit::Value::newString("1")), 0);
}

TEST_F(CrashReportKitTest, BreadcrumbBoundHoldsUnderSeveralThreads)
{
    ASSERT_EQ(start(256), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                crumb(QByteArray::number(t) + ":" + QByteArray::number(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    crumb("last");
    const QJsonArray trail = readReport(
        crashkit::captureEvent(crashkit::newMessageEvent(crashkit::Level::Info, nullptr, "z")))["breadcrumbs"]
                                 .toArray();
    ASSERT_EQ(trail.size(), 256);
    EXPECT_EQ(trail.last().toObject()["message"].toString(), "last");
}

TEST_F(CrashReportKitTest, ACrashLeavesAReportWithItsBreadcrumbs)
{
    const testsupport::ChildResult child = testsupport::runInChild([] {
        crashkit::setTag("product", "KORVANE 4");
        if (start(3) != 0) {
            std::exit(3);
        }
        for (int i = 1; i <= 5; ++i) {
            crumb("step " + QByteArray::number(i));
        }
        std::abort();
    });
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.signal, SIGABRT);
    const QDir crashes(unit.unitPath(kDatabase) + "crashes");
    const QStringList files = crashes.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(crashes.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QString("signal: %1\n").arg(SIGABRT))) << text.toStdString();
    EXPECT_TRUE(text.contains("release: vantor-embedded@2.1.2.abc")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"product\":\"KORVANE 4\"")) << text.toStdString();
    // The newest three, oldest first.
    EXPECT_TRUE(text.endsWith("breadcrumb: info vyx.test step 3\nbreadcrumb: info vyx.test step 4\n"
                              "breadcrumb: info vyx.test step 5\n"))
        << text.toStdString();
}
