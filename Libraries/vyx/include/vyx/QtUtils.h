#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace vyxUtils::qt {

// The value after `option` in the application's arguments: the entry right after the first one
// equal to `option` (the program path never counts), unless it begins with "-".
std::optional<QString> getArgumentValue(const QString& option);
// Kept for callers written against it; it checks nothing.
void checkThread(const QString& description);

namespace network {
// True when both addresses are the same in their IPv6 forms (IPv4 as IPv4-mapped).
bool compareAsIpv6(const QHostAddress& a, const QHostAddress& b);
} // namespace network

} // namespace vyxUtils::qt
