#include "Quorin/CrashHandler.h"

#include "Quorin/LoggingCategories.h"

#include "Platform/CrashBreadcrumbs.h"
#include "Platform/UnitPaths.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempUnitDir.h"
#include "vyx/LoggerSentryOutput.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <thread>

namespace crashkit = platform::crashkit;

namespace {

const QString kDatabase = "/media/qx77-internal/AppDataUser/VYX Music Technology/Vantor/CrashReportDB/";
const QString kKey = "0123456789abcdef0123456789abcdef";
const QString kUploadUrl = "https://" + kKey + "@ingest.crash-reports.example/4501234";
const QUuid kAnalyticsId("{6f1c2b9e-2a47-4f0e-9d3b-5a8f3c1e7d20}");

class CrashHandlerTest : public testsupport::TempUnitDirTest
{
protected:
    void SetUp() override
    {
        platform::setSimulationRoot(unit.root());
        platform::setCrashBreadcrumbs(nullptr);
    }
    void TearDown() override
    {
        vyxCrashHandler::stopCrashHandler();
        crashkit::close();
        platform::setCrashBreadcrumbs(nullptr);
        platform::setSimulationRoot(QString());
    }

    static bool start(const QUuid& id = kAnalyticsId, const QString& database = kDatabase)
    {
        return vyxCrashHandler::startCrashHandler(
            id, database, "/bin/crashpad_handler", kUploadUrl, "vantor-embedded@2.1.2.abcdef012", "DV310");
    }

    // What the kit would send with a report taken now.
    static QJsonObject report()
    {
        const QUuid id = crashkit::captureEvent(crashkit::newMessageEvent(crashkit::Level::Info, nullptr, "probe"));
        QFile file(crashkit::databaseFolder() + "/reports/" + id.toString(QUuid::WithoutBraces) + ".json");
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static QStringList trailMessages()
    {
        QStringList messages;
        for (const QJsonValue& crumb : report()["breadcrumbs"].toArray()) {
            messages << crumb.toObject()["message"].toString();
        }
        return messages;
    }

    static void log(LoggerSentryOutput& output, QtMsgType type, const char* category, const QString& text)
    {
        const QMessageLogContext context(nullptr, 0, nullptr, category);
        output.MessageHandler(type, context, text);
    }
};

} // namespace

TEST_F(CrashHandlerTest, StartSetsReleaseUserAndProductAndHidesTheKey)
{
    QLoggingCategory& category = const_cast<QLoggingCategory&>(log_quorin_crash_report());
    category.setEnabled(QtDebugMsg, true);
    testsupport::LogCapture capture;
    ASSERT_TRUE(start());
    category.setEnabled(QtDebugMsg, false);

    EXPECT_TRUE(vyxCrashHandler::g_crashHandlerStarted.load());
    EXPECT_TRUE(capture.contains("analyticsId   : 6f1c2b9e-2a47-4f0e-9d3b-5a8f3c1e7d20"));
    EXPECT_TRUE(capture.contains("uploadUrl     : https://ingest.crash-reports.example/4501234"));
    EXPECT_TRUE(capture.contains("release       : vantor-embedded@2.1.2.abcdef012"));
    EXPECT_TRUE(capture.contains("product       : DV310"));
    EXPECT_EQ(capture.count(kKey), 0);

    EXPECT_EQ(crashkit::databaseFolder(), QDir::cleanPath(unit.unitPath(kDatabase)));
    const QJsonObject sent = report();
    EXPECT_EQ(sent["release"].toString(), "vantor-embedded@2.1.2.abcdef012");
    EXPECT_EQ(sent["user"].toObject()["id"].toString(), "6f1c2b9e-2a47-4f0e-9d3b-5a8f3c1e7d20");
    EXPECT_EQ(sent["scope"].toObject()["tags"].toObject()["product"].toString(), "DV310");

    // A second start changes nothing.
    EXPECT_FALSE(vyxCrashHandler::startCrashHandler(QUuid(), kDatabase, "x", "y", "other", "other"));
    EXPECT_EQ(report()["release"].toString(), "vantor-embedded@2.1.2.abcdef012");

    vyxCrashHandler::stopCrashHandler();
    EXPECT_FALSE(vyxCrashHandler::g_crashHandlerStarted.load());
    EXPECT_FALSE(crashkit::isRunning());
}

TEST_F(CrashHandlerTest, NullIdWarnsAndFailedStartLeavesReportingOff)
{
    {
        testsupport::LogCapture capture;
        ASSERT_TRUE(start(QUuid()));
        EXPECT_TRUE(capture.contains(QtWarningMsg, "startCrashHandler(): analytics uuid is null"));
    }
    vyxCrashHandler::stopCrashHandler();

    testsupport::LogCapture capture;
    EXPECT_FALSE(start(kAnalyticsId, QString()));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "startCrashHandler(): sentry_init failed"));
    EXPECT_FALSE(vyxCrashHandler::g_crashHandlerStarted.load());
    // Nothing will start reporting in this run: the trail drops what it is given.
    ASSERT_NE(platform::crashBreadcrumbs(), nullptr);
}

