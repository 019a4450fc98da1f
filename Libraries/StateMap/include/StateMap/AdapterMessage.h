#pragma once

#include <QDataStream>
#include <QString>

class QIODevice;

// The messages two units exchange over their "StateMap" service connection to mirror properties.
// Layout (QDataStream version 16, big-endian, no padding):
//   int32 magic 0x736D6161 ("smaa") | int32 type | QString path
//   then QString value (eStateChanged, eSetState) or int32 interval (eRegister); nothing else.
// A QString is a uint32 byte count (0xFFFFFFFF for a null string) and that many bytes of UTF-16.
// The service's packet framing delimits messages; a packet may hold several back to back.
namespace AdapterMessage {

constexpr qint32 kMagic = 0x736D6161;
constexpr int kStreamVersion = 16; // QDataStream::Qt_5_6

enum MessageType : qint32
{
    eInvalid = -1,
    eStateChanged = 0,
    eSetState = 2001,
    eRegister = 2002,
    eUnregister = 2003,
};

struct Message
{
    MessageType type = eInvalid;
    QString path;
    // Compact JSON of the property's value plus "type"; eStateChanged and eSetState only.
    QString value;
    // Milliseconds; below 1 asks for every change at once. eRegister only.
    qint32 interval = 0;
};

// The kind's name, "eInvalid" for any value not listed.
QString typeName(qint32 type);
// "AdapterMessage::Message(<kind> <path>, <value or interval>ms)" for the debug log.
QString describe(const Message& message);

void encodeMessage(QIODevice* device, const Message& message);
// One message; `type` is eInvalid when the data was not a whole, well-formed message.
Message decodeMessage(QIODevice* device);

QDataStream& operator<<(QDataStream& stream, MessageType type);
QDataStream& operator>>(QDataStream& stream, MessageType& type);
QDataStream& operator<<(QDataStream& stream, const Message& message);
// Reads one message. The data comes from another unit: a wrong magic, a truncated field, a string
// byte count that is odd or runs past the data, and UTF-16 text with unpaired surrogates all give
// eInvalid with the stream status set (ReadCorruptData or ReadPastEnd). A wrong magic consumes
// exactly its four bytes; a truncated message consumes the rest of the data.
QDataStream& operator>>(QDataStream& stream, Message& message);

} // namespace AdapterMessage
