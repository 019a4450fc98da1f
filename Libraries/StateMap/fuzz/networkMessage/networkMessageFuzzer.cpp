// Feeds one packet from a peer through the mirroring message reader, as the adapter reads it:
// messages back to back until the packet ends, stopping at the first one that does not parse.
#include "StateMap/AdapterMessage.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray packet(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&packet);
    buffer.open(QIODevice::ReadOnly);
    while (!buffer.atEnd()) {
        const qint64 before = buffer.pos();
        AdapterMessage::Message message = AdapterMessage::decodeMessage(&buffer);
        if (message.type == AdapterMessage::eInvalid) {
            break;
        }
        // Every read consumes at least the magic and the type.
        if (buffer.pos() < before + 8) {
            __builtin_trap();
        }
        // A message read back must survive a write and a second read unchanged.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        AdapterMessage::encodeMessage(&out, message);
        QByteArray written = out.data();
        QBuffer again(&written);
        again.open(QIODevice::ReadOnly);
        const AdapterMessage::Message copy = AdapterMessage::decodeMessage(&again);
        if (copy.type != message.type || copy.path != message.path || copy.value != message.value
            || copy.interval != message.interval || !again.atEnd()) {
            __builtin_trap();
        }
    }
    return 0;
}
