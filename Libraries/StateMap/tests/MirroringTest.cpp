#include "StateMap/ChildListTranslator.h"
#include "StateMap/IntegerTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/RedirectProperty.h"
#include "StateMap/RemoteSetStateAllowList.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include "MirroringTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <gtest/gtest.h>

using namespace mirroringtest;
using namespace statemaptest;
using AdapterMessage::eRegister;
using AdapterMessage::eSetState;
using AdapterMessage::eStateChanged;
using AdapterMessage::eUnregister;

namespace {

const char* kLevel = "/Dazuza/Deck1/Level";
const QString kLevelText = QString::fromLatin1(kLevel);

QString textOf(StateMap& map, const QString& path)
{
    vyx::refptr<Property> property = map.findProperty(path.toStdString());
    vyx::refptr<StringTranslator> text = property ? property->translatorAs<StringTranslator>() : nullptr;
    return text ? text->string() : QString();
}

void writeText(StateMap& map, const QString& path, const QString& value)
{
    map.getProperty(path.toStdString())->translatorAs<StringTranslator>()->setString(value);
}

int valueOf(StateMap& map, const char* path)
{
    return map.getProperty(path)->translatorAs<IntegerTranslator>()->getUnnormalized();
}

void setValue(StateMap& map, const char* path, int value)
{
    map.getProperty(path)->translatorAs<IntegerTranslator>()->setUnnormalized(value);
}

QString integerText(int value)
{
    return QStringLiteral("{\"type\":10,\"value\":%1}").arg(value);
}

AdapterSettings settingsAllowing(const QStringList& paths)
{
    AdapterSettings settings;
    for (const QString& path : paths) {
        settings.setStateAllowList.insert(path);
    }
    return settings;
}

QStringList children(StateMap& map, const char* node)
{
    vyx::refptr<Property> list = map.getProperty(std::string(node) + "/children");
    return list->translatorAs<ChildListTranslator>()->children();
}

} // namespace

class MirroringTest : public ::testing::Test
{
protected:
    void SetUp() override { b->map->registerProperty(kLevel, IntegerTranslator::createInitialState(3, 0, 100), true); }

    // A asks for B's level and waits for the first value.
    void mirrorLevel()
    {
        ASSERT_TRUE(waitLinked(*a, *b));
        writeText(*a->map, a->hostPath(*b) + "/Register", kLevelText);
        ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, mirror()) == integerText(3); }));
    }
    QString mirror() const { return a->hostPath(*b) + "/RemoteProperties" + kLevelText; }

    std::unique_ptr<Unit> a = std::make_unique<Unit>();
    std::unique_ptr<Unit> b = std::make_unique<Unit>(settingsAllowing({ kLevelText }));
};

TEST_F(MirroringTest, RequestMadeBeforeTheConnectionIsSentOnceItExists)
{
    // Written while no peer is known yet: the host appears first, unconnected.
    a->adapter->onHostAdded(QSharedPointer<HostInterface>(new FakeHost(b->uuid)));
    writeText(*a->map, a->hostPath(*b) + "/Register", kLevelText);
    EXPECT_EQ(a->map->getProperty(mirror().toStdString())->stateType(), StateTypes::String);

    Link l = link(*a, *b);
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, mirror()) == integerText(3); }));
    // Sent once, framed as one packet, byte for byte.
    const QList<QByteArray> sent = l.fromA->sent();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), encode(message(eRegister, kLevelText)));
    EXPECT_EQ(sentOfType(*l.fromA, eRegister).size(), 1);
    EXPECT_EQ(b->adapter->host(a->uuid)->observerCount(), 1);
}

TEST_F(MirroringTest, EveryChangeReachesTheMirrorAndIsNotEchoed)
{
    Link l = link(*a, *b);
    mirrorLevel();
    QStringList seen;
    vyx::refptr<RecordingObserver> watcher = vyx::make<RecordingObserver>();
    watcher->onState = [&](Property* property) { seen << property->translatorAs<StringTranslator>()->string(); };
    a->map->getProperty(mirror().toStdString())->addObserver(watcher.get());
    seen.clear();

    for (int value : { 4, 5, 6 }) {
        setValue(*b->map, kLevel, value);
    }
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, mirror()) == integerText(6); }));
    EXPECT_EQ(seen, QStringList({ integerText(4), integerText(5), integerText(6) }));
    EXPECT_EQ(sentOfType(*l.fromB, eStateChanged).size(), 4);
    // A peer's value written into the mirror does not go back as a request to set it.
    EXPECT_TRUE(sentOfType(*l.fromA, eSetState).isEmpty());

    // Writing the same path again asks for nothing more.
    writeText(*a->map, a->hostPath(*b) + "/Register", QString());
    writeText(*a->map, a->hostPath(*b) + "/Register", kLevelText);
    EXPECT_EQ(sentOfType(*l.fromA, eRegister).size(), 1);
}

