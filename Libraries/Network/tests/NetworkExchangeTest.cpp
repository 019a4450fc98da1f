#include "ExchangeUnits.h"

#include "Network/DirectoryServerMessage.h"
#include "Network/ExchangeHostModel.h"
#include "Network/HostEnumerator.h"
#include "Network/QmlTypes.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vyxNetworkExchange;
using nettest::ExchangeUnit;

namespace {

constexpr int kWaitMs = 15000;

ServiceList services(const QStringList& names)
{
    ServiceList list;
    for (const QString& name : names) {
        list << ServiceInfo { name, true };
    }
    return list;
}

bool connectedToAll(const ExchangeUnit& unit, const std::vector<std::unique_ptr<ExchangeUnit>>& all)
{
    for (const auto& other : all) {
        if (other.get() == &unit) {
            continue;
        }
        const auto host = unit.host(other->uuid());
        if (!host || !host->isConnected()) {
            return false;
        }
    }
    return unit.network->getHosts().size() == static_cast<int>(all.size()) - 1;
}

} // namespace

TEST(NetworkExchange, ThreeUnitsConnectOncePerPairAndOpenOnlyCommonServices)
{
    const uint16_t port = nettest::freeUdpPort();
    std::vector<std::unique_ptr<ExchangeUnit>> units;
    units.push_back(std::make_unique<ExchangeUnit>(0, port, services({ "Syncing", "BeatInfo", "FileTransfer" })));
    units.push_back(std::make_unique<ExchangeUnit>(1, port, services({ "BeatInfo", "Syncing" })));
    units.push_back(std::make_unique<ExchangeUnit>(2, port, services({ "BeatInfo" })));
    for (const auto& u : units) {
        EXPECT_NE(u->network->getPort(), 0);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return connectedToAll(*units[0], units) && connectedToAll(*units[1], units)
                && connectedToAll(*units[2], units);
        },
        kWaitMs));

    for (const auto& u : units) {
        EXPECT_FALSE(u->host(u->uuid())) << "a unit lists itself";
        // One directory connection per pair: each unit has one to each of its two peers.
        EXPECT_EQ(u->directorySockets(), 2);
    }
    auto serviceNames = [&](int on, int peer) {
        auto list = units[on]->host(units[peer]->uuid())->getServiceList();
        list.sort();
        return list;
    };
    const QStringList common01 { "BeatInfo", "Syncing" };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return serviceNames(0, 1) == common01 && serviceNames(1, 0) == common01; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return serviceNames(0, 2) == QStringList { "BeatInfo" } && serviceNames(2, 1) == QStringList { "BeatInfo" };
        },
        kWaitMs));
    EXPECT_FALSE(units[1]->host(units[0]->uuid())->getExchangeService("FileTransfer"));

    // Pings run both ways and are measured.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) {
                    if (a != b && units[a]->host(units[b]->uuid())->getPing() <= 0) {
                        return false;
                    }
                }
            }
            return true;
        },
        kWaitMs));
}

TEST(NetworkExchange, PacketsCrossAServiceBothWays)
{
    const uint16_t port = nettest::freeUdpPort();
    std::vector<std::unique_ptr<ExchangeUnit>> units;
    units.push_back(std::make_unique<ExchangeUnit>(0, port, services({ "BeatInfo" })));
    units.push_back(std::make_unique<ExchangeUnit>(1, port, services({ "BeatInfo" })));
    auto service = [&](int on, int peer) -> QSharedPointer<Service> {
        const auto host = units[on]->host(units[peer]->uuid());
        return host ? host->getExchangeService("BeatInfo") : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return service(0, 1) && service(0, 1)->isReady() && service(1, 0) && service(1, 0)->isReady(); },
        kWaitMs));
    const QByteArray big(ServiceInterface::kMaxPacketSize, 'p');
    EXPECT_TRUE(service(0, 1)->write("hello", true));
    EXPECT_TRUE(service(1, 0)->write(big, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service(1, 0)->packetsAvailable(); }, kWaitMs));
    EXPECT_EQ(service(1, 0)->readPacket(), QByteArray("hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service(0, 1)->packetsAvailable(); }, kWaitMs));
    EXPECT_EQ(service(0, 1)->readPacket(), big);
}

TEST(NetworkExchange, EnumeratorFollowsPeersAndASilentUnitIsDropped)
{
    const uint16_t port = nettest::freeUdpPort();
    std::vector<std::unique_ptr<ExchangeUnit>> units;
    units.push_back(std::make_unique<ExchangeUnit>(0, port, services({ "BeatInfo" })));
    units.push_back(std::make_unique<ExchangeUnit>(1, port, services({ "BeatInfo" })));
    units.push_back(std::make_unique<ExchangeUnit>(2, port, services({ "BeatInfo" })));

    std::unique_ptr<HostEnumeratorInterface> enumerator
        = units[0]->network->createHostEnumerator({ "BeatInfo" }, true, false);
    QSignalSpy added(enumerator.get(), &HostEnumeratorInterface::hostAdded);
    QSignalSpy removed(enumerator.get(), &HostEnumeratorInterface::hostRemoved);
    enumerator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.size() == 2; }, kWaitMs));

    const QUuid gone = units[2]->uuid();
    units[2]->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !removed.isEmpty(); }, kWaitMs));
    EXPECT_EQ(removed.first().first().toUuid(), gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !units[0]->host(gone) && !units[1]->host(gone); }, kWaitMs));
    EXPECT_EQ(added.size(), 2);
    // The enumerator lives on the exchange thread now; it is destroyed there.
    QMetaObject::invokeMethod(
        units[0]->net().exchange().get(), [&] { enumerator.reset(); }, Qt::BlockingQueuedConnection);
}

