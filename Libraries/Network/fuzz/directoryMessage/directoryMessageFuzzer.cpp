// Bytes of a directory connection, delivered in pieces whose size the first byte picks.
#include "Network/DirectoryServerMessage.h"

#include <cstddef>
#include <cstdint>

using namespace vyxNetworkExchange::message;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 32;
    QByteArray pending;
    for (size_t at = 1; at < size; at += piece) {
        pending.append(reinterpret_cast<const char*>(data) + at, static_cast<int>(std::min(piece, size - at)));
        for (;;) {
            DirectoryServerMessage message;
            int64_t used = 0;
            const ParseResult result = parseMessage(pending.constData(), pending.size(), message, used);
            if (result == ParseResult::Invalid) {
                return 0; // the connection would end here
            }
            if (result == ParseResult::Incomplete) {
                break;
            }
            if (used <= 0 || used > pending.size() || message.serviceName.size() > kMaxServiceNameUnits) {
                __builtin_trap();
            }
            pending.remove(0, static_cast<int>(used));
        }
    }
    return 0;
}
