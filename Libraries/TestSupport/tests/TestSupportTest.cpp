#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempUnitDir.h"

#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <csignal>
#include <cstdlib>

using namespace testsupport;

TEST(LogCaptureTest, RecordsMessagesFromAnyThreadWithTheirCategory)
{
    static const QLoggingCategory category("vyx.testsupport");
    LogCapture capture;
    qCWarning(category) << "first";
    QThread* thread = QThread::create([] { qWarning("second %d", 2); });
    thread->start();
    thread->wait();
    delete thread;

    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].category, "vyx.testsupport");
    EXPECT_EQ(messages[0].type, QtWarningMsg);
    EXPECT_TRUE(capture.contains(QtWarningMsg, "second 2"));
    EXPECT_FALSE(capture.contains(QtCriticalMsg, "second 2"));
}

TEST(ChildProcessTest, ReportsExitCodesSignalsAndOutput)
{
    const ChildResult ok = runInChild([] { std::puts("hello"); });
    EXPECT_TRUE(ok.exited);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_NE(ok.output.find("hello"), std::string::npos);

    const ChildResult code = runInChild([] { std::exit(3); });
    EXPECT_TRUE(code.exited);
    EXPECT_EQ(code.exitCode, 3);

    const ChildResult fatal = runInChild([] { qFatal("Terminating for the test"); });
    EXPECT_FALSE(fatal.exited);
    EXPECT_EQ(fatal.signal, SIGABRT);
    EXPECT_NE(fatal.output.find("Terminating for the test"), std::string::npos);
}

TEST_F(TempUnitDirTest, UnitFoldersMapBelowTheTemporaryRoot)
{
    unit.writeFile("/media/qx77-internal/a/b.txt", "x");
    const QString mapped = unit.unitPath("/media/qx77-internal/a/b.txt");
    EXPECT_TRUE(mapped.startsWith(unit.root()));
    EXPECT_TRUE(QFile::exists(mapped));
}
