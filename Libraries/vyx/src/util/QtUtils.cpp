#include "vyx/QtUtils.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <cstring>

namespace vyxUtils::qt {

std::optional<QString> getArgumentValue(const QString& option)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) != option) {
            continue;
        }
        if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
            return arguments.at(i + 1);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void checkThread(const QString&)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        (void)application->thread();
    }
}

namespace network {

bool compareAsIpv6(const QHostAddress& a, const QHostAddress& b)
{
    const Q_IPV6ADDR first = a.toIPv6Address();
    const Q_IPV6ADDR second = b.toIPv6Address();
    return std::memcmp(first.c, second.c, sizeof(first.c)) == 0;
}

} // namespace network

} // namespace vyxUtils::qt
