#include "Network/HostModel.h"
#include "Network/ExchangeHostModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using vyxNetworkDiscoverer::AbstractDiscoverer;
using vyxNetworkDiscoverer::Host;
using Model = vyxNetworkDiscoverer::HostModel;

namespace {

// The discoverer as the model sees it, with a table the test fills.
class TableDiscoverer : public AbstractDiscoverer
{
public:
    QList<QSharedPointer<Host>> hosts;
    QUuid uuid { "{00000000-0000-4000-8000-000000000005}" };
    QList<QSharedPointer<Host>> getHosts() const override { return hosts; }
    void start(uint16_t) override { }
    void stop() override { }
    QUuid getUuid() const override { return uuid; }
    void setListenPort(uint16_t) override { }

    QSharedPointer<Host> add(const QString& name, const QStringList& addresses)
    {
        QList<QHostAddress> list;
        for (const QString& a : addresses) {
            list << QHostAddress(a);
        }
        QSharedPointer<Host> host(new Host(QUuid::createUuid(), list, name, 1, "KB23", "1.0"), &Host::safeDelete);
        hosts << host;
        emit hostAdded(host);
        return host;
    }
    void remove(QSharedPointer<Host> host)
    {
        hosts.removeAll(host);
        emit hostRemovedUuid(host->getUuid());
    }
};

QStringList names(const Model& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out << model.index(row, 0).data(Model::NameRole).toString();
    }
    return out;
}

} // namespace

TEST(HostModel, RowsFollowTheDiscovererInNameOrder)
{
    auto discoverer = vyx::make<TableDiscoverer>();
    auto model = vyx::make<Model>(discoverer.get());
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    EXPECT_EQ(model->QObject::parent(), nullptr) << "the reference count alone owns the model";

    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy columns(model.get(), &QAbstractItemModel::columnsInserted);
    const auto b = discoverer->add("b", { "10.0.0.2" });
    discoverer->add("A", { "10.0.0.3", "192.168.1.5", "10.1.1.1" });
    const auto a = discoverer->add("a", { "10.0.0.2", "192.168.1.5" });
    EXPECT_EQ(names(*model), (QStringList { "A", "a", "b" }));
    EXPECT_EQ(inserted.size(), 3);
    EXPECT_EQ(columns.size(), 2) << "the widest unit grew from one to three addresses";
    EXPECT_EQ(model->columnCount(), 3);

    // A unit reported twice is one row.
    emit discoverer->hostAdded(a);
    EXPECT_EQ(model->rowCount(), 3);

    const QModelIndex row1col2 = model->index(1, 2);
    EXPECT_TRUE(row1col2.data(Model::AddressRole).value<QHostAddress>().isNull());
    EXPECT_EQ(row1col2.data(Model::AddressStringRole).toString(), QString());
    EXPECT_EQ(model->index(1, 1).data(Model::AddressStringRole).toString(), "192.168.1.5");
    EXPECT_EQ(model->index(1, 0).data(Model::AddressesStringRole).toString(), "10.0.0.2,192.168.1.5");
    EXPECT_EQ(model->index(1, 0).data(Model::AddressesRole).value<QList<QHostAddress>>().size(), 2);
    EXPECT_EQ(model->index(1, 0).data(Model::UuidRole).toString(), a->getUuid().toString());
    EXPECT_EQ(model->index(1, 0).data(Model::AppIdRole).toString(), "KB23");
    EXPECT_FALSE(model->index(1, 0).data(Qt::DisplayRole).isValid());
    EXPECT_EQ(model->index(QHostAddress("10.0.0.2")).row(), 1) << "the first row with the address";
    EXPECT_FALSE(model->index(QHostAddress("10.9.9.9")).isValid());

    // A removal of an unknown uuid changes nothing; a known one removes its row and the
    // columns only it needed.
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    emit discoverer->hostRemovedUuid(QUuid::createUuid());
    EXPECT_EQ(removed.size(), 0);
    discoverer->remove(discoverer->hosts.at(1));
    EXPECT_EQ(names(*model), (QStringList { "a", "b" }));
    EXPECT_EQ(model->columnCount(), 2);

    // A unit already gone from the discoverer when its notice arrives is not shown.
    QSharedPointer<Host> late(
        new Host(QUuid::createUuid(), { QHostAddress("10.0.0.7") }, "c", 1, "KB23", "1.0"), &Host::safeDelete);
    emit discoverer->hostAdded(late);
    EXPECT_EQ(model->rowCount(), 2);
    (void)b;
}

TEST(HostModel, RoleTablesAreTheFixedOnes)
{
    const auto names = vyxNetworkExchange::createExtendedHostRoleNames();
    const QList<QPair<int, QByteArray>> expected = { { 257, "addresses" }, { 258, "addressesString" },
        { 259, "address" }, { 260, "addressString" }, { 261, "name" }, { 262, "uuid" }, { 263, "appVersion" },
        { 264, "appId" }, { 265, "connected" }, { 266, "ping" }, { 267, "isServer" }, { 268, "currentConnection" },
        { 269, "numberOfDirectorySockets" }, { 270, "hostServices" } };
    EXPECT_EQ(names.size(), expected.size());
    for (const auto& [role, name] : expected) {
        EXPECT_EQ(names.value(role), name) << role;
    }
    EXPECT_FALSE(names.contains(271));
}