TEST_F(MirroringTest, ValueSetBackThroughTheMirrorOnlyWhereAllowed)
{
    b->map->registerProperty("/Client/Quit", IntegerTranslator::createInitialState(0, 0, 1), true);
    Link l = link(*a, *b);
    mirrorLevel();
    testsupport::LogCapture log;

    writeText(*a->map, mirror(), integerText(42));
    ASSERT_TRUE(waitUntil([&]() { return valueOf(*b->map, kLevel) == 42; }));
    // The owner's change comes back as the mirror's value.
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, mirror()) == integerText(42); }));

    // A path off the allow-list is refused, and logged once however often it is asked.
    const QString quit = a->hostPath(*b) + "/RemoteProperties/Client/Quit";
    writeText(*a->map, a->hostPath(*b) + "/Register", QStringLiteral("/Client/Quit"));
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, quit) == integerText(0); }));
    writeText(*a->map, quit, integerText(1));
    writeText(*a->map, quit, QStringLiteral("{\"type\":10,\"value\":1,\"x\":0}"));
    ASSERT_TRUE(waitUntil([&]() { return log.count("Refused a peer's request to set /Client/Quit") == 1; }));
    // A later allowed request shows the refused ones were handled (in order) before it.
    writeText(*a->map, mirror(), integerText(43));
    ASSERT_TRUE(waitUntil([&]() { return valueOf(*b->map, kLevel) == 43; }));
    EXPECT_EQ(valueOf(*b->map, "/Client/Quit"), 0);
    EXPECT_EQ(log.count("Refused a peer's request to set /Client/Quit"), 1);
}

TEST_F(MirroringTest, SetStateWithWrongTypeOrTextChangesNothing)
{
    Link l = link(*a, *b);
    mirrorLevel();
    for (const QString& text : { QStringLiteral("{\"type\":8,\"value\":9}"), QStringLiteral("not json"),
             QStringLiteral("[1,2]"), QStringLiteral("{\"value\":9}") }) {
        writeText(*a->map, mirror(), text);
    }
    writeText(*a->map, mirror(), integerText(11));
    ASSERT_TRUE(waitUntil([&]() { return valueOf(*b->map, kLevel) == 11; }));
    EXPECT_EQ(sentOfType(*l.fromA, eSetState).size(), 5);
    // Only the accepted request changed the value: the first report and the one of 11.
    // Reports go out in order, so once the one of 11 is out, any earlier one would be too.
    ASSERT_TRUE(waitUntil([&]() {
        const auto reports = sentOfType(*l.fromB, eStateChanged);
        return !reports.isEmpty() && reports.last().value == integerText(11);
    }));
    QStringList values;
    for (const AdapterMessage::Message& m : sentOfType(*l.fromB, eStateChanged)) {
        values << m.value;
    }
    EXPECT_EQ(values, QStringList({ integerText(3), integerText(11) }));
}

TEST_F(MirroringTest, UnregisterStopsTheReports)
{
    Link l = link(*a, *b);
    mirrorLevel();
    writeText(*a->map, a->hostPath(*b) + "/Unregister", kLevelText);
    ASSERT_TRUE(waitUntil([&]() { return sentOfType(*l.fromA, eUnregister).size() == 1; }));
    ASSERT_TRUE(waitUntil([&]() { return b->adapter->host(a->uuid)->observerCount() == 0; }));
    EXPECT_EQ(a->map->getProperty(mirror().toStdString())->stateType(), -1);
    EXPECT_FALSE(a->adapter->host(b->uuid)->hasRemotePropertyRegistered(kLevelText));

    const int reports = sentOfType(*l.fromB, eStateChanged).size();
    setValue(*b->map, kLevel, 77);
    EXPECT_EQ(sentOfType(*l.fromB, eStateChanged).size(), reports);
}

TEST_F(MirroringTest, RegistrationOfAMissingPathGetsNoAnswer)
{
    Link l = link(*a, *b);
    ASSERT_TRUE(waitLinked(*a, *b));
    writeText(*a->map, a->hostPath(*b) + "/Register", QStringLiteral("/Nowhere"));
    mirrorLevel(); // handled after the first request
    EXPECT_EQ(b->adapter->host(a->uuid)->observerCount(), 1);
    b->map->registerProperty("/Nowhere", IntegerTranslator::createInitialState(1, 0, 2), true);
    setValue(*b->map, kLevel, 8);
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, mirror()) == integerText(8); }));
    for (const AdapterMessage::Message& m : sentOfType(*l.fromB, eStateChanged)) {
        EXPECT_NE(m.path, "/Nowhere");
    }
}

