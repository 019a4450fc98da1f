#include "Network/PacketFramer.h"

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;

namespace {

QByteArray frame(const QByteArray& payload)
{
    return PacketFramer::prefix(payload.size()) + payload;
}

QList<QByteArray> feedInPieces(const QByteArray& bytes, const QList<int>& cuts, PacketFramer::Status* status = nullptr)
{
    PacketFramer framer;
    QList<QByteArray> packets;
    int from = 0;
    PacketFramer::Status s = PacketFramer::Status::Ok;
    for (int cut : cuts + QList<int> { bytes.size() }) {
        s = framer.consume(bytes.constData() + from, cut - from, packets);
        from = cut;
    }
    if (status) {
        *status = s;
    }
    return packets;
}

} // namespace

TEST(PacketFramer, PrefixIsBigEndianSigned32)
{
    EXPECT_EQ(PacketFramer::prefix(5).toHex(), "00000005");
    EXPECT_EQ(PacketFramer::prefix(65534).toHex(), "0000fffe");
    EXPECT_EQ(PacketFramer::prefix(-1).toHex(), "ffffffff");
}

TEST(PacketFramer, FramesSplitAnywhereComeOutWholeAndInOrder)
{
    const QList<QByteArray> payloads { "hello", "", QByteArray(300, 'x'), "z" };
    QByteArray stream;
    for (const auto& p : payloads) {
        stream += frame(p);
    }
    EXPECT_EQ(feedInPieces(stream, {}), payloads);
    for (int cut = 1; cut < stream.size(); ++cut) {
        ASSERT_EQ(feedInPieces(stream, { cut }), payloads) << "cut at " << cut;
    }
    QList<int> everyByte;
    for (int i = 1; i < stream.size(); ++i) {
        everyByte << i;
    }
    EXPECT_EQ(feedInPieces(stream, everyByte), payloads);
}

TEST(PacketFramer, EmptyPayloadIsDeliveredAsSoonAsItsPrefixIsWhole)
{
    PacketFramer framer;
    QList<QByteArray> packets;
    const QByteArray empty = frame({});
    framer.consume(empty.constData(), 4, packets);
    ASSERT_EQ(packets.size(), 1);
    EXPECT_TRUE(packets[0].isEmpty());
}

TEST(PacketFramer, LengthsOutsideTheLimitFailTheStream)
{
    struct Case
    {
        int32_t length;
        PacketFramer::Status status;
    };
    const Case cases[] = {
        { 65534, PacketFramer::Status::Ok },
        { 65535, PacketFramer::Status::TooLarge },
        { 0x7FFFFFFF, PacketFramer::Status::TooLarge },
        { -1, PacketFramer::Status::NegativeLength },
        { INT32_MIN, PacketFramer::Status::NegativeLength },
    };
    for (const Case& c : cases) {
        const QByteArray bytes = PacketFramer::prefix(c.length) + QByteArray(65534, 'a') + frame("next");
        PacketFramer::Status status;
        const auto packets = feedInPieces(bytes, { 2 }, &status);
        EXPECT_EQ(status, c.status) << c.length;
        if (c.status == PacketFramer::Status::Ok) {
            ASSERT_EQ(packets.size(), 2);
            EXPECT_EQ(packets[0].size(), 65534);
            EXPECT_EQ(packets[1], "next");
        } else {
            EXPECT_TRUE(packets.isEmpty()) << "nothing after a bad length is framed";
        }
    }
}