TEST(NetworkExchange, HostModelsShowTheExchangeAndFilterByService)
{
    const uint16_t port = nettest::freeUdpPort();
    std::vector<std::unique_ptr<ExchangeUnit>> units;
    units.push_back(std::make_unique<ExchangeUnit>(0, port, services({ "Syncing", "BeatInfo" })));
    units.push_back(std::make_unique<ExchangeUnit>(1, port, services({ "BeatInfo", "Syncing" })));
    units.push_back(std::make_unique<ExchangeUnit>(2, port, services({ "BeatInfo" })));
    auto ready = [&] {
        const auto one = units[0]->host(units[1]->uuid());
        const auto two = units[0]->host(units[2]->uuid());
        return one && two && one->getServiceList().size() == 2 && two->getServiceList().size() == 1
            && one->getPing() > 0 && two->getPing() > 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(ready, kWaitMs));

    auto model = vyx::make<HostModel>(units[0]->network);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = model->index(row, 0);
        const QUuid uuid(index.data(vyxNetworkDiscoverer::HostModel::UuidRole).toString());
        const auto host = units[0]->host(uuid);
        ASSERT_TRUE(host);
        EXPECT_TRUE(index.data(HostModel::ConnectedRole).toBool());
        EXPECT_EQ(index.data(HostModel::IsServerRole).toBool(), units[0]->uuid() < uuid);
        EXPECT_EQ(index.data(HostModel::NumberOfDirectorySocketsRole).toInt(), 1);
        EXPECT_TRUE(QRegularExpression("^(::ffff:)?127\\.0\\.0\\.2 => (::ffff:)?127\\.0\\.0\\.[34]$")
                        .match(index.data(HostModel::CurrentConnectionRole).toString())
                        .hasMatch());
        const QString ping = index.data(HostModel::PingRole).toString();
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\d$").match(ping).hasMatch()) << ping.toStdString();
        EXPECT_EQ(index.data(HostModel::HostServicesRole).toString(),
            uuid == units[1]->uuid() ? QString("BeatInfo,Syncing") : QString("BeatInfo"));
    }
    EXPECT_FALSE(model->index(0, 0).data(HostModel::ServiceListRole + 1).isValid());

    ServiceFilteredHostModel filter;
    QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringListModel other;
    filter.setSourceModel(&other);
    EXPECT_EQ(filter.sourceModel(), nullptr) << "only an exchange host model is taken";
    filter.setSourceModel(model.get());
    EXPECT_EQ(filter.rowCount(), 2);
    QSignalSpy changed(&filter, &ServiceFilteredHostModel::requiredServicesChanged);
    filter.setRequiredServices({ "Syncing" });
    ASSERT_EQ(filter.rowCount(), 1);
    EXPECT_EQ(
        filter.index(0, 0).data(vyxNetworkDiscoverer::HostModel::UuidRole).toString(), units[1]->uuid().toString());
    filter.setRequiredServices({ "Syncing" });
    EXPECT_EQ(changed.size(), 2) << "told again for the same list";
    filter.setRequiredServices({});
    ASSERT_EQ(filter.rowCount(), 2);
    EXPECT_LT(filter.index(0, 0).data(vyxNetworkDiscoverer::HostModel::UuidRole).toString(),
        filter.index(1, 0).data(vyxNetworkDiscoverer::HostModel::UuidRole).toString());

    // The filter as skins make it: created by QML, fed and filtered through its properties.
    registerNetworkQmlTypes();
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("hostModel", model.get());
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport Network 1.0\n"
                      "ServiceFilteredHostModel { sourceModel: hostModel; requiredServices: [\"Syncing\"] }\n",
        QUrl());
    std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto* inQml = qobject_cast<ServiceFilteredHostModel*>(created.get());
    ASSERT_TRUE(inQml);
    QAbstractItemModelTester qmlTester(inQml, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(inQml->sourceModel(), model.get());
    ASSERT_EQ(inQml->rowCount(), 1);
    EXPECT_EQ(inQml->index(0, 0).data(vyxNetworkDiscoverer::HostModel::UuidRole).toString(), units[1]->uuid().toString());
    QQmlExpression widen(engine.rootContext(), inQml, "requiredServices = []");
    widen.evaluate();
    EXPECT_FALSE(widen.hasError()) << widen.error().toString().toStdString();
    EXPECT_EQ(inQml->rowCount(), 2);

    // A unit that leaves leaves every model.
    const QUuid gone = units[2]->uuid();
    units[2]->stop();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return model->rowCount() == 1 && filter.rowCount() == 1 && inQml->rowCount() == 1; }, kWaitMs));
    EXPECT_NE(model->index(0, 0).data(vyxNetworkDiscoverer::HostModel::UuidRole).toString(), gone.toString());
}
