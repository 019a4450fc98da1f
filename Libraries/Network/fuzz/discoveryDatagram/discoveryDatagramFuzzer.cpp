// One received discovery datagram.
#include "Network/DiscoveryMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto message = vyxNetworkDiscoverer::message::decodeMessage(bytes);
    // Whatever was read must encode again without trouble.
    (void)vyxNetworkDiscoverer::message::encodeMessage(message);
    return 0;
}
