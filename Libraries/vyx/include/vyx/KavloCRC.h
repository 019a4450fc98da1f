#pragma once

#include <cstdint>

namespace vyxUtils {

// A running CRC-32 (the zlib one) over buffers, with its own table.
class KavloCRC
{
public:
    KavloCRC();

    void generateCrcTable();
    // Starting from 0, the running value is the CRC-32 of every byte passed so far.
    void updateCrc(std::uint32_t& crc, const unsigned char* buffer, int length) const;

private:
    std::uint32_t m_table[256];
};

} // namespace vyxUtils
