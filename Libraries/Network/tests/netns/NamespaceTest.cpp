// Two units as separate processes, each in a network namespace of its own with its own host name,
// joined by a veth pair, at the real intervals: they find each other, open one directory
// connection, mirror a property each way, and drop a unit that was killed or whose link went
// down within the time a silent unit is kept. Needs root and `ip netns`; skipped otherwise.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <ctime>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

// A silent unit is dropped this long after its last greeting.
constexpr qint64 kDropMs = 5000;
// A unit greets once a second; a new peer is listed at its first greeting.
constexpr qint64 kListMs = 1500;
// Scheduling on a shared test machine may add this much to any of the above.
constexpr qint64 kSlackMs = 500;
constexpr int kCommandMs = 10000;

qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), args);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok) {
        ADD_FAILURE() << "ip " << args.join(' ').toStdString() << ": " << p.readAll().toStdString();
    }
    return ok;
}

bool namespacesAvailable(std::string& why)
{
    if (::geteuid() != 0) {
        why = "needs root";
        return false;
    }
    QProcess p;
    p.start(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("list") });
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        why = "`ip netns` is not available";
        return false;
    }
    return true;
}

// Two namespaces joined by a veth pair, 10.77.0.1/24 and 10.77.0.2/24; removed again on every
// way out of the test, which takes the veth pair with them.
struct Link
{
    QString ns[2];
    QString dev[2];
    bool ok = false;

    Link()
    {
        const QString tag = QString::number(::getpid());
        for (int i = 0; i < 2; ++i) {
            ns[i] = QStringLiteral("vantor%1%2").arg(tag).arg(i);
            dev[i] = QStringLiteral("vtr%1%2").arg(tag).arg(i);
        }
        ok = run({ "netns", "add", ns[0] }) && run({ "netns", "add", ns[1] })
            && run({ "link", "add", dev[0], "type", "veth", "peer", "name", dev[1] });
        for (int i = 0; ok && i < 2; ++i) {
            ok = run({ "link", "set", dev[i], "netns", ns[i] })
                && run({ "-n", ns[i], "addr", "add", QStringLiteral("10.77.0.%1/24").arg(i + 1), "dev", dev[i] })
                && run({ "-n", ns[i], "link", "set", "lo", "up" }) && run({ "-n", ns[i], "link", "set", dev[i], "up" });
        }
    }
    ~Link()
    {
        for (const QString& name : ns) {
            QProcess::execute(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("del"), name });
        }
    }
    bool setUp(int i, bool up) { return run({ "-n", ns[i], "link", "set", dev[i], up ? "up" : "down" }); }
};

struct Event
{
    QString kind;
    QString uuid;
    qint64 ms = 0;
};

// One unit process: answers to commands come back in order, discovery events are kept apart.
class UnitProcess
{
public:
    UnitProcess(const QString& ns, const QString& hostName, const QString& settings, quint16 port)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("ip"),
            { "netns", "exec", ns, "unshare", "-m", "-i", "-u", "sh", "-c",
                "hostname \"$0\" && exec \"$1\" --port \"$2\" --settings \"$3\"", hostName, NETWORK_UNIT_PATH,
                QString::number(port), settings });
        m_started = QTest::qWaitFor([this] { return !m_uuid.isEmpty(); }, kCommandMs);
    }
    ~UnitProcess() { kill(); }

    bool started() const { return m_started; }
    QString uuid() const { return m_uuid; }
    const std::vector<Event>& events() const { return m_events; }

    QString ask(const QString& command)
    {
        const size_t before = m_replies.size();
        m_process.write(command.toUtf8() + '\n');
        if (!QTest::qWaitFor([&] { return m_replies.size() > before; }, kCommandMs)) {
            return QStringLiteral("no answer");
        }
        return m_replies[before];
    }

    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    void quit()
    {
        m_process.write("quit\n");
        m_process.waitForFinished(20000);
    }

    // When the event of that kind for that uuid came, or -1.
    qint64 eventAt(const QString& kind, const QString& uuid) const
    {
        for (const Event& e : m_events) {
            if (e.kind == kind && e.uuid == uuid) {
                return e.ms;
            }
        }
        return -1;
    }

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            const QStringList words = line.split(' ');
            if (words[0] == QLatin1String("ready") && words.size() == 2) {
                m_uuid = words[1];
            } else if ((words[0] == QLatin1String("added") || words[0] == QLatin1String("removed")) && words.size() == 3) {
                m_events.push_back({ words[0], words[1], words[2].toLongLong() });
            } else {
                m_replies.push_back(line);
            }
        }
    }

    QProcess m_process;
    bool m_started = false;
    QString m_uuid;
    std::vector<QString> m_replies;
    std::vector<Event> m_events;
};

QString remote(const QString& uuid, const char* path)
{
    return QStringLiteral("/RemoteState/") + uuid + QStringLiteral("/RemoteProperties") + path;
}

} // namespace

