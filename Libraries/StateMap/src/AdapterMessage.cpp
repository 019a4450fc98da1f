#include "StateMap/AdapterMessage.h"

#include <QIODevice>

#include <climits>

namespace AdapterMessage {

namespace {

bool hasValue(qint32 type)
{
    return type == eStateChanged || type == eSetState;
}

// Reads a QDataStream string, checking it before anything is allocated: the byte count must be
// even and fit into what the device still holds, and the text must be well-formed UTF-16.
bool readCheckedString(QDataStream& stream, QString& text)
{
    text = QString();
    quint32 bytes = 0;
    stream >> bytes;
    if (stream.status() != QDataStream::Ok) {
        return false;
    }
    if (bytes == 0xFFFFFFFFu) {
        return true;
    }
    QIODevice* device = stream.device();
    const qint64 available = device ? device->bytesAvailable() : 0;
    if (static_cast<qint64>(bytes) > available) {
        // Consume what is left, as a reader of a truncated message would.
        if (available > 0) {
            stream.skipRawData(static_cast<int>(qMin<qint64>(available, INT_MAX)));
        }
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    if (bytes % 2 != 0) {
        stream.skipRawData(static_cast<int>(bytes));
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QByteArray raw(static_cast<int>(bytes), Qt::Uninitialized);
    if (bytes > 0 && stream.readRawData(raw.data(), static_cast<int>(bytes)) != static_cast<int>(bytes)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    const bool bigEndian = stream.byteOrder() == QDataStream::BigEndian;
    const int units = static_cast<int>(bytes / 2);
    text.resize(units);
    QChar* out = text.data();
    const auto* in = reinterpret_cast<const uchar*>(raw.constData());
    for (int i = 0; i < units; ++i) {
        const ushort unit = bigEndian ? static_cast<ushort>((in[2 * i] << 8) | in[2 * i + 1])
                                      : static_cast<ushort>((in[2 * i + 1] << 8) | in[2 * i]);
        out[i] = QChar(unit);
    }
    for (int i = 0; i < units; ++i) {
        if (out[i].isHighSurrogate() && i + 1 < units && out[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (out[i].isSurrogate()) {
            text = QString();
            stream.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
    }
    return true;
}

} // namespace

QString typeName(qint32 type)
{
    switch (type) {
    case eStateChanged:
        return QStringLiteral("eStateChanged");
    case eSetState:
        return QStringLiteral("eSetState");
    case eRegister:
        return QStringLiteral("eRegister");
    case eUnregister:
        return QStringLiteral("eUnregister");
    default:
        return QStringLiteral("eInvalid");
    }
}

QString describe(const Message& message)
{
    QString text
        = QStringLiteral("AdapterMessage::Message(") + typeName(message.type) + QLatin1Char(' ') + message.path;
    if (hasValue(message.type)) {
        text += QStringLiteral(", ") + message.value;
    } else if (message.type == eRegister) {
        text += QStringLiteral(", ") + QString::number(message.interval) + QStringLiteral("ms");
    }
    return text + QLatin1Char(')');
}

void encodeMessage(QIODevice* device, const Message& message)
{
    QDataStream stream(device);
    stream.setVersion(kStreamVersion);
    stream << message;
}

Message decodeMessage(QIODevice* device)
{
    QDataStream stream(device);
    stream.setVersion(kStreamVersion);
    Message message;
    stream >> message;
    return message;
}

QDataStream& operator<<(QDataStream& stream, MessageType type)
{
    return stream << static_cast<qint32>(type);
}

QDataStream& operator>>(QDataStream& stream, MessageType& type)
{
    qint32 value = 0;
    stream >> value;
    type = static_cast<MessageType>(value);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Message& message)
{
    stream << kMagic << message.type << message.path;
    if (hasValue(message.type)) {
        stream << message.value;
    } else if (message.type == eRegister) {
        stream << message.interval;
    }
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Message& message)
{
    message = Message();
    qint32 magic = 0;
    stream >> magic;
    if (stream.status() != QDataStream::Ok) {
        message.type = eInvalid;
        return stream;
    }
    if (magic != kMagic) {
        message.type = eInvalid;
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    MessageType type = eInvalid;
    stream >> type;
    message.type = type;
    if (stream.status() == QDataStream::Ok && readCheckedString(stream, message.path)) {
        if (hasValue(type)) {
            readCheckedString(stream, message.value);
        } else if (type == eRegister) {
            stream >> message.interval;
        }
    }
    if (stream.status() != QDataStream::Ok) {
        message.type = eInvalid;
    }
    return stream;
}

} // namespace AdapterMessage
