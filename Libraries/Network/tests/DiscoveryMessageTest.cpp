#include "Network/DiscoveryMessage.h"

#include <gtest/gtest.h>

using namespace vyxNetworkDiscoverer::message;

namespace {

// The string encoding written out by hand, independent of QDataStream.
QByteArray wireString(const QString& s)
{
    if (s.isNull()) {
        return QByteArray::fromHex("FFFFFFFF");
    }
    QByteArray out;
    const quint32 n = static_cast<quint32>(s.size() * 2);
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    return out;
}

const QUuid kUuid("{00112233-4455-6677-8899-aabbccddeeff}");

Message greeting()
{
    Message m;
    m.uuid = kUuid;
    m.name = QStringLiteral("abc");
    m.kind = QString::fromLatin1(kDiscovererHowdy);
    m.appId = QStringLiteral("KB23");
    m.appVersion = QStringLiteral("1.0");
    m.port = 51337;
    return m;
}

} // namespace

TEST(DiscoveryMessage, GreetingHasTheFixedLayout)
{
    const QByteArray expected = QByteArray("vyxD") + QByteArray::fromHex("00112233445566778899aabbccddeeff")
        + wireString("abc") + wireString("DISCOVERER_HOWDY_") + wireString("KB23") + wireString("1.0")
        + QByteArray::fromHex("C889");
    const QByteArray bytes = encodeMessage(greeting());
    EXPECT_EQ(bytes.size(), 92);
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    const Message back = decodeMessage(bytes);
    EXPECT_EQ(back, greeting());
    EXPECT_EQ(back.port, 51337);
}

TEST(DiscoveryMessage, NullAndEmptyAndNonAsciiStringsSurvive)
{
    Message m = greeting();
    m.name = QString();
    m.appId = QString("");
    m.appVersion = QString::fromUtf8("ü2");
    const QByteArray bytes = encodeMessage(m);
    EXPECT_EQ(bytes.mid(20, 4).toHex(), "ffffffff");
    const Message back = decodeMessage(bytes);
    EXPECT_TRUE(back.name.isNull());
    EXPECT_FALSE(back.appId.isNull());
    EXPECT_TRUE(back.appId.isEmpty());
    EXPECT_EQ(back.appVersion, QString::fromUtf8("ü2"));
    EXPECT_EQ(back, m);
}

TEST(DiscoveryMessage, DamagedDatagramsDecodeAsTheStreamYields)
{
    const QByteArray good = encodeMessage(greeting());
    // Offsets within the greeting: name at 20, kind at 30, appId at 68, appVersion at 80, port 90.
    struct Case
    {
        const char* what;
        QByteArray bytes;
        Message expected;
        bool restKnown = true; // false: what follows a corrupt field is whatever the bytes say
    };
    Message afterKind = greeting();
    afterKind.appId = QString("");
    afterKind.appVersion = QString("");
    afterKind.port = 0;
    Message midAppId = afterKind;
    midAppId.appId = QString(); // data ends early: null
    Message oddCount = greeting();
    oddCount.kind = QString(); // odd count: null; the stream reads on from after the count
    QByteArray odd = good;
    odd[33] = 0x21;
    Message shortUuid;
    shortUuid.name = QString("");
    shortUuid.kind = QString("");
    shortUuid.appId = QString("");
    shortUuid.appVersion = QString("");
    QByteArray lowerMagic = good;
    lowerMagic[3] = 'd';

    const Case cases[] = {
        { "empty", QByteArray(), Message() },
        { "three bytes", QByteArray("vyx"), Message() },
        { "fourth byte lower case", lowerMagic, Message() },
        { "extra bytes after the port", good + QByteArray("trailing"), greeting() },
        { "cut after kind", good.left(68), afterKind },
        { "cut inside appId", good.left(74), midAppId },
        { "odd kind count", odd, oddCount, false },
        { "magic then part of a uuid", good.left(10), shortUuid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Message m = decodeMessage(c.bytes);
        EXPECT_EQ(m.uuid, c.expected.uuid);
        EXPECT_EQ(m.name.isNull(), c.expected.name.isNull());
        EXPECT_EQ(m.name, c.expected.name);
        EXPECT_EQ(m.kind.isNull(), c.expected.kind.isNull());
        EXPECT_EQ(m.kind, c.expected.kind);
        if (!c.restKnown) {
            continue;
        }
        EXPECT_EQ(m.appId.isNull(), c.expected.appId.isNull());
        EXPECT_EQ(m.appVersion, c.expected.appVersion);
        EXPECT_EQ(m.port, c.expected.port);
    }
}

TEST(DiscoveryMessage, BadMagicLeavesTheRecordUntouched)
{
    Message m = greeting();
    QByteArray bytes("vyxd");
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    stream >> m;
    EXPECT_EQ(m, greeting());
}