TEST(UnitsInNamespaces, FindEachOtherMirrorAndDropAVanishedUnit)
{
    std::string why;
    if (!namespacesAvailable(why)) {
        GTEST_SKIP() << why;
    }
    const quint16 port = 51937;
    // Nothing the units send may leave their namespaces.
    QUdpSocket outside;
    ASSERT_TRUE(outside.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));

    Link link;
    ASSERT_TRUE(link.ok);
    QTemporaryDir settings;
    const QString settingsA = settings.filePath("a");
    const QString settingsB = settings.filePath("b");
    QDir().mkpath(settingsA);
    QDir().mkpath(settingsB);

    auto a = std::make_unique<UnitProcess>(link.ns[0], "unit-a", settingsA, port);
    const qint64 startA = monotonicMs();
    auto b = std::make_unique<UnitProcess>(link.ns[1], "unit-b", settingsB, port);
    const qint64 startB = monotonicMs();
    ASSERT_TRUE(a->started() && b->started());
    const QString uuidA = a->uuid();
    const QString uuidB = b->uuid();

    // Each lists the other, by its host name, at its first greeting.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->eventAt("added", uuidB) >= 0 && b->eventAt("added", uuidA) >= 0; }, kCommandMs));
    EXPECT_LE(a->eventAt("added", uuidB) - startB, kListMs + kSlackMs);
    EXPECT_LE(b->eventAt("added", uuidA) - std::max(startA, startB), kListMs + kSlackMs);
    std::cout << "listed after start: A sees B " << a->eventAt("added", uuidB) - startB << " ms, B sees A "
              << b->eventAt("added", uuidA) - std::max(startA, startB) << " ms\n";
    EXPECT_EQ(a->ask("hosts"), "hosts " + uuidB + "=unit-b");
    EXPECT_EQ(b->ask("hosts"), "hosts " + uuidA + "=unit-a");

    // One directory connection between the two, seen from both ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->ask("connected " + uuidB) == "connected 1"; }, kCommandMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->ask("connected " + uuidA) == "connected 1"; }, kCommandMs));
    EXPECT_EQ(a->ask("dirsockets"), "dirsockets 1");
    EXPECT_EQ(b->ask("dirsockets"), "dirsockets 1");

    // A property mirrored each way.
    ASSERT_EQ(a->ask("set /Unit/Value 11"), "ok");
    ASSERT_EQ(b->ask("set /Unit/Value 22"), "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->ask("nodes").contains(uuidB); }, kCommandMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->ask("nodes").contains(uuidA); }, kCommandMs));
    ASSERT_EQ(a->ask("register " + uuidB + " /Unit/Value"), "ok");
    ASSERT_EQ(b->ask("register " + uuidA + " /Unit/Value"), "ok");
    const QString fromB = remote(uuidB, "/Unit/Value");
    const QString fromA = remote(uuidA, "/Unit/Value");
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->ask("get " + fromB).contains("\"value\":22"); }, kCommandMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->ask("get " + fromA).contains("\"value\":11"); }, kCommandMs));
    ASSERT_EQ(b->ask("set /Unit/Value 23"), "ok");
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->ask("get " + fromB).contains("\"value\":23"); }, kCommandMs));
    ASSERT_EQ(a->ask("setremote " + uuidB + " /Unit/Value 33"), "ok");
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->ask("get /Unit/Value") == "value 33"; }, kCommandMs));

    // A killed: B drops A's host and node no later than a silent unit's lifespan after its last
    // greeting, which came before the kill.
    a->kill();
    const qint64 killed = monotonicMs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->eventAt("removed", uuidA) >= 0; }, kDropMs * 3));
    EXPECT_LE(b->eventAt("removed", uuidA) - killed, kDropMs + kSlackMs);
    std::cout << "dropped after the kill: " << b->eventAt("removed", uuidA) - killed << " ms\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b->ask("nodes").contains(uuidA); }, kCommandMs));

    // A restarted keeps its uuid and is found again.
    a = std::make_unique<UnitProcess>(link.ns[0], "unit-a", settingsA, port);
    ASSERT_TRUE(a->started());
    EXPECT_EQ(a->uuid(), uuidA);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->eventAt("added", uuidB) >= 0 && b->ask("hosts") == "hosts " + uuidA + "=unit-a"; },
        kCommandMs));

    // A's link goes down: the same drop, A itself still running.
    ASSERT_TRUE(link.setUp(0, false));
    const qint64 down = monotonicMs();
    const size_t removalsBefore = b->events().size();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (size_t i = removalsBefore; i < b->events().size(); ++i) {
                if (b->events()[i].kind == "removed" && b->events()[i].uuid == uuidA) {
                    return true;
                }
            }
            return false;
        },
        kDropMs * 3));
    EXPECT_LE(b->events().back().ms - down, kDropMs + kSlackMs);
    std::cout << "dropped after the link went down: " << b->events().back().ms - down << " ms\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b->ask("nodes").contains(uuidA); }, kCommandMs));

    a->quit();
    b->quit();
    QCoreApplication::processEvents();
    EXPECT_FALSE(outside.hasPendingDatagrams()) << "a greeting left the namespaces";
}