TEST_F(MirroringTest, RedirectIsReportedUnderItsOwnPath)
{
    vyx::refptr<RedirectProperty> redirect = b->map->getRedirectProperty("/Redirect");
    redirect->setupRedirectedProperty(kLevel);
    Link l = link(*a, *b);
    ASSERT_TRUE(waitLinked(*a, *b));
    writeText(*a->map, a->hostPath(*b) + "/Register", QStringLiteral("/Redirect"));
    const QString redirectMirror = a->hostPath(*b) + "/RemoteProperties/Redirect";
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, redirectMirror) == integerText(3); }));
    for (const AdapterMessage::Message& m : sentOfType(*l.fromB, eStateChanged)) {
        EXPECT_EQ(m.path, "/Redirect");
    }
}

TEST_F(MirroringTest, PeerThatLeavesTakesItsNodeAndObservers)
{
    Link l = link(*a, *b);
    mirrorLevel();
    ASSERT_TRUE(children(*a->map, "/RemoteState").contains(b->uuid.toString()));

    unlink(*a, *b);
    ASSERT_TRUE(waitUntil([&]() { return a->adapter->hostCount() == 0 && b->adapter->hostCount() == 0; }));
    EXPECT_FALSE(children(*a->map, "/RemoteState").contains(b->uuid.toString()));
    EXPECT_FALSE(children(*b->map, "/RemoteState").contains(a->uuid.toString()));
    // The requested mirror keeps its last value; nothing is sent to the gone peer any more.
    EXPECT_EQ(textOf(*a->map, mirror()), integerText(3));
    const int reports = l.fromB->sent().size();
    setValue(*b->map, kLevel, 9);
    writeText(*a->map, mirror(), integerText(10));
    EXPECT_EQ(l.fromB->sent().size(), reports);
    EXPECT_EQ(valueOf(*b->map, kLevel), 9);
}

TEST_F(MirroringTest, PeerReportedAgainKeepsItsRegistrations)
{
    Link first = link(*a, *b);
    mirrorLevel();

    // Both units see the other again, through new host and service objects, without a removal.
    Link second = link(*a, *b);
    ASSERT_TRUE(waitUntil([&]() { return !sentOfType(*second.fromA, eRegister).isEmpty(); }));
    EXPECT_EQ(a->adapter->hostCount(), 1);
    ASSERT_TRUE(waitUntil([&]() { return b->adapter->host(a->uuid)->observerCount() == 1; }));
    setValue(*b->map, kLevel, 12);
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, mirror()) == integerText(12); }));
    EXPECT_TRUE(children(*a->map, "/RemoteState").contains(b->uuid.toString()));
}

TEST_F(MirroringTest, UnaskedMirrorsAreBoundedAndGoWithThePeer)
{
    AdapterSettings settings;
    settings.maxUnsolicitedMirrors = 2;
    a = std::make_unique<Unit>(settings);
    Link l = link(*a, *b);
    ASSERT_TRUE(waitLinked(*a, *b));
    testsupport::LogCapture log;

    QByteArray packet;
    for (const char* path : { "/U1", "/U2", "/U3", "/U4" }) {
        packet += encode(message(eStateChanged, path, QStringLiteral("v")));
    }
    // First the values create mirrors with no String value yet; the second round fills them.
    l.fromB->write(packet, false);
    l.fromB->write(packet, false);
    const QString base = a->hostPath(*b) + "/RemoteProperties";
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a->map, base + "/U2") == "v"; }));
    EXPECT_EQ(a->adapter->host(b->uuid)->unsolicitedMirrorCount(), 2);
    EXPECT_FALSE(a->map->propertyExists((base + "/U3").toStdString()));
    EXPECT_EQ(log.count("properties nothing here asked for"), 1);

    unlink(*a, *b);
    ASSERT_TRUE(waitUntil([&]() { return a->adapter->hostCount() == 0; }));
    EXPECT_FALSE(a->map->propertyExists((base + "/U1").toStdString()));
    EXPECT_FALSE(a->map->propertyExists((base + "/U2").toStdString()));
}

