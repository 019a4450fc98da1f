#include "NetworkFileSharing/vyxNfsMessages.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <vector>

using namespace vyxNfsMessages;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

Message decode(const QByteArray& bytes, QDataStream::Status* status = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(kStreamVersion);
    Message m;
    stream >> m;
    if (status) {
        *status = stream.status();
    }
    return m;
}

Message header(int32_t type, quint32 id = 7)
{
    Message m;
    m.id = id;
    m.type = type;
    return m;
}

vyxSparseBitArray blocks(std::initializer_list<uint64_t> numbers)
{
    vyxSparseBitArray set;
    for (uint64_t n : numbers) {
        set.setBit(n);
    }
    return set;
}

} // namespace

TEST(NfsMessages, GoldenBytes)
{
    Message device = header(eDeviceInfo, 0);
    device.deviceName = QStringLiteral("abc");
    Message lock = header(eFileLockResponse, 1);
    lock.lockResult = vyxFileLock::FAILED;
    lock.lockLevel = vyxFileLock::SHARED;
    Message empty = header(eFileDataRequest, 2);
    Message set = header(eFileDataRequest, 2);
    set.requestedBlocks = blocks({ 5, 6, 7, 9 });
    Message nullName = header(eInfoRequest, 3);

    const std::vector<std::pair<Message, QByteArray>> cases = {
        { device, hex("666C7478 00000000 00000008 00000006 0061 0062 0063") },
        { header(eFileDeleteRequest, 1), hex("666C7478 00000001 000007DB") },
        { header(eDirectoryRelease, 1), hex("666C7478 00000001 000007D3") },
        { header(eFileRelease, 1), hex("666C7478 00000001 000007D6") },
        { header(eFileSyncRequest, 1), hex("666C7478 00000001 000007D8") },
        { header(eObjectUnavailable, 1), hex("666C7478 00000001 00000009") },
        { lock, hex("666C7478 00000001 00000007 FF 00000001") },
        { empty, hex("666C7478 00000002 000007D5 0000000000000000") },
        { set,
            hex("666C7478 00000002 000007D5 0000000000000002 0000000000000005 0000000000000007 "
                "0000000000000009 0000000000000009") },
        { nullName, hex("666C7478 00000003 000007D1 FFFFFFFF") },
    };
    for (const auto& [message, bytes] : cases) {
        EXPECT_EQ(encodeMessage(message).toHex(), bytes.toHex()) << message.type;
        const Message back = decode(bytes);
        EXPECT_EQ(back.type, message.type);
        EXPECT_EQ(back.id, message.id);
        EXPECT_EQ(encodeMessage(back).toHex(), bytes.toHex()) << message.type;
    }
    EXPECT_EQ(decode(hex("666C7478 00000001 00000007 FF 00000001")).lockResult, -1);
    EXPECT_TRUE(decode(hex("666C7478 00000003 000007D1 FFFFFFFF")).infoPath.isNull());
}

TEST(NfsMessages, EveryTypeRoundTripsItsFields)
{
    const QDateTime when(QDate(2026, 12, 18), QTime(3, 4, 5, 6), Qt::LocalTime);
    std::vector<Message> messages;
    Message m = header(eInfo);
    m.exists = true, m.isDir = true, m.flags = 0x7755, m.ctime = when, m.mtime = when.addSecs(1),
    m.atime = when.addSecs(2), m.size = 1234567890123;
    messages.push_back(m);
    m = header(eDirectoryInfo), m.directoryExists = true, m.flags = 0x200, m.fileSizeLimit = 4000000000;
    messages.push_back(m);
    m = header(eDirectoryContents), m.entries = QStringList { "Music", "a b" }, m.isFirst = true,
    m.containsDirectories = true;
    messages.push_back(m);
    m = header(eFileInfo), m.fileSize = 99, m.fileFlags = 1;
    messages.push_back(m);
    m = header(eFileData), m.offset = 8192, m.data = QByteArray(4096, 'x');
    messages.push_back(m);
    m = header(eFileWriteRequest), m.offset = 3, m.data = QByteArray(5000, 'y');
    messages.push_back(m);
    m = header(eFileDataInvalid), m.invalidBlocks = blocks({ 1, 2, 8 }), m.newFileSize = 40000;
    messages.push_back(m);
    m = header(eFileTruncateResponse), m.truncateSucceeded = true, m.truncatedSize = 12;
    messages.push_back(m);
    m = header(eFileDeleteResponse), m.deleteSucceeded = true;
    messages.push_back(m);
    m = header(eDirectoryRequest), m.directoryPath = "/Music/x";
    messages.push_back(m);
    m = header(eFileRequest), m.filePath = "/Music/x.mp3";
    messages.push_back(m);
    m = header(eFileLockRequest), m.lockLevel = vyxFileLock::EXCLUSIVE;
    messages.push_back(m);
    m = header(eFileTruncateRequest), m.truncateSize = 77;
    messages.push_back(m);

    for (const Message& original : messages) {
        const QByteArray bytes = encodeMessage(original);
        QDataStream::Status status = QDataStream::Ok;
        const Message back = decode(bytes, &status);
        EXPECT_EQ(status, QDataStream::Ok) << original.type;
        EXPECT_EQ(back.type, original.type);
        EXPECT_EQ(encodeMessage(back), bytes) << original.type;
    }
}

