#include "Network/PacketFramer.h"

#include <algorithm>

namespace vyxNetworkExchange {

QByteArray PacketFramer::prefix(int32_t size)
{
    const auto u = static_cast<uint32_t>(size);
    const char bytes[kPrefixSize] = { char(u >> 24), char(u >> 16), char(u >> 8), char(u) };
    return QByteArray(bytes, kPrefixSize);
}

PacketFramer::Status PacketFramer::consume(const char* data, int64_t size, QList<QByteArray>& packets)
{
    int64_t at = 0;
    while (m_status == Status::Ok) {
        if (!m_receivingPayload) {
            const int take = static_cast<int>(std::min<int64_t>(kPrefixSize - m_prefixHave, size - at));
            if (take <= 0) {
                break;
            }
            std::copy(data + at, data + at + take, m_prefix + m_prefixHave);
            m_prefixHave += take;
            at += take;
            if (m_prefixHave < kPrefixSize) {
                break;
            }
            m_prefixHave = 0;
            const auto b = reinterpret_cast<const unsigned char*>(m_prefix);
            m_payloadSize = static_cast<int32_t>(
                (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]));
            if (m_payloadSize < 0) {
                m_status = Status::NegativeLength;
                break;
            }
            if (m_payloadSize > kMaxPayloadSize) {
                m_status = Status::TooLarge;
                break;
            }
            m_payload = QByteArray();
            m_payload.reserve(m_payloadSize);
            m_receivingPayload = true;
        }
        const int64_t missing = m_payloadSize - m_payload.size();
        const int64_t take = std::min<int64_t>(missing, size - at);
        if (take > 0) {
            m_payload.append(data + at, static_cast<int>(take));
            at += take;
        }
        if (m_payload.size() == m_payloadSize) {
            packets.append(m_payload);
            m_payload = QByteArray();
            m_receivingPayload = false;
            continue;
        }
        break;
    }
    return m_status;
}

} // namespace vyxNetworkExchange
