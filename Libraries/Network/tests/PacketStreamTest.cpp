#include "LoopbackUnits.h"

#include "Network/PacketStream.h"

#include <TestSupport/LogCapture.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;

namespace {

constexpr int kWaitMs = 10000;

QByteArray frame(const QByteArray& payload)
{
    return PacketFramer::prefix(payload.size()) + payload;
}

QList<QByteArray> drain(PacketStream& stream)
{
    QList<QByteArray> out;
    while (stream.packetsAvailable() > 0) {
        out << stream.nextPacket();
    }
    return out;
}

QByteArray readAllFrom(QTcpSocket* peer, int want)
{
    QByteArray got;
    QTest::qWaitFor(
        [&] {
            got += peer->readAll();
            return got.size() >= want;
        },
        kWaitMs);
    return got;
}

} // namespace

TEST(PacketStream, BytesWaitingBeforeConstructionAreFramedAtOnce)
{
    nettest::SocketPair pair;
    ASSERT_TRUE(pair.open());
    pair.peer->write(frame("one") + frame("") + frame("three"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pair.ours->bytesAvailable() >= 20; }, kWaitMs));
    PacketStream stream(pair.ours);
    EXPECT_EQ(drain(stream), QList<QByteArray>({ "one", "", "three" }));
    EXPECT_TRUE(stream.nextPacket().isNull());
}

TEST(PacketStream, ByteWiseDeliveryYieldsEachPacketOnce)
{
    nettest::SocketPair pair;
    ASSERT_TRUE(pair.open());
    PacketStream stream(pair.ours);
    QSignalSpy ready(&stream, &PacketStream::packetReady);
    const QList<QByteArray> payloads { "abc", "", QByteArray(70, 'q') };
    QByteArray bytes;
    for (const auto& p : payloads) {
        bytes += frame(p);
    }
    // A relay that hands over one byte at a time, each only after the previous one arrived.
    for (char c : bytes) {
        pair.peer->write(&c, 1);
        ASSERT_TRUE(pair.peer->waitForBytesWritten(kWaitMs));
        const int64_t before = pair.ours->bytesAvailable();
        QTest::qWaitFor([&] { return pair.ours->bytesAvailable() != before || ready.count() > 0; }, 50);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == payloads.size(); }, kWaitMs));
    EXPECT_EQ(drain(stream), payloads);
}

TEST(PacketStream, BadLengthAbortsTheConnectionKeepingWhatCameBefore)
{
    for (int32_t bad : { 65535, -5 }) {
        nettest::SocketPair pair;
        ASSERT_TRUE(pair.open());
        testsupport::LogCapture log;
        PacketStream stream(pair.ours);
        QSignalSpy disconnected(&stream, &PacketStream::disconnected);
        const QString id = pair.ours->getSocketID();
        pair.peer->write(frame("before") + PacketFramer::prefix(bad) + frame("after"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected.count() > 0; }, kWaitMs)) << bad;
        EXPECT_TRUE(log.contains(bad < 0 ? "Negative packet size received." : "Invalidly large packet received."));
        EXPECT_EQ(stream.socket(), nullptr);
        EXPECT_EQ(SocketManager::getSocketByID(id), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pair.peer->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        EXPECT_EQ(drain(stream), QList<QByteArray>({ "before" }));
    }
}

TEST(PacketStream, SendRefusesOversizedPayloadsWritingNothing)
{
    nettest::SocketPair pair;
    ASSERT_TRUE(pair.open());
    PacketStream stream(pair.ours);
    testsupport::LogCapture log;
    EXPECT_FALSE(stream.sendPacket(QByteArray(65535, 'x')));
    EXPECT_FALSE(stream.sendPacket(QByteArray(70000, 'x')));
    EXPECT_TRUE(log.contains("Invalidly large packet sent."));
    EXPECT_TRUE(stream.sendPacket(QByteArray(65534, 'y')));
    EXPECT_TRUE(stream.sendPacket(QByteArray()));
    const QByteArray got = readAllFrom(pair.peer, 4 + 65534 + 4);
    EXPECT_EQ(got, frame(QByteArray(65534, 'y')) + frame({}));
}

TEST(PacketStream, SendOnALostSocketFailsAndReportsIt)
{
    nettest::SocketPair pair;
    ASSERT_TRUE(pair.open());
    PacketStream stream(pair.ours);
    QSignalSpy disconnected(&stream, &PacketStream::disconnected);
    pair.peer->write(frame("kept"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.packetsAvailable() == 1; }, kWaitMs));
    pair.peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.socket() == nullptr; }, kWaitMs));
    EXPECT_GE(disconnected.count(), 1);
    const int before = disconnected.count();
    EXPECT_FALSE(stream.sendPacket("x"));
    EXPECT_EQ(disconnected.count(), before + 1);
    EXPECT_EQ(stream.nextPacket(), "kept");
}

TEST(PacketStream, APeerThatDoesNotReadMeetsTheUnsentLimit)
{
    nettest::SocketPair pair;
    ASSERT_TRUE(pair.open());
    PacketStream stream(pair.ours);
    const QByteArray payload(60000, 'p');
    int sent = 0;
    // No event loop runs here, so nothing leaves Qt's buffer: the limit must stop us.
    for (int i = 0; i < 200 && stream.sendPacket(payload); ++i) {
        ++sent;
    }
    EXPECT_LT(sent, 200);
    EXPECT_LE(pair.ours->bytesToWrite(), PacketStream::kMaxUnsentBytes);
    EXPECT_GT(pair.ours->bytesToWrite(), PacketStream::kMaxUnsentBytes - 2 * 60004);
    EXPECT_NE(stream.socket(), nullptr) << "refusing is not a disconnect";
}

TEST(PacketStream, AFastPeerIsHeldBackUntilPacketsAreTaken)
{
    nettest::SocketPair pair;
    ASSERT_TRUE(pair.open());
    PacketStream stream(pair.ours);
    const QByteArray payload(65000, 'f');
    const int total = 120; // about 7.8 MiB, more than the queue may hold
    QByteArray all;
    for (int i = 0; i < total; ++i) {
        all += frame(payload);
    }
    pair.peer->write(all);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.queuedBytes() >= PacketStream::kMaxQueuedBytes; }, kWaitMs));
    // Held back: reading pauses at the bound and the rest waits in TCP.
    EXPECT_LE(stream.queuedBytes(), PacketStream::kMaxQueuedBytes + 65 * 1024);
    EXPECT_LE(pair.ours->bytesAvailable(), PacketStream::kSocketReadBufferSize);
    int received = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (stream.packetsAvailable() > 0) {
                EXPECT_EQ(stream.nextPacket().size(), payload.size());
                ++received;
            }
            return received == total;
        },
        kWaitMs * 3));
}