TEST_F(MirroringTest, MalformedPacketsAreDroppedWithALogLine)
{
    Link l = link(*a, *b);
    ASSERT_TRUE(waitLinked(*a, *b));
    testsupport::LogCapture log;

    const QByteArray good = encode(message(eRegister, kLevelText));
    const QByteArray unregister = encode(message(eUnregister, kLevelText));
    // A good message, then garbage: the good one is handled, the rest of the packet dropped.
    l.fromA->write(good + QByteArray::fromHex("00000001deadbeef") + unregister, false);
    l.fromA->write(good.left(good.size() - 2), false);
    l.fromA->write(encode(message(eRegister, QStringLiteral("relative"))), false);
    ASSERT_TRUE(waitUntil([&]() { return log.count("Dropped a malformed packet") == 2; }));
    ASSERT_TRUE(waitUntil([&]() { return log.count("path is not absolute") == 1; }));
    EXPECT_EQ(b->adapter->host(a->uuid)->observerCount(), 1);
}

TEST_F(MirroringTest, ThrottledReportsAtMostOncePerInterval)
{
    auto clock = std::make_shared<FakeClock>();
    AdapterSettings settings = settingsAllowing({});
    settings.clock = clock;
    b = std::make_unique<Unit>(settings);
    b->map->registerProperty(kLevel, IntegerTranslator::createInitialState(3, 0, 100), true);
    Link l = link(*a, *b);
    ASSERT_TRUE(waitLinked(*a, *b));
    auto reports = [&]() { return sentOfType(*l.fromB, eStateChanged); };

    // Registration at 0 ms: too early for a report, so the timer takes over.
    l.fromA->write(encode(message(eRegister, kLevelText, QString(), 100)), false);
    ASSERT_TRUE(waitUntil([&]() { return b->adapter->host(a->uuid)->observerCount() == 1; }));
    setValue(*b->map, kLevel, 4);
    setValue(*b->map, kLevel, 5);
    EXPECT_TRUE(reports().isEmpty());

    // Once the interval has passed, the timer reports the value current then, once.
    clock->now = 100;
    ASSERT_TRUE(waitUntil([&]() { return reports().size() == 1; }));
    EXPECT_EQ(reports().last().value, integerText(5));

    // 150 ms later a change goes at once; 30 ms after that one waits for the rest of the interval.
    clock->now = 250;
    setValue(*b->map, kLevel, 6);
    ASSERT_TRUE(waitUntil([&]() { return reports().size() == 2; }));
    EXPECT_EQ(reports().last().value, integerText(6));
    clock->now = 280;
    setValue(*b->map, kLevel, 7);
    setValue(*b->map, kLevel, 8);
    clock->now = 349;
    EXPECT_EQ(reports().size(), 2);
    clock->now = 350;
    ASSERT_TRUE(waitUntil([&]() { return reports().size() == 3; }));
    EXPECT_EQ(reports().last().value, integerText(8));

    // Interval 0 reports every change at once.
    l.fromA->write(encode(message(eRegister, kLevelText, QString(), 0)), false);
    ASSERT_TRUE(waitUntil([&]() { return reports().size() == 4; }));
    setValue(*b->map, kLevel, 9);
    setValue(*b->map, kLevel, 10);
    ASSERT_TRUE(waitUntil([&]() { return reports().size() == 6; }));
}

TEST(MirroringSilence, DecibelSilenceReachesPeersAndComesBack)
{
    const char* gainPath = "/Dazuza/Deck1/Gain";
    const QString gainText = QString::fromLatin1(gainPath);
    Unit a;
    Unit b(settingsAllowing({ gainText }));
    // Decibels to amplitude at position 0: minus infinity decibels.
    vyx::refptr<Property> gain = b.map->registerProperty(
        gainPath, NormalizedFloatTranslator::createInitialState(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, "%.1f dB", 2), true);
    const auto position = [&]() { return gain->state().readFloat(24); };
    Link l = link(a, b);
    ASSERT_TRUE(waitLinked(a, b));
    writeText(*a.map, a.hostPath(b) + "/Register", gainText);
    const QString mirror = a.hostPath(b) + "/RemoteProperties" + gainText;
    QString silence;
    ASSERT_TRUE(waitUntil([&]() {
        silence = textOf(*a.map, mirror);
        return !silence.isEmpty();
    }));
    EXPECT_FALSE(silence.contains(QStringLiteral("null"))) << silence.toStdString();

    gain->translatorAs<NormalizedFloatTranslator>()->setValue(1.0f);
    ASSERT_TRUE(waitUntil([&]() { return textOf(*a.map, mirror) != silence; }));
    // The silence the peer saw, sent back, silences the control again.
    writeText(*a.map, mirror, silence);
    ASSERT_TRUE(waitUntil([&]() { return position() == 0.0f; }));
}

TEST(RemoteSetStateAllowListTest, NothingIsOpenToPeersYet)
{
    EXPECT_TRUE(RemoteSetStateAllowList::paths().isEmpty());
    EXPECT_EQ(StateMapNetworkAdapter::defaultSettings().setStateAllowList, RemoteSetStateAllowList::paths());
}
