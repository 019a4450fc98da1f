#pragma once

#include <QDataStream>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>

class QIODevice;

namespace vyxNetworkExchange::message {

// The record two units' directory servers exchange, and the opening message of every service
// connection. Wire layout (QDataStream version 16, big-endian), no length, no magic:
//
//   offset  size  field
//   0       4     type, signed 32-bit
//   4       16    uuid, RFC 4122 order
//   kServiceInfo:
//   20      4     serviceName byte count (FFFFFFFF null, 0 empty)
//   24      2n    serviceName, UTF-16BE
//   24+2n   2     servicePort, signed 16-bit carrying the port's bits
//   kPing:
//   20      16    pingUuid
//   36      8     pingTimestamp, signed 64-bit
//   kWhois and unknown kinds: nothing more
//
// So kWhois is 20 bytes, kPing 44, kServiceInfo 26 + 2n.
struct DirectoryServerMessage
{
    enum Type : int32_t
    {
        kServiceInfo = 0,
        kPing = 1,
        kWhois = 2,
    };

    Type type = kServiceInfo;
    QUuid uuid;
    QString serviceName;
    quint16 servicePort = 0;
    QUuid pingUuid;
    qint64 pingTimestamp = 0;

    // "DirectoryServerMessage(<uuid>,kServiceInfo,<port>,<name>)" and the like, for debug lines.
    QString toDebugText() const;
};

inline constexpr int kStreamVersion = 16;
// Service names are short; a longer one comes from no unit of ours.
inline constexpr int kMaxServiceNameUnits = 64;

QDataStream& operator<<(QDataStream& stream, const DirectoryServerMessage& message);
QDataStream& operator>>(QDataStream& stream, DirectoryServerMessage& message);

// Writes without flushing.
void encodeMessage(QIODevice* device, const DirectoryServerMessage& message);
QByteArray encodeMessage(const DirectoryServerMessage& message);
// Reads one message from whatever the device holds, as QDataStream yields it.
DirectoryServerMessage decodeMessage(QIODevice* device);

enum class ParseResult
{
    Complete, // `message` holds it, `consumed` bytes belong to it
    Incomplete, // wait for more bytes; nothing consumed
    Invalid, // a name that is odd or too long: no unit sends it, the connection should end
};

// Reads one whole message from the start of `data` and nothing else. Pure.
ParseResult parseMessage(const char* data, int64_t size, DirectoryServerMessage& message, int64_t& consumed);
// Takes one whole message off `device` when it is there; leaves partial ones in place.
ParseResult readWholeMessage(QIODevice* device, DirectoryServerMessage& message);

// What the bytes so far of a new service connection say. Until its kServiceInfo the connection
// may carry other whole messages, which are skipped; the bytes after the kServiceInfo are the
// service's own and stay on the device.
enum class Opening
{
    Wait, // no kServiceInfo yet
    Close, // not a message, another service than `acceptedFor`, or not from the unit it names
    HandOver, // `message` names the accepted service and a unit owning the source address
};
Opening readOpening(QIODevice* device, const QString& acceptedFor, const std::function<bool(const QUuid&)>& ownsSource,
    DirectoryServerMessage& message);

} // namespace vyxNetworkExchange::message
