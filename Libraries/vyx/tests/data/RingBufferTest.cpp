#include "vyx/RingBuffer.h"

#include <QDataStream>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

using vyxUtils::RingBuffer;

namespace {

QByteArray pattern(int length, int seed = 0)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

QByteArray readAll(RingBuffer& buffer)
{
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const QByteArray bytes = buffer.readAll();
    buffer.close();
    return bytes;
}

} // namespace

TEST(RingBufferTest, appendedBytesFillReservedBuffersBeforeStartingNewOnes)
{
    RingBuffer buffer;
    EXPECT_STREQ(buffer.metaObject()->className(), "vyxUtils::RingBuffer");
    EXPECT_FALSE(buffer.isSequential());

    const QByteArray head = pattern(10);
    buffer.push(head.constData(), head.size());
    ASSERT_EQ(buffer.internalBufferCount(), 1);
    EXPECT_GE(buffer.internalBufferAt(0).capacity(), 65536);

    const QByteArray tail = pattern(70000, 3);
    buffer.push(tail.constData(), tail.size());
    EXPECT_EQ(buffer.size(), 70010);
    ASSERT_EQ(buffer.internalBufferCount(), 2);
    EXPECT_EQ(buffer.internalBufferAt(0).size(), buffer.internalBufferAt(0).capacity());
    EXPECT_EQ(readAll(buffer), head + tail);

    RingBuffer single;
    const QByteArray large = pattern(100000);
    single.push(large.constData(), large.size());
    ASSERT_EQ(single.internalBufferCount(), 1);
    EXPECT_EQ(single.internalBufferAt(0), large);
}

TEST(RingBufferTest, pushedArraysAreSharedNotCopied)
{
    RingBuffer buffer;
    const QByteArray shared = pattern(100);
    buffer.push(shared);
    buffer.push(QByteArray());
    EXPECT_EQ(buffer.internalBufferCount(), 1);
    EXPECT_EQ(buffer.internalBufferAt(0).constData(), shared.constData());

    // Bytes appended after a shared array go into a buffer of their own.
    buffer.push("xyz", 3);
    EXPECT_EQ(buffer.internalBufferCount(), 2);
    EXPECT_EQ(shared, pattern(100));
    EXPECT_EQ(readAll(buffer), pattern(100) + "xyz");
}

TEST(RingBufferTest, closeAndTruncateKeepsOnlyUnreadBytes)
{
    RingBuffer buffer;
    buffer.push(pattern(300));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    EXPECT_EQ(buffer.read(100), pattern(300).left(100));
    buffer.closeAndTruncate();
    EXPECT_FALSE(buffer.isOpen());
    EXPECT_EQ(buffer.size(), 200);
    EXPECT_EQ(readAll(buffer), pattern(300).mid(100));

    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.readAll();
    buffer.closeAndTruncate();
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.internalBufferCount(), 0);
}

TEST(RingBufferTest, popAcrossBufferBoundaries)
{
    RingBuffer buffer;
    buffer.push(pattern(10, 1));
    buffer.push(pattern(20, 2));

    buffer.pop(9);
    EXPECT_EQ(buffer.internalBufferCount(), 2);
    EXPECT_EQ(buffer.firstInternalBufferOffset(), 9);
    int length = 100;
    const char* data = buffer.bufferData(length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(*data, pattern(10, 1).at(9));

    buffer.pop(1);
    EXPECT_EQ(buffer.internalBufferCount(), 1);
    EXPECT_EQ(buffer.firstInternalBufferOffset(), 0);
    EXPECT_EQ(buffer.size(), 20);

    buffer.pop(5);
    length = 4;
    EXPECT_EQ(QByteArray(buffer.bufferData(length), length), pattern(20, 2).mid(5, 4));
    EXPECT_EQ(readAll(buffer), pattern(20, 2).mid(5));

    // Discarding more than is held empties the buffer instead of walking past its end.
    buffer.pop(1000);
    EXPECT_EQ(buffer.size(), 0);
    length = 10;
    EXPECT_EQ(buffer.bufferData(length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(RingBufferTest, seekToABufferBoundaryReadsTheLaterBuffer)
{
    RingBuffer buffer;
    buffer.push(QByteArray("abcd"));
    buffer.push(QByteArray("efgh"));
    buffer.push(QByteArray("ijkl"));
    buffer.pop(1);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const struct
    {
        qint64 position;
        QByteArray expected;
    } cases[] = { { 3, "efghijkl" }, { 7, "ijkl" }, { 0, "bcdefghijkl" }, { 10, "l" }, { 11, "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_TRUE(buffer.seek(c.position));
        EXPECT_EQ(buffer.readAll(), c.expected);
    }
    buffer.close();
}

TEST(RingBufferTest, readingBeyondTheEndReturnsWhatIsHeldThenNothing)
{
    RingBuffer buffer;
    buffer.push("hello", 5);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    char bytes[16];
    EXPECT_EQ(buffer.read(bytes, sizeof bytes), 5);
    EXPECT_EQ(buffer.read(bytes, sizeof bytes), 0);
    EXPECT_TRUE(buffer.atEnd());
    buffer.close();

    buffer.popFirstBuffer();
    EXPECT_EQ(buffer.size(), 0);
    buffer.clear();
    EXPECT_EQ(buffer.internalBufferCount(), 0);
}

TEST(RingBufferTest, writeThroughTheDeviceAppends)
{
    RingBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QDataStream out(&buffer);
    out << quint32(0xA1B2C3D4) << QString("deck");
    buffer.close();

    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QDataStream in(&buffer);
    quint32 number = 0;
    QString text;
    in >> number >> text;
    EXPECT_EQ(number, 0xA1B2C3D4u);
    EXPECT_EQ(text, "deck");
    buffer.closeAndTruncate();
    EXPECT_EQ(buffer.size(), 0);
}

// The buffer holds no lock: producer and consumer serialise on their own mutex, as its user does.
TEST(RingBufferTest, producerAndConsumerThreadsPassRecordsInOrder)
{
    RingBuffer buffer;
    std::mutex mutex;
    std::condition_variable changed;
    bool producerDone = false;
    constexpr quint32 kRecords = 20000;

    std::thread producer([&] {
        for (quint32 i = 0; i < kRecords; ++i) {
            QByteArray record;
            QDataStream out(&record, QIODevice::WriteOnly);
            out << i << QByteArray(int(i % 97), char(i));
            std::lock_guard<std::mutex> lock(mutex);
            if (i % 3 == 0)
                buffer.push(record);
            else
                buffer.push(record.constData(), record.size());
            changed.notify_one();
        }
        std::lock_guard<std::mutex> lock(mutex);
        producerDone = true;
        changed.notify_one();
    });

    quint32 expected = 0;
    std::unique_lock<std::mutex> lock(mutex);
    while (expected < kRecords) {
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return buffer.size() > 0 || producerDone; }));
        buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QDataStream in(&buffer);
        qint64 consumed = 0;
        for (;;) {
            in.startTransaction();
            quint32 index = 0;
            QByteArray payload;
            in >> index >> payload;
            if (!in.commitTransaction())
                break;
            ASSERT_EQ(index, expected);
            ASSERT_EQ(payload, QByteArray(int(index % 97), char(index)));
            ++expected;
            consumed = buffer.pos();
        }
        buffer.close();
        buffer.pop(int(consumed));
        if (producerDone && buffer.size() == 0)
            break;
    }
    lock.unlock();
    producer.join();
    EXPECT_EQ(expected, kRecords);
    EXPECT_EQ(buffer.size(), 0);
}
