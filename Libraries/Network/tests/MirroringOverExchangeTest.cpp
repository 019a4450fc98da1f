// The property mirroring, unchanged, over the real exchange between two units on loopback.
#include "ExchangeUnits.h"

#include <StateMap/ChildListTranslator.h>
#include <StateMap/IntegerTranslator.h>
#include <StateMap/StateMap.h>
#include <StateMap/StateMapNetworkAdapter.h>
#include <StateMap/StringTranslator.h>
#include <StateMap/TranslatorFactory.h>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;
using nettest::ExchangeUnit;

namespace {

constexpr int kWaitMs = 15000;
const char* kLevel = "/Dazuza/Deck1/Level";
const char* kLocked = "/Dazuza/Deck1/Locked";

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

// A unit with its property tree and its mirroring on top of its exchange.
struct MirroringUnit
{
    ExchangeUnit exchange;
    vyx::refptr<StateMap> map;
    vyx::refptr<StateMapNetworkAdapter> adapter;

    MirroringUnit(int n, uint16_t port)
        : exchange(n, port, { ServiceInfo { StateMapNetworkAdapter::serviceName(), true } })
        , map(vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true))
    {
        map->captureIdleThreadId();
        map->registerProperty(kLevel, IntegerTranslator::createInitialState(3, 0, 100), true);
        map->registerProperty(kLocked, IntegerTranslator::createInitialState(0, 0, 1), true);
        AdapterSettings settings;
        settings.setStateAllowList.insert(QString::fromLatin1(kLevel));
        adapter = vyx::make<StateMapNetworkAdapter>(map, exchange.network, std::move(settings));
    }
    ~MirroringUnit()
    {
        adapter.reset();
        nettest::flushDeferredDeletes();
    }
    QString mirrorOf(const MirroringUnit& peer, const char* path) const
    {
        return QStringLiteral("/RemoteState/") + peer.exchange.uuid().toString() + "/RemoteProperties" + path;
    }
    QString registerPath(const MirroringUnit& peer) const
    {
        return QStringLiteral("/RemoteState/") + peer.exchange.uuid().toString() + "/Register";
    }
    bool connectedTo(const MirroringUnit& peer) const
    {
        const auto host = adapter->host(peer.exchange.uuid());
        return host && host->isConnected();
    }
};

} // namespace

TEST(MirroringOverExchange, ChangesGoBothWaysAndAPeerThatLeavesTakesItsNode)
{
    const uint16_t port = nettest::freeUdpPort();
    auto a = std::make_unique<MirroringUnit>(0, port);
    auto b = std::make_unique<MirroringUnit>(1, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->connectedTo(*b) && b->connectedTo(*a); }, kWaitMs));

    writeText(*a->map, a->registerPath(*b), QString::fromLatin1(kLevel));
    writeText(*b->map, b->registerPath(*a), QString::fromLatin1(kLevel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(*a->map, a->mirrorOf(*b, kLevel)) == integerText(3); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(*b->map, b->mirrorOf(*a, kLevel)) == integerText(3); }, kWaitMs));

    setValue(*b->map, kLevel, 7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return textOf(*a->map, a->mirrorOf(*b, kLevel)) == integerText(7); }, kWaitMs));
    setValue(*a->map, kLevel, 9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return textOf(*b->map, b->mirrorOf(*a, kLevel)) == integerText(9); }, kWaitMs));

    // Set back through the mirror: allowed for the level, refused for the lock.
    writeText(*a->map, a->mirrorOf(*b, kLevel), integerText(42));
    EXPECT_TRUE(QTest::qWaitFor([&] { return valueOf(*b->map, kLevel) == 42; }, kWaitMs));
    writeText(*a->map, a->registerPath(*b), QString::fromLatin1(kLocked));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(*a->map, a->mirrorOf(*b, kLocked)) == integerText(0); }, kWaitMs));
    writeText(*a->map, a->mirrorOf(*b, kLocked), integerText(1));
    writeText(*a->map, a->mirrorOf(*b, kLevel), integerText(43));
    EXPECT_TRUE(QTest::qWaitFor([&] { return valueOf(*b->map, kLevel) == 43; }, kWaitMs));
    EXPECT_EQ(valueOf(*b->map, kLocked), 0);

    // B goes silent: A drops its host and its node.
    const QString node = b->exchange.uuid().toString();
    b.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->adapter->hostCount() == 0; }, kWaitMs));
    const auto children = a->map->getProperty("/RemoteState/children")->translatorAs<ChildListTranslator>()->children();
    EXPECT_FALSE(children.contains(node));
}
