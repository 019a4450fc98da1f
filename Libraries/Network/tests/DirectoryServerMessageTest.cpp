#include "Network/DirectoryServerMessage.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange::message;

namespace {

const QUuid kA("{00112233-4455-6677-8899-aabbccddeeff}");
const QUuid kB("{ffeeddcc-bbaa-9988-7766-554433221100}");

DirectoryServerMessage whois()
{
    DirectoryServerMessage m;
    m.type = DirectoryServerMessage::kWhois;
    m.uuid = kA;
    return m;
}

DirectoryServerMessage ping(const QUuid& answeredBy = {})
{
    DirectoryServerMessage m;
    m.type = DirectoryServerMessage::kPing;
    m.uuid = kA;
    m.pingUuid = answeredBy;
    m.pingTimestamp = 0x0102030405060708LL;
    return m;
}

DirectoryServerMessage serviceInfo(const QString& name, quint16 port)
{
    DirectoryServerMessage m;
    m.type = DirectoryServerMessage::kServiceInfo;
    m.uuid = kA;
    m.serviceName = name;
    m.servicePort = port;
    return m;
}

void expectSame(const DirectoryServerMessage& a, const DirectoryServerMessage& b)
{
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.uuid, b.uuid);
    EXPECT_EQ(a.serviceName.isNull(), b.serviceName.isNull());
    EXPECT_EQ(a.serviceName, b.serviceName);
    EXPECT_EQ(a.servicePort, b.servicePort);
    EXPECT_EQ(a.pingUuid, b.pingUuid);
    EXPECT_EQ(a.pingTimestamp, b.pingTimestamp);
}

} // namespace

TEST(DirectoryServerMessage, GoldenLayouts)
{
    EXPECT_EQ(encodeMessage(whois()).toHex(),
        "00000002"
        "00112233445566778899aabbccddeeff");
    const QByteArray p = encodeMessage(ping());
    EXPECT_EQ(p.size(), 44);
    EXPECT_EQ(p.toHex(),
        "00000001"
        "00112233445566778899aabbccddeeff"
        "00000000000000000000000000000000"
        "0102030405060708");
    EXPECT_EQ(encodeMessage(serviceInfo("StateMap", 50000)).size(), 42);
    EXPECT_EQ(encodeMessage(serviceInfo("StateMap", 50000)).right(2).toHex(), "c350");
    EXPECT_EQ(encodeMessage(serviceInfo("", 1)).toHex(),
        "00000000"
        "00112233445566778899aabbccddeeff"
        "00000000"
        "0001");
    EXPECT_EQ(encodeMessage(serviceInfo(QString(), 1)).mid(20, 4).toHex(), "ffffffff");
}

TEST(DirectoryServerMessage, BothReadersAgreeOnWholeMessages)
{
    const DirectoryServerMessage cases[] = { whois(), ping(), ping(kB), serviceInfo("StateMap", 50000),
        serviceInfo("", 7), serviceInfo(QString(), 8), serviceInfo(QString::fromUtf8("Süd"), 65535) };
    for (const auto& m : cases) {
        const QByteArray bytes = encodeMessage(m);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        expectSame(decodeMessage(&buffer), m);
        DirectoryServerMessage parsed;
        int64_t consumed = 0;
        ASSERT_EQ(parseMessage(bytes.constData(), bytes.size(), parsed, consumed), ParseResult::Complete);
        EXPECT_EQ(consumed, bytes.size());
        expectSame(parsed, m);
    }
}

TEST(DirectoryServerMessage, MessagesSplitAnywhereWaitUntilWhole)
{
    const QByteArray stream = encodeMessage(whois()) + encodeMessage(ping(kB))
        + encodeMessage(serviceInfo("BeatInfo", 3)) + encodeMessage(serviceInfo(QString(), 4));
    const int expectedCount = 4;
    for (int cut = 0; cut <= stream.size(); ++cut) {
        // The reader sees `cut` bytes first, then the rest, as a socket would deliver them.
        QBuffer device;
        device.open(QBuffer::ReadWrite);
        QByteArray pending = stream.left(cut);
        int got = 0;
        auto drain = [&] {
            DirectoryServerMessage m;
            int64_t used = 0;
            while (parseMessage(pending.constData(), pending.size(), m, used) == ParseResult::Complete) {
                pending.remove(0, static_cast<int>(used));
                ++got;
            }
        };
        drain();
        pending += stream.mid(cut);
        drain();
        EXPECT_EQ(got, expectedCount) << "cut at " << cut;
        EXPECT_TRUE(pending.isEmpty());
    }
}

TEST(DirectoryServerMessage, ReadWholeMessageLeavesPartsOnTheDevice)
{
    const QByteArray bytes = encodeMessage(whois()) + encodeMessage(ping());
    QBuffer buffer;
    buffer.setData(bytes.left(30));
    buffer.open(QIODevice::ReadOnly);
    DirectoryServerMessage m;
    ASSERT_EQ(readWholeMessage(&buffer, m), ParseResult::Complete);
    EXPECT_EQ(m.type, DirectoryServerMessage::kWhois);
    EXPECT_EQ(readWholeMessage(&buffer, m), ParseResult::Incomplete);
    EXPECT_EQ(buffer.bytesAvailable(), 10);
}

TEST(DirectoryServerMessage, ImplausibleNamesAreInvalid)
{
    struct Case
    {
        const char* what;
        QByteArray count;
        ParseResult result;
    };
    const Case cases[] = {
        { "odd count", QByteArray::fromHex("00000003"), ParseResult::Invalid },
        { "65 units", QByteArray::fromHex("00000082"), ParseResult::Invalid },
        { "huge", QByteArray::fromHex("7ffffffe"), ParseResult::Invalid },
        { "64 units, not all here", QByteArray::fromHex("00000080"), ParseResult::Incomplete },
    };
    for (const Case& c : cases) {
        const QByteArray bytes = encodeMessage(whois()).left(20).replace(3, 1, "\x00", 1) + c.count + "ab";
        DirectoryServerMessage m;
        int64_t used = 0;
        EXPECT_EQ(parseMessage(bytes.constData(), bytes.size(), m, used), c.result) << c.what;
        EXPECT_EQ(used, 0);
    }
}

TEST(DirectoryServerMessage, UnknownKindIsItsHeaderAlone)
{
    QByteArray bytes = encodeMessage(whois());
    bytes[3] = 9;
    bytes += encodeMessage(whois());
    DirectoryServerMessage m;
    int64_t used = 0;
    ASSERT_EQ(parseMessage(bytes.constData(), bytes.size(), m, used), ParseResult::Complete);
    EXPECT_EQ(used, 20);
    EXPECT_EQ(int(m.type), 9);
    EXPECT_EQ(m.toDebugText(), "DirectoryServerMessage({00112233-4455-6677-8899-aabbccddeeff},unknown type)");
    EXPECT_EQ(serviceInfo("StateMap", 5).toDebugText(),
        "DirectoryServerMessage({00112233-4455-6677-8899-aabbccddeeff},kServiceInfo,5,StateMap)");
}