TEST(NfsMessages, DirectoryInfoWithoutLimitGetsTheOldDefault)
{
    const Message m = decode(hex("666C7478 00000001 00000002 01 00000200"));
    EXPECT_EQ(m.type, eDirectoryInfo);
    EXPECT_TRUE(m.directoryExists);
    EXPECT_EQ(m.fileSizeLimit, 4294967295LL);
}

TEST(NfsMessages, RefusedInputDecodesToInvalid)
{
    struct Refused
    {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Refused> cases = {
        { "bad magic", hex("666C7479 00000001 00000009") },
        { "type 12", hex("666C7478 00000001 0000000C") },
        { "type 1000", hex("666C7478 00000001 000003E8") },
        { "type 2012", hex("666C7478 00000001 000007DC") },
        { "short field", hex("666C7478 00000001 00000004 0000") },
        { "list count beyond the packet", hex("666C7478 00000001 00000003 7FFFFFFF 00000000 010101") },
        { "string count beyond the packet", hex("666C7478 00000001 000007D1 7FFFFFFE 0041") },
        { "odd string count", hex("666C7478 00000001 000007D1 00000003 004100") },
        { "range count beyond the packet", hex("666C7478 00000001 000007D5 7FFFFFFFFFFFFFFF 0000000000000001") },
        { "negative first", hex("666C7478 00000001 000007D5 0000000000000001 FFFFFFFFFFFFFFFF 0000000000000001") },
        { "reversed range", hex("666C7478 00000001 000007D5 0000000000000001 0000000000000009 0000000000000005") },
        { "overlapping ranges",
            hex("666C7478 00000001 000007D5 0000000000000002 0000000000000001 0000000000000005 "
                "0000000000000005 0000000000000006") },
        { "descending ranges",
            hex("666C7478 00000001 000007D5 0000000000000002 0000000000000009 0000000000000009 "
                "0000000000000001 0000000000000002") },
        { "file data beyond one block",
            hex("666C7478 00000001 00000005 0000000000000000 00001001") + QByteArray(4097, 'z') },
    };
    for (const Refused& c : cases) {
        QDataStream::Status status = QDataStream::Ok;
        const Message m = decode(c.bytes, &status);
        EXPECT_EQ(m.type, kInvalid) << c.name;
        EXPECT_NE(status, QDataStream::Ok) << c.name;
    }
    QDataStream::Status status = QDataStream::Ok;
    decode(hex("666C7478 00000001 000007DC"), &status);
    EXPECT_EQ(status, QDataStream::ReadCorruptData);
}

TEST(NfsMessages, TouchingRangesMergeAndNegativeCountIsEmpty)
{
    const Message merged = decode(hex("666C7478 00000001 000007D5 0000000000000002 0000000000000001 "
                                      "0000000000000003 0000000000000004 0000000000000006"));
    ASSERT_EQ(merged.type, eFileDataRequest);
    ASSERT_EQ(merged.requestedBlocks.rangeCount(), 1);
    EXPECT_EQ(merged.requestedBlocks.ranges().front().first, 1u);
    EXPECT_EQ(merged.requestedBlocks.ranges().front().last, 6u);
    const Message negative = decode(hex("666C7478 00000001 000007D5 FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(negative.type, eFileDataRequest);
    EXPECT_EQ(negative.requestedBlocks.rangeCount(), 0);
}

TEST(NfsMessages, EntryNamesThatLeaveTheirDirectoryAreDropped)
{
    Message m = header(eDirectoryContents);
    m.entries = QStringList { "ok", ".", "..", "a/b", QString("n") + QChar(0), "..x" };
    const Message back = decode(encodeMessage(m));
    ASSERT_EQ(back.type, eDirectoryContents);
    EXPECT_EQ(back.entries, (QStringList { "ok", "..x" }));
}

TEST(NfsMessages, PacketLoopResynchronisesFourBytesAtATime)
{
    Message a = header(eFileInfo, 1);
    a.fileSize = 10, a.fileFlags = 1;
    Message b = header(eDeviceInfo, 0);
    b.deviceName = "unit";
    int discarded = -1;
    auto out = decodePacket(encodeMessage(a) + encodeMessage(b), &discarded);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].type, eFileInfo);
    EXPECT_EQ(out[1].deviceName, "unit");
    EXPECT_EQ(discarded, 0);

    out = decodePacket(hex("DEADBEEF") + encodeMessage(b), &discarded);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].type, eDeviceInfo);
    EXPECT_EQ(discarded, 1);
}
