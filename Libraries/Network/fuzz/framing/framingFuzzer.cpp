// Received bytes of a service connection, cut into pieces by the input's first byte.
#include "Network/PacketFramer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 16;
    vyxNetworkExchange::PacketFramer framer;
    QList<QByteArray> packets;
    for (size_t at = 1; at < size && !framer.failed(); at += piece) {
        const size_t n = std::min(piece, size - at);
        framer.consume(reinterpret_cast<const char*>(data) + at, static_cast<int64_t>(n), packets);
    }
    for (const QByteArray& p : packets) {
        if (p.size() > vyxNetworkExchange::PacketFramer::kMaxPayloadSize) {
            __builtin_trap();
        }
    }
    return 0;
}
