#include "Network/DirectoryServerMessage.h"

#include "Network/StreamCodec.h"

#include <QBuffer>
#include <QIODevice>

namespace vyxNetworkExchange::message {

namespace {

constexpr int kHeaderSize = 20;
constexpr int kPingSize = 44;
constexpr int kMaxMessageSize = kHeaderSize + 4 + 2 * kMaxServiceNameUnits + 2;

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

QUuid uuidAt(const unsigned char* p)
{
    return QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(p), 16));
}

} // namespace

QString DirectoryServerMessage::toDebugText() const
{
    QString text = QStringLiteral("DirectoryServerMessage(") + uuid.toString() + QLatin1Char(',');
    switch (type) {
    case kServiceInfo:
        text += QStringLiteral("kServiceInfo,") + QString::number(servicePort) + QLatin1Char(',') + serviceName;
        break;
    case kWhois:
        text += QStringLiteral("kWhois");
        break;
    default:
        text += QStringLiteral("unknown type");
        break;
    }
    return text + QLatin1Char(')');
}

QDataStream& operator<<(QDataStream& stream, const DirectoryServerMessage& message)
{
    stream << static_cast<qint32>(message.type) << message.uuid;
    if (message.type == DirectoryServerMessage::kServiceInfo) {
        stream << message.serviceName << static_cast<qint16>(message.servicePort);
    } else if (message.type == DirectoryServerMessage::kPing) {
        stream << message.pingUuid << message.pingTimestamp;
    }
    return stream;
}

QDataStream& operator>>(QDataStream& stream, DirectoryServerMessage& message)
{
    qint32 type = 0;
    stream >> type >> message.uuid;
    message.type = static_cast<DirectoryServerMessage::Type>(type);
    if (type == DirectoryServerMessage::kServiceInfo) {
        qint16 port = 0;
        stream >> message.serviceName >> port;
        message.servicePort = static_cast<quint16>(port);
    } else if (type == DirectoryServerMessage::kPing) {
        stream >> message.pingUuid >> message.pingTimestamp;
    }
    return stream;
}

void encodeMessage(QIODevice* device, const DirectoryServerMessage& message)
{
    vyxNetwork::encodeRecord(device, message, kStreamVersion);
}

QByteArray encodeMessage(const DirectoryServerMessage& message)
{
    return vyxNetwork::encodeRecord(message, kStreamVersion);
}

DirectoryServerMessage decodeMessage(QIODevice* device)
{
    return vyxNetwork::decodeRecord<DirectoryServerMessage>(device, kStreamVersion);
}

ParseResult parseMessage(const char* data, int64_t size, DirectoryServerMessage& message, int64_t& consumed)
{
    consumed = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (size < kHeaderSize) {
        return ParseResult::Incomplete;
    }
    DirectoryServerMessage m;
    const auto type = static_cast<int32_t>(be32(p));
    m.type = static_cast<DirectoryServerMessage::Type>(type);
    m.uuid = uuidAt(p + 4);
    int64_t length = kHeaderSize;
    if (type == DirectoryServerMessage::kServiceInfo) {
        if (size < kHeaderSize + 4) {
            return ParseResult::Incomplete;
        }
        const uint32_t count = be32(p + kHeaderSize);
        int64_t textBytes = 0;
        if (count == 0xFFFFFFFFu) {
            m.serviceName = QString();
        } else if (count % 2 != 0 || count > 2u * kMaxServiceNameUnits) {
            return ParseResult::Invalid;
        } else {
            textBytes = count;
        }
        length = kHeaderSize + 4 + textBytes + 2;
        if (size < length) {
            return ParseResult::Incomplete;
        }
        if (count != 0xFFFFFFFFu) {
            QString name(static_cast<int>(textBytes / 2), Qt::Uninitialized);
            for (int i = 0; i < name.size(); ++i) {
                const unsigned char* c = p + kHeaderSize + 4 + 2 * i;
                name[i] = QChar(static_cast<ushort>((c[0] << 8) | c[1]));
            }
            m.serviceName = name;
        }
        const unsigned char* port = p + kHeaderSize + 4 + textBytes;
        m.servicePort = static_cast<quint16>((port[0] << 8) | port[1]);
    } else if (type == DirectoryServerMessage::kPing) {
        length = kPingSize;
        if (size < length) {
            return ParseResult::Incomplete;
        }
        m.pingUuid = uuidAt(p + kHeaderSize);
        uint64_t t = 0;
        for (int i = 0; i < 8; ++i) {
            t = (t << 8) | p[kHeaderSize + 16 + i];
        }
        m.pingTimestamp = static_cast<qint64>(t);
    }
    message = m;
    consumed = length;
    return ParseResult::Complete;
}

ParseResult readWholeMessage(QIODevice* device, DirectoryServerMessage& message)
{
    const QByteArray head = device->peek(kMaxMessageSize);
    int64_t consumed = 0;
    const ParseResult result = parseMessage(head.constData(), head.size(), message, consumed);
    if (result == ParseResult::Complete) {
        device->skip(consumed);
    }
    return result;
}

Opening readOpening(QIODevice* device, const QString& acceptedFor, const std::function<bool(const QUuid&)>& ownsSource,
    DirectoryServerMessage& message)
{
    for (;;) {
        const ParseResult result = readWholeMessage(device, message);
        if (result == ParseResult::Incomplete) {
            return Opening::Wait;
        }
        if (result == ParseResult::Invalid) {
            return Opening::Close;
        }
        if (message.type == DirectoryServerMessage::kServiceInfo) {
            // Asked even for another service, so the caller knows which refusal it was.
            const bool owner = ownsSource(message.uuid);
            return owner && message.serviceName == acceptedFor ? Opening::HandOver : Opening::Close;
        }
    }
}

} // namespace vyxNetworkExchange::message
