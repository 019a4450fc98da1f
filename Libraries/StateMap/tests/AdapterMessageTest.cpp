#include "StateMap/AdapterMessage.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace AdapterMessage;

namespace {

QByteArray encoded(const Message& message)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    encodeMessage(&buffer, message);
    return buffer.data();
}

Message make(MessageType type, const QString& path, const QString& value = QString(), qint32 interval = 0)
{
    Message m;
    m.type = type;
    m.path = path;
    m.value = value;
    m.interval = interval;
    return m;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace

// Bytes as another unit sends them: QDataStream version 16, big-endian, magic "smaa".
TEST(AdapterMessageTest, GoldenBytesOfEveryKind)
{
    const struct
    {
        Message message;
        const char* bytes;
    } cases[] = {
        { make(eRegister, "/A", QString(), -1), "736d6161 000007d2 00000004 002f0041 ffffffff" },
        { make(eRegister, "/A", QString(), 250), "736d6161 000007d2 00000004 002f0041 000000fa" },
        { make(eUnregister, "/A", QStringLiteral("ignored")), "736d6161 000007d3 00000004 002f0041" },
        { make(eStateChanged, "/A", QStringLiteral("{}")), "736d6161 00000000 00000004 002f0041 00000004 007b007d" },
        { make(eSetState, "/B", QStringLiteral("x")), "736d6161 000007d1 00000004 002f0042 00000002 0078" },
        { make(eStateChanged, "/A", QString()), "736d6161 00000000 00000004 002f0041 ffffffff" },
        { make(eStateChanged, "/A", QStringLiteral("")), "736d6161 00000000 00000004 002f0041 00000000" },
        { make(MessageType(7), "/A", QStringLiteral("v"), 9), "736d6161 00000007 00000004 002f0041" },
        { make(eUnregister, QStringLiteral("/\u00e9\U0001F600")), "736d6161 000007d3 00000008 002f00e9 d83dde00" },
    };
    for (const auto& c : cases) {
        const QByteArray expected = hex(QByteArray(c.bytes).replace(' ', "").constData());
        EXPECT_EQ(encoded(c.message).toHex(), expected.toHex()) << c.bytes;

        QByteArray bytes = expected;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const Message read = decodeMessage(&buffer);
        EXPECT_EQ(read.type, c.message.type) << c.bytes;
        EXPECT_EQ(read.path, c.message.path);
        EXPECT_TRUE(buffer.atEnd());
        if (c.message.type == eStateChanged || c.message.type == eSetState) {
            EXPECT_EQ(read.value, c.message.value);
            EXPECT_EQ(read.value.isNull(), c.message.value.isNull());
        } else {
            EXPECT_TRUE(read.value.isNull());
        }
        if (c.message.type == eRegister) {
            EXPECT_EQ(read.interval, c.message.interval);
        }
    }
}

TEST(AdapterMessageTest, SeveralMessagesInOnePacketReadInOrder)
{
    QByteArray packet = encoded(make(eRegister, "/A", QString(), -1)) + encoded(make(eUnregister, "/B"));
    QBuffer buffer(&packet);
    buffer.open(QIODevice::ReadOnly);
    QList<Message> read;
    while (!buffer.atEnd()) {
        read.append(decodeMessage(&buffer));
    }
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].type, eRegister);
    EXPECT_EQ(read[0].path, "/A");
    EXPECT_EQ(read[1].type, eUnregister);
    EXPECT_EQ(read[1].path, "/B");
}

// Data from a peer that is not a whole, well-formed message never yields one.
TEST(AdapterMessageTest, BadDataIsInvalid)
{
    const struct
    {
        const char* name;
        const char* bytes;
        QDataStream::Status status;
        qint64 consumed; // -1: everything
    } cases[] = {
        { "wrong magic", "00000001 000007d3 00000004 002f0041", QDataStream::ReadCorruptData, 4 },
        { "cut inside the magic", "736d61", QDataStream::ReadPastEnd, -1 },
        { "cut inside the path", "736d6161 000007d3 00000004 002f00", QDataStream::ReadPastEnd, -1 },
        { "cut before the value", "736d6161 00000000 00000004 002f0041", QDataStream::ReadPastEnd, -1 },
        { "cut inside the interval", "736d6161 000007d2 00000004 002f0041 ffff", QDataStream::ReadPastEnd, -1 },
        { "odd byte count", "736d6161 000007d3 00000003 002f00", QDataStream::ReadCorruptData, -1 },
        { "byte count past the end", "736d6161 00000000 7ffffffe 002f", QDataStream::ReadPastEnd, -1 },
        { "lone high surrogate", "736d6161 000007d3 00000004 002fd800", QDataStream::ReadCorruptData, -1 },
        { "lone low surrogate", "736d6161 000007d3 00000004 dc00002f", QDataStream::ReadCorruptData, -1 },
        { "bad text in the value", "736d6161 00000000 00000002 002f 00000002 dfff", QDataStream::ReadCorruptData, -1 },
    };
    for (const auto& c : cases) {
        QByteArray bytes = hex(QByteArray(c.bytes).replace(' ', "").constData());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        stream.setVersion(kStreamVersion);
        Message message;
        message.type = eRegister;
        stream >> message;
        EXPECT_EQ(message.type, eInvalid) << c.name;
        EXPECT_EQ(stream.status(), c.status) << c.name;
        EXPECT_EQ(buffer.pos(), c.consumed < 0 ? bytes.size() : c.consumed) << c.name;
    }
}

TEST(AdapterMessageTest, DescribeForTheDebugLog)
{
    EXPECT_EQ(describe(make(eRegister, "/A", QString(), -1)), "AdapterMessage::Message(eRegister /A, -1ms)");
    EXPECT_EQ(describe(make(eSetState, "/A", "{}")), "AdapterMessage::Message(eSetState /A, {})");
    EXPECT_EQ(describe(make(eUnregister, "/A")), "AdapterMessage::Message(eUnregister /A)");
    EXPECT_EQ(describe(make(MessageType(7), "/A")), "AdapterMessage::Message(eInvalid /A)");
}
