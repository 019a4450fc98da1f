#pragma once

#include <cstdint>

class QFile;

namespace vyxUtils {

// The CRC-32 (zlib, IEEE 802.3) of a whole file, or why there is none.
class Crc32
{
public:
    enum State
    {
        Null = 0,
        Value = 1,
        Error = 2
    };

    Crc32() = default;
    // The file must be closed; it is closed again on return.
    explicit Crc32(QFile& file);

    std::uint32_t value() const { return m_value; }
    int state() const { return m_state; }
    bool isNull() const { return m_state == Null; }
    bool hasValue() const { return m_state == Value; }
    bool isError() const { return m_state == Error; }

    bool operator==(Crc32 other) const { return m_state == other.m_state && m_value == other.m_value; }
    bool operator!=(Crc32 other) const { return !(*this == other); }

private:
    int m_state = Null;
    std::uint32_t m_value = 0;
};

} // namespace vyxUtils
