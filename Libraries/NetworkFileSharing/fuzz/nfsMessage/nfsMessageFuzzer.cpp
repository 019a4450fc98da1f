// Any packet a peer sends on "FileTransfer" goes through the packet loop; nothing may crash,
// and every message that comes out encodes again.
#include "NetworkFileSharing/vyxNfsMessages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QList<vyxNfsMessages::Message> messages = vyxNfsMessages::decodePacket(packet);
    for (const auto& message : messages) {
        (void)vyxNfsMessages::encodeMessage(message);
    }
    return 0;
}
