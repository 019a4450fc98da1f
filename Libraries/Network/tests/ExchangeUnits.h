#pragma once

// Whole units in one process: each a discoverer and an exchange network on its own loopback
// address and its own threads, with short intervals.

#include "LoopbackUnits.h"

#include "Network/DirectoryServer.h"
#include "Network/Discoverer.h"
#include "Network/Network.h"

#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace nettest {

struct UnitIntervals
{
    int broadcastMs = 50;
    int lifespanMs = 600;
    int pingMs = 100;
    qint64 brokenAfterNs = 300'000'000;
    int unattachedTimeoutMs = 10000;
};

struct ExchangeUnit
{
    vyx::refptr<vyxNetworkDiscoverer::Discoverer> discoverer;
    vyx::refptr<vyxNetworkExchange::AbstractNetwork> network;
    int index = 0;

    ExchangeUnit(
        int n, uint16_t discoPort, const vyxNetworkExchange::ServiceList& services, UnitIntervals intervals = {})
        : index(n)
    {
        vyxNetworkDiscoverer::DiscoveryOptions discovery;
        discovery.interfaces = unitTable(n);
        discovery.broadcastIntervalMs = intervals.broadcastMs;
        discovery.lifespanMs = intervals.lifespanMs;
        discoverer = vyxNetworkDiscoverer::create(
            true, "VantorTest", QStringLiteral("unit%1").arg(n), "1.0", "KB23", std::move(discovery));
        discoverer->setListenPort(discoPort);
        vyxNetworkExchange::ExchangeOptions exchange;
        exchange.interfaces = unitTable(n);
        exchange.pingIntervalMs = intervals.pingMs;
        exchange.brokenAfterNs = intervals.brokenAfterNs;
        exchange.unattachedTimeoutMs = intervals.unattachedTimeoutMs;
        exchange.freezeProbe = false;
        network = vyxNetworkExchange::create(discoverer, services, std::move(exchange));
        network->init();
    }

    ~ExchangeUnit() { stop(); }

    void stop()
    {
        if (discoverer) {
            discoverer->stop();
        }
        // The network is destroyed on the collector's thread, some time after its last
        // reference goes; its thread objects are deleted later on this one. Waiting for both
        // keeps a unit's end inside its test instead of after the process's last event loop.
        auto gone = std::make_shared<std::atomic<bool>>(network == nullptr);
        if (network) {
            QObject::connect(network.get(), &QObject::destroyed, [gone] { gone->store(true); });
        }
        network.reset();
        discoverer.reset();
        QTest::qWaitFor([&] { return gone->load(); }, 10000);
        flushDeferredDeletes();
    }

    QUuid uuid() const { return discoverer->getUuid(); }
    vyxNetworkExchange::Network& net() const { return static_cast<vyxNetworkExchange::Network&>(*network); }

    // Runs `f` on the exchange thread with the directory server, and waits for it.
    void onServer(const std::function<void(vyxNetworkExchange::DirectoryServer&)>& f) const
    {
        QMetaObject::invokeMethod(
            net().exchange().get(), [&] { f(*net().exchange()->getDirectoryServer()); }, Qt::BlockingQueuedConnection);
    }

    int directorySockets() const
    {
        int n = 0;
        onServer([&](auto& server) { n = server.numberOfDirectorySockets(); });
        return n;
    }

    QSharedPointer<vyxNetworkExchange::Host> host(const QUuid& uuid) const
    {
        for (const auto& h : network->getHosts()) {
            if (h->getUuid() == uuid) {
                return h;
            }
        }
        return {};
    }

    quint16 servicePort(const QString& name) const
    {
        quint16 port = 0;
        QMetaObject::invokeMethod(
            net().exchange().get(),
            [&] {
                for (const auto& s : net().exchange()->getServiceServers()) {
                    if (s->getServiceId() == name) {
                        port = s->serverPort();
                    }
                }
            },
            Qt::BlockingQueuedConnection);
        return port;
    }
};

} // namespace nettest
