#include "vyx/KavloCRC.h"

namespace vyxUtils {

KavloCRC::KavloCRC()
{
    generateCrcTable();
}

void KavloCRC::generateCrcTable()
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        m_table[i] = c;
    }
}

void KavloCRC::updateCrc(std::uint32_t& crc, const unsigned char* buffer, int length) const
{
    if (length <= 0)
        return;
    std::uint32_t c = ~crc;
    for (int i = 0; i < length; ++i)
        c = m_table[(buffer[i] ^ c) & 0xFF] ^ (c >> 8);
    crc = ~c;
}

} // namespace vyxUtils
