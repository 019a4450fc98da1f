// The opening bytes of a new service connection, arriving in pieces whose size the first byte
// picks; the second byte picks which named units own the source address. A connection is handed
// over only to the accepted service and an owning unit, and the bytes after its opening message
// stay for the service untouched.
#include "Network/DirectoryServerMessage.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace vyxNetworkExchange::message;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 32;
    const uint8_t owners = data[1];
    const QString accepted = QStringLiteral("StateMap");
    const QByteArray all(reinterpret_cast<const char*>(data) + 2, static_cast<int>(size - 2));
    QByteArray arrived;
    QBuffer device(&arrived);
    device.open(QIODevice::ReadOnly);
    for (int at = 0; at < all.size(); at += int(piece)) {
        arrived.append(all.mid(at, int(piece)));
        DirectoryServerMessage message;
        int asked = 0;
        const auto ownsSource = [&](const QUuid& uuid) {
            ++asked;
            return (uuid.data1 & 0xff) == owners;
        };
        const Opening opening = readOpening(&device, accepted, ownsSource, message);
        if (asked > 1) {
            __builtin_trap();
        }
        if (opening == Opening::Wait) {
            continue;
        }
        if (opening == Opening::HandOver) {
            if (message.type != DirectoryServerMessage::kServiceInfo || message.serviceName != accepted
                || !ownsSource(message.uuid)) {
                __builtin_trap();
            }
            // What is left is exactly the tail of what arrived.
            const QByteArray rest = device.readAll();
            if (!arrived.endsWith(rest) || device.pos() != arrived.size()) {
                __builtin_trap();
            }
        }
        return 0;
    }
    return 0;
}
