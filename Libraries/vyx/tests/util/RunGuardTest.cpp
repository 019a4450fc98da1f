#include "vyx/RunGuard.h"

#include "QtPrinters.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"

#include <QSystemSemaphore>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the program's start does with the guard: exit code -1 when another instance runs.
int startAsProgram(const QString& key)
{
    RunGuard guard(key);
    if (!guard.tryToRun(RunGuard::RunMode::Application)) {
        return -1;
    }
    return 0;
}

// Another process that holds the guard until told to end (or killed).
class Holder
{
public:
    explicit Holder(const QString& key)
    {
        int up[2];
        int down[2];
        if (pipe(up) != 0 || pipe(down) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        fflush(stdout);
        fflush(stderr);
        m_pid = fork();
        if (m_pid == 0) {
            close(up[0]);
            close(down[1]);
            {
                RunGuard guard(key);
                const char ok = guard.tryToRun(RunGuard::RunMode::Application) ? '1' : '0';
                (void)!write(up[1], &ok, 1);
                char c;
                while (read(down[0], &c, 1) > 0) { }
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        m_toChild = down[1];
        char ok = 0;
        EXPECT_EQ(read(up[0], &ok, 1), 1);
        close(up[0]);
        m_running = ok == '1';
    }

    ~Holder() { stop(); }

    bool running() const { return m_running; }

    // Ends the holder the normal way: its guard's destructor runs.
    void stop()
    {
        if (m_toChild >= 0) {
            close(m_toChild);
            m_toChild = -1;
        }
        reap();
    }

    // Ends it without any clean-up, as a crash would.
    void crash()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
        }
        stop();
    }

private:
    void reap()
    {
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    int m_toChild = -1;
    bool m_running = false;
};

class RunGuardTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Leaves no segment and no system semaphore of this test behind.
        {
            RunGuard clear(key);
        }
        QSystemSemaphore owner(
            RunGuard::generateKeyHash(key, QStringLiteral("_memLockKey")), 1, QSystemSemaphore::Create);
    }

    // Each test its own guard family, so that tests running in parallel do not meet.
    const QString key = QStringLiteral("VYX.Quorin.test.%1.%2")
                            .arg(getpid())
                            .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
};

} // namespace

TEST(RunGuardKeyTest, KeysAreSha1HashesOfKeyAndSalt)
{
    EXPECT_STREQ(RunGuard::kKey, "VYX.Quorin");
    EXPECT_EQ(RunGuard::generateKeyHash(QLatin1String(RunGuard::kKey), QStringLiteral("_memLockKey")),
        QStringLiteral("b839411037a10ad6cba10f36b654fbd7566086f0"));
    EXPECT_EQ(RunGuard::generateKeyHash(QLatin1String(RunGuard::kKey), QStringLiteral("_sharedmemKey")),
        QStringLiteral("89eb9423e171310b77e1724e453190fd6bfad1f7"));
}

TEST_F(RunGuardTest, SecondInstanceIsRefusedUntilTheFirstEnds)
{
    Holder first(key);
    ASSERT_TRUE(first.running());

    const auto second = testsupport::runInChild([this] { _exit(startAsProgram(key)); });
    ASSERT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_NE(second.output.find("A version of Vantor DJ is already running"), std::string::npos) << second.output;

    {
        RunGuard guard(key);
        EXPECT_TRUE(guard.isAnotherRunning());
        testsupport::LogCapture log;
        EXPECT_FALSE(guard.tryToRun(RunGuard::RunMode::Application));
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("A version of Vantor DJ is already running")));
    }

    first.stop();
    RunGuard guard(key);
    EXPECT_FALSE(guard.isAnotherRunning());
    EXPECT_TRUE(guard.tryToRun(RunGuard::RunMode::Application));
    // Its own segment is not another instance.
    EXPECT_FALSE(guard.isAnotherRunning());
}

TEST_F(RunGuardTest, StartSucceedsAfterTheHolderCrashed)
{
    Holder first(key);
    ASSERT_TRUE(first.running());
    first.crash();

    const auto next = testsupport::runInChild([this] { _exit(startAsProgram(key)); });
    ASSERT_TRUE(next.exited);
    EXPECT_EQ(next.exitCode, 0) << next.output;
}

TEST_F(RunGuardTest, ReleaseLetsAnotherInstanceRun)
{
    RunGuard guard(key);
    ASSERT_TRUE(guard.tryToRun(RunGuard::RunMode::Application));
    const auto refused = testsupport::runInChild([this] { _exit(startAsProgram(key)); });
    EXPECT_EQ(refused.exitCode, 255);

    guard.release();
    const auto accepted = testsupport::runInChild([this] { _exit(startAsProgram(key)); });
    EXPECT_EQ(accepted.exitCode, 0) << accepted.output;
}
