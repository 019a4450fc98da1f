#include "vyx/Crc32.h"

#include <QFile>

#include <boost/crc.hpp>

#include <vector>

namespace vyxUtils {

Crc32::Crc32(QFile& file)
    : m_state(Error)
    , m_value(0)
{
    if (!file.open(QIODevice::ReadOnly))
        return;
    constexpr qint64 kChunkSize = 65536;
    std::vector<char> buffer(kChunkSize, 0);
    boost::crc_32_type crc;
    for (;;) {
        const qint64 read = file.read(buffer.data(), kChunkSize);
        if (read < 0) {
            file.close();
            return;
        }
        if (read == 0)
            break;
        crc.process_bytes(buffer.data(), std::size_t(read));
    }
    m_state = Value;
    m_value = crc.checksum();
    file.close();
}

} // namespace vyxUtils
