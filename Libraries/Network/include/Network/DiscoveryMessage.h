#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QUuid>

#include <cstdint>

// The greeting and farewell datagram every unit broadcasts on the discovery port. Its bytes are
// shared with every other unit on the network, so the layout below is fixed.
namespace vyxNetworkDiscoverer::message {

// Kind texts, trailing underscore included.
inline constexpr const char* kDiscovererHowdy = "DISCOVERER_HOWDY_";
inline constexpr const char* kDiscovererExit = "DISCOVERER_EXIT_";

// The stream version both directions set; older versions encode the strings differently.
inline constexpr int kStreamVersion = 16; // QDataStream::Qt_5_6..5_15 all write QString the same

struct Message
{
    QUuid uuid;
    QString name; // the sender's host name
    QString kind; // kDiscovererHowdy or kDiscovererExit
    QString appId; // product code, such as "KB23"
    QString appVersion; // application version text
    uint16_t port = 0; // TCP port of the sender's directory server

    bool operator==(const Message& other) const;
    bool operator!=(const Message& other) const { return !(*this == other); }
};

// Wire layout (QDataStream, big-endian):
//   4 bytes  magic "vyxD", each as a signed 8-bit value
//  16 bytes  uuid, RFC 4122 order
//   4 + 2n   name        } 32-bit byte count (FF FF FF FF for a null string), then UTF-16BE
//   4 + 2n   kind        }
//   4 + 2n   appId       }
//   4 + 2n   appVersion  }
//   2 bytes  port, as a signed 16-bit value carrying the port's bits
// So a message is 38 bytes plus 2 bytes per UTF-16 code unit of its four strings.

// Writes the items above; the caller sets the stream's version.
QDataStream& operator<<(QDataStream& stream, const Message& message);
// Reads the magic; on a mismatch returns at once leaving `message` untouched. Otherwise reads
// every field from whatever the stream yields (a damaged datagram is not rejected as a whole)
// and assigns all of them.
QDataStream& operator>>(QDataStream& stream, Message& message);

QByteArray encodeMessage(const Message& message);
Message decodeMessage(const QByteArray& bytes);

} // namespace vyxNetworkDiscoverer::message