TEST_F(CrashHandlerTest, FailedUserValueClosesTheKitAndLeavesReportingOff)
{
    testsupport::LogCapture capture;
    crashkit::simulateAllocationFailure(true);
    const bool started = start();
    crashkit::simulateAllocationFailure(false);

    EXPECT_FALSE(started);
    EXPECT_TRUE(capture.contains(QtWarningMsg, "startCrashHandler(): sentry_value_set_by_key failed"));
    EXPECT_FALSE(vyxCrashHandler::g_crashHandlerStarted.load());
    // A kit left running here would record crashes that stop and every flag check never see.
    EXPECT_FALSE(crashkit::isRunning());
    EXPECT_TRUE(crashkit::databaseFolder().isEmpty());
}

TEST_F(CrashHandlerTest, WarningEventCarriesExactlyItsTags)
{
    vyxCrashHandler::logWarningMessageWithStackTrace("not started", {});
    ASSERT_TRUE(start());
    vyxCrashHandler::logWarningMessageWithStackTrace("Debug sentry warning with stacktrace test",
        { { "count", std::int32_t(3) }, { "ratio", 0.5 }, { "name", std::string("x") } });
    const QDir reports(crashkit::databaseFolder() + "/reports");
    const QStringList files = reports.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(reports.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject event = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(event["level"].toString(), "warning");
    EXPECT_EQ(event["message"].toObject()["formatted"].toString(), "Debug sentry warning with stacktrace test");
    EXPECT_EQ(event["tags"].toObject(), (QJsonObject { { "count", 3 }, { "ratio", 0.5 }, { "name", "x" } }));
    EXPECT_FALSE(event["threads"]
                     .toObject()["values"]
                     .toArray()[0]
                     .toObject()["stacktrace"]
                     .toObject()["frames"]
                     .toArray()
                     .isEmpty());
}

namespace {

void callLogger(crashkit::Level level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vyxCrashHandler::sentry_logger(level, format, args, nullptr);
    va_end(args);
}

} // namespace

TEST_F(CrashHandlerTest, KitLinesGoToTheCrashReportCategory)
{
    testsupport::LogCapture capture;
    callLogger(crashkit::Level::Warning, "%s", "before start");
    ASSERT_TRUE(start());
    capture.clear();
    callLogger(crashkit::Level::Warning, "disk %d", 7);
    callLogger(crashkit::Level::Error, "%s", "upload refused");
    callLogger(crashkit::Level::Fatal, "%s", "gone");
    callLogger(crashkit::Level::Warning, "%s", std::string(300, 'x').c_str());
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].category, "vyx.quorin.crashreport");
    EXPECT_EQ(messages[0].text, "Sentry: disk 7");
    EXPECT_EQ(messages[1].type, QtWarningMsg);
    EXPECT_EQ(messages[1].text, "Sentry: Error: upload refused");
    EXPECT_EQ(messages[2].type, QtCriticalMsg);
    EXPECT_EQ(messages[3].text, "Sentry: " + QString(255, 'x'));
}

TEST_F(CrashHandlerTest, LogMessagesBecomeBreadcrumbsAsFiltered)
{
    LoggerSentryOutput output;
    log(output, QtWarningMsg, "vyx.quorin.gui", "held warning");
    log(output, QtInfoMsg, "vyx.statemap", "held info");
    log(output, QtDebugMsg, "default", "default debug");
    log(output, QtWarningMsg, "vyx.quorin.gui", "QML Image: file is specified with non-relative URL");
    ASSERT_TRUE(start());
    log(output, QtDebugMsg, "vyx.quorin.gui", "gui debug");
    log(output, QtDebugMsg, "default", "default debug later");
    log(output, QtCriticalMsg, "vyx.quorin", "critical");

    EXPECT_EQ(trailMessages(), (QStringList { "held warning", "held info", "gui debug", "critical" }));
    const QJsonArray trail = report()["breadcrumbs"].toArray();
    EXPECT_EQ(trail[3].toObject()["level"].toString(), "error");
    EXPECT_EQ(trail[3].toObject()["category"].toString(), "vyx.quorin");
    EXPECT_EQ(trail[3].toObject()["type"].toString(), "default");
}

TEST_F(CrashHandlerTest, DeclinedReportingDropsHeldBreadcrumbs)
{
    LoggerSentryOutput output;
    log(output, QtWarningMsg, "vyx.quorin", "held while undecided");
    vyxCrashHandler::declineCrashReporting();
    log(output, QtWarningMsg, "vyx.quorin", "after declining");

    // Were reporting started after all, nothing of the declined time would reach it.
    ASSERT_TRUE(start());
    log(output, QtWarningMsg, "vyx.quorin", "started");
    EXPECT_EQ(trailMessages(), QStringList { "started" });

    vyxCrashHandler::stopCrashHandler();
    log(output, QtWarningMsg, "vyx.quorin", "after stop");
    EXPECT_FALSE(crashkit::isRunning());
}

TEST_F(CrashHandlerTest, TrailStaysBoundedUnderSeveralThreads)
{
    LoggerSentryOutput output;
    ASSERT_TRUE(start());
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&output, t] {
            for (int i = 0; i < 400; ++i) {
                log(output, QtWarningMsg, "vyx.quorin", QString("%1/%2").arg(t).arg(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    log(output, QtWarningMsg, "vyx.quorin", "newest");
    const QStringList messages = trailMessages();
    ASSERT_EQ(messages.size(), 256);
    EXPECT_EQ(messages.last(), "newest");
}
