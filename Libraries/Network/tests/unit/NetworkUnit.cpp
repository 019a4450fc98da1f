// One whole unit in a process of its own, for tests across processes and network namespaces: a
// discoverer, an exchange network, a property tree and its mirroring, driven line by line over
// stdin. Each command is answered on one line of stdout; discovery events are printed as they
// happen, stamped with the monotonic clock in milliseconds so a test can compare processes.
//
// networkUnit --port <discovery port> [--settings <folder>] [--address <loopback address>]
// Peers know the unit by its host name.
// Commands: uuid | hosts | connected <uuid> | dirsockets | nodes | register <uuid> <path>
//           | set <path> <integer> | get <path> | setremote <uuid> <path> <integer> | quit
#include "Network/Discoverer.h"
#include "Network/InterfaceTable.h"
#include "Network/Network.h"

#include <StateMap/ChildListTranslator.h>
#include <StateMap/IntegerTranslator.h>
#include <StateMap/StateMap.h>
#include <StateMap/StateMapNetworkAdapter.h>
#include <StateMap/StringTranslator.h>
#include <StateMap/TranslatorFactory.h>

#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// The properties a peer may mirror; the first may also be set back by a peer.
const char* const kValue = "/Unit/Value";
const char* const kLocked = "/Unit/Locked";

qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString remotePath(const QString& uuid, const QString& path)
{
    return QStringLiteral("/RemoteState/") + uuid + QStringLiteral("/RemoteProperties") + path;
}

QString textAt(StateMap& map, const QString& path)
{
    const vyx::refptr<Property> property = map.findProperty(path.toStdString());
    if (!property) {
        return QStringLiteral("none");
    }
    if (const auto integer = property->translatorAs<IntegerTranslator>()) {
        return QString::number(integer->getUnnormalized());
    }
    if (const auto text = property->translatorAs<StringTranslator>()) {
        return text->string();
    }
    return QStringLiteral("other");
}

struct Unit
{
    vyx::refptr<vyxNetworkDiscoverer::Discoverer> discoverer;
    vyx::refptr<vyxNetworkExchange::AbstractNetwork> network;
    vyx::refptr<StateMap> map;
    vyx::refptr<StateMapNetworkAdapter> adapter;

    QString run(const QStringList& words)
    {
        const QString command = words.value(0);
        if (command == QLatin1String("uuid")) {
            return QStringLiteral("uuid ") + discoverer->getUuid().toString();
        }
        if (command == QLatin1String("hosts")) {
            QStringList hosts;
            for (const auto& host : discoverer->getHosts()) {
                hosts << host->getUuid().toString() + QLatin1Char('=') + host->getName();
            }
            hosts.sort();
            return QStringLiteral("hosts ") + hosts.join(QLatin1Char(' '));
        }
        if (command == QLatin1String("connected") && words.size() == 2) {
            for (const auto& host : network->getHosts()) {
                if (host->getUuid() == QUuid(words[1])) {
                    return QStringLiteral("connected %1").arg(host->isConnected() ? 1 : 0);
                }
            }
            return QStringLiteral("connected 0");
        }
        if (command == QLatin1String("dirsockets")) {
            int sockets = 0;
            for (const auto& host : network->getHosts()) {
                sockets += host->numberOfDirectorySockets();
            }
            return QStringLiteral("dirsockets %1").arg(sockets);
        }
        if (command == QLatin1String("nodes")) {
            const auto children = map->getProperty("/RemoteState/children")->translatorAs<ChildListTranslator>();
            QStringList names = children ? children->children() : QStringList();
            names.sort();
            return QStringLiteral("nodes ") + names.join(QLatin1Char(' '));
        }
        if (command == QLatin1String("register") && words.size() == 3) {
            const std::string path = QString(QStringLiteral("/RemoteState/") + words[1] + "/Register").toStdString();
            map->getProperty(path)->translatorAs<StringTranslator>()->setString(words[2]);
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("set") && words.size() == 3) {
            map->getProperty(words[1].toStdString())->translatorAs<IntegerTranslator>()->setUnnormalized(words[2].toInt());
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("get") && words.size() == 2) {
            return QStringLiteral("value ") + textAt(*map, words[1]);
        }
        if (command == QLatin1String("setremote") && words.size() == 4) {
            const auto property = map->findProperty(remotePath(words[1], words[2]).toStdString());
            const auto text = property ? property->translatorAs<StringTranslator>() : nullptr;
            if (!text) {
                return QStringLiteral("error no mirror");
            }
            text->setString(QStringLiteral("{\"type\":10,\"value\":%1}").arg(words[3].toInt()));
            return QStringLiteral("ok");
        }
        return QStringLiteral("error unknown command");
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback = QString()) {
        const int at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const uint16_t port = option("--port").toUShort();
    if (port == 0) {
        std::fprintf(stderr, "networkUnit: --port <discovery port> is required\n");
        return 2;
    }
    if (!option("--settings").isEmpty()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, option("--settings"));
    }

    Unit unit;
    vyxNetworkDiscoverer::DiscoveryOptions discovery;
    vyxNetworkExchange::ExchangeOptions exchange;
    if (!option("--address").isEmpty()) {
        const auto table = vyxNetwork::FixedInterfaceTable::loopback({ QHostAddress(option("--address")) });
        discovery.interfaces = table;
        exchange.interfaces = table;
    }
    exchange.freezeProbe = false;
    unit.discoverer = vyxNetworkDiscoverer::create(
        false, "VantorUnit", "networkUnit", "1.0", "KB23", std::move(discovery));
    QObject::connect(unit.discoverer.get(), &vyxNetworkDiscoverer::AbstractDiscoverer::hostAdded, &app,
        [](QSharedPointer<vyxNetworkDiscoverer::Host> host) {
            say(QStringLiteral("added %1 %2").arg(host->getUuid().toString()).arg(monotonicMs()));
        });
    QObject::connect(unit.discoverer.get(), &vyxNetworkDiscoverer::AbstractDiscoverer::hostRemovedUuid, &app,
        [](QUuid uuid) { say(QStringLiteral("removed %1 %2").arg(uuid.toString()).arg(monotonicMs())); });
    unit.discoverer->setListenPort(port);
    unit.network = vyxNetworkExchange::create(
        unit.discoverer, { vyxNetworkExchange::ServiceInfo { StateMapNetworkAdapter::serviceName(), true } },
        std::move(exchange));
    unit.network->init();

    unit.map = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true);
    unit.map->captureIdleThreadId();
    unit.map->registerProperty(kValue, IntegerTranslator::createInitialState(0, 0, 1000), true);
    unit.map->registerProperty(kLocked, IntegerTranslator::createInitialState(0, 0, 1000), true);
    AdapterSettings settings;
    settings.setStateAllowList.insert(QString::fromLatin1(kValue));
    unit.adapter = vyx::make<StateMapNetworkAdapter>(unit.map, unit.network, std::move(settings));

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, int(got));
        int end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line == QLatin1String("quit")) {
                app.quit();
                return;
            }
            if (!line.isEmpty()) {
                say(unit.run(line.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
            }
        }
    });
    say(QStringLiteral("ready %1").arg(unit.discoverer->getUuid().toString()));
    const int result = app.exec();

    unit.adapter.reset();
    unit.discoverer->stop();
    vyxNetworkExchange::waitForClose(unit.network, 20, 100);
    unit.discoverer.reset();
    return result;
}
