#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace vyxNetworkExchange {

// The framing of every service connection, as a pure consumer of received bytes:
//
//   offset  size    field
//   0       4       payload length, signed 32-bit big-endian, 0..65534
//   4       length  payload, passed on unchanged
//
// Frames follow each other directly; there is no magic, version or checksum.
class PacketFramer
{
public:
    static constexpr int32_t kMaxPayloadSize = 65534;
    static constexpr int kPrefixSize = 4;

    enum class Status
    {
        Ok,
        NegativeLength, // the stream can never be aligned again: the connection must end
        TooLarge,
    };

    // Consumes all `size` bytes, appending each completed payload to `packets` (a zero-length
    // payload as soon as its prefix is whole). Stops at the first bad length; the framer then
    // stays failed.
    Status consume(const char* data, int64_t size, QList<QByteArray>& packets);

    // The 4-byte prefix for a payload of `size` bytes.
    static QByteArray prefix(int32_t size);

    bool failed() const { return m_status != Status::Ok; }
    // Bytes buffered of a frame not yet whole.
    int64_t pendingBytes() const { return m_prefixHave + m_payload.size(); }

private:
    char m_prefix[kPrefixSize] = {};
    int m_prefixHave = 0;
    bool m_receivingPayload = false;
    int32_t m_payloadSize = -1;
    QByteArray m_payload;
    Status m_status = Status::Ok;
};

} // namespace vyxNetworkExchange
