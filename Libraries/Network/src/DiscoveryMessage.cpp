#include "Network/DiscoveryMessage.h"

#include <QIODevice>

namespace vyxNetworkDiscoverer::message {

namespace {
constexpr qint8 kMagic[4] = { 'v', 'y', 'x', 'D' };
} // namespace

bool Message::operator==(const Message& other) const
{
    // QString's == treats null and empty alike; the wire does not, so neither do we.
    auto same = [](const QString& a, const QString& b) { return a.isNull() == b.isNull() && a == b; };
    return uuid == other.uuid && same(name, other.name) && same(kind, other.kind) && same(appId, other.appId)
        && same(appVersion, other.appVersion) && port == other.port;
}

QDataStream& operator<<(QDataStream& stream, const Message& message)
{
    for (qint8 c : kMagic) {
        stream << c;
    }
    stream << message.uuid << message.name << message.kind << message.appId << message.appVersion
           << static_cast<qint16>(message.port);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Message& message)
{
    for (qint8 expected : kMagic) {
        qint8 c = 0;
        stream >> c;
        if (c != expected) {
            return stream;
        }
    }
    QUuid uuid;
    QString name;
    QString kind;
    QString appId;
    QString appVersion;
    qint16 port = 0;
    stream >> uuid >> name >> kind >> appId >> appVersion >> port;
    message.uuid = uuid;
    message.name = name;
    message.kind = kind;
    message.appId = appId;
    message.appVersion = appVersion;
    message.port = static_cast<uint16_t>(port);
    return stream;
}

QByteArray encodeMessage(const Message& message)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << message;
    return bytes;
}

Message decodeMessage(const QByteArray& bytes)
{
    Message message;
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    stream >> message;
    return message;
}

} // namespace vyxNetworkDiscoverer::message
