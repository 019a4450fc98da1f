// Channel records: golden bytes of the writer and a reader that checks every length against the
// bytes that are really there.
#include "StateMap/StateChannel.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include "LengthPrefixProtocol.h"
#include "StateMapTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <QIODevice>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

// A map that records what its channel delivers instead of applying it.
class RecordingChannel : public StateChannel
{
public:
    RecordingChannel()
        : StateChannel(vyx::weakptr<PipeWriterInterface>())
    { }
    void stateReplace(const std::string& path, const State& state) override { calls.push_back({ 1, path, state }); }
    void stateModify(const std::string& path, const State& state) override { calls.push_back({ 2, path, state }); }
    void stateRequest(const std::string& path, State& state) override
    {
        calls.push_back({ 3, path, state });
        state = answer;
    }
    void stateInfo(const std::string& path, const State& state) override { calls.push_back({ 4, path, state }); }

    struct Call
    {
        int type;
        std::string path;
        State state;
    };
    std::vector<Call> calls;
    State answer;
};

// Claims a message at every call without taking a byte off the stream. It gives up after many
// calls, so that a handler without a guard fails the test instead of hanging it.
class StuckProtocol : public MessageHandler::Protocol
{
public:
    explicit StuckProtocol(int* calls)
        : m_calls(calls)
    { }
    bool readMessage(QIODevice*, QByteArray& message) override
    {
        if (++*m_calls > 1000) {
            return false;
        }
        message = QByteArray("x");
        return true;
    }

private:
    int* m_calls;
};

QByteArray content(const QByteArray& record)
{
    return record.mid(4);
}

QByteArray int32(int32_t value)
{
    char bytes[4];
    statebytes::putInt32(bytes, 0, value);
    return QByteArray(bytes, 4);
}

} // namespace

TEST(ChannelRecord, GoldenBytes)
{
    // Request for "/A": 14 bytes, content length 10.
    EXPECT_EQ(StateChannel::encodeRecord(StateChannel::Request, "/A", State()),
        hex("0a000000"
            "03000000"
            "02000000"
            "2f41"));
    // Replace of a 4-byte state: 26 bytes, content length 22.
    char* d = nullptr;
    State colour(StateTypes::Color, 4, &d);
    statebytes::putUInt32(d, 0, 0x44332211u);
    EXPECT_EQ(StateChannel::encodeRecord(StateChannel::Replace, "/A", colour),
        hex("16000000"
            "01000000"
            "02000000"
            "2f41"
            "10000000"
            "04000000"
            "11223344"));
    // A state without bytes carries type and size only; an empty path has length 0.
    EXPECT_EQ(StateChannel::encodeRecord(StateChannel::Info, "", State(StateTypes::ByteArray, 0)),
        hex("10000000"
            "04000000"
            "00000000"
            "0f000000"
            "00000000"));
    // The thread's buffer is reused: a short record after a long one is still exact.
    const State big = StringTranslator::createInitialState(std::string(5000, 'x'), false);
    EXPECT_EQ(StateChannel::encodeRecord(StateChannel::Modify, "/B", big).size(), 4 + 16 + 2 + 5002);
    EXPECT_EQ(StateChannel::encodeRecord(StateChannel::Request, "/A", State()).size(), 14);
    MessageWriter::invalidateThreadStorageBuffer();
    EXPECT_EQ(StateChannel::encodeRecord(StateChannel::Request, "/A", State()).size(), 14);
}

TEST(ChannelRecord, RoundTripThroughAHandler)
{
    vyx::refptr<RecordingChannel> channel = vyx::make<RecordingChannel>();
    MessageHandler handler;
    handler.setProtocol(new LengthPrefixProtocol);
    channel->setMessageHandlers({ &handler });

    const State text = StringTranslator::createInitialState("hello", true);
    QByteArray stream = StateChannel::encodeRecord(StateChannel::Replace, "/P", text)
        + StateChannel::encodeRecord(StateChannel::Modify, "/Q", CLTUtils::makeAddChild("c", "T"))
        + StateChannel::encodeRecord(StateChannel::Info, "/R", State(StateTypes::ByteArray, 0));
    const QByteArray partial = StateChannel::encodeRecord(StateChannel::Request, "/S", State());
    stream += partial.left(6);

    handler.write(stream.constData(), stream.size());
    EXPECT_EQ(channel->process(), 3);
    ASSERT_EQ(channel->calls.size(), 3u);
    EXPECT_EQ(channel->calls[0].type, 1);
    EXPECT_EQ(channel->calls[0].path, "/P");
    EXPECT_TRUE(channel->calls[0].state.equals(text));
    EXPECT_EQ(channel->calls[1].type, 2);
    EXPECT_EQ(channel->calls[1].state.type(), StateTypes::ModifyAddChild);
    EXPECT_EQ(channel->calls[2].type, 4);
    EXPECT_EQ(channel->calls[2].state.size(), 0);

    // The incomplete record stays until its rest arrives.
    const QByteArray rest = partial.mid(6);
    handler.write(rest.constData(), rest.size());
    EXPECT_EQ(channel->process(), 1);
    ASSERT_EQ(channel->calls.size(), 4u);
    EXPECT_EQ(channel->calls[3].type, 3);
    EXPECT_EQ(channel->calls[3].path, "/S");
}

TEST(ChannelRecord, RequestsAreAnsweredOnlyWithAValue)
{
    vyx::refptr<RecordingPipe> pipe = vyx::make<RecordingPipe>();
    vyx::refptr<RecordingChannel> channel = vyx::make<RecordingChannel>();
    channel->setPipeWriter(vyx::weakptr<PipeWriterInterface>(pipe));
    EXPECT_TRUE(channel->processMessage(content(StateChannel::encodeRecord(StateChannel::Request, "/X", State()))));
    EXPECT_TRUE(pipe->taken().isEmpty());
    channel->answer = StringTranslator::createInitialState("v", false);
    EXPECT_TRUE(channel->processMessage(content(StateChannel::encodeRecord(StateChannel::Request, "/X", State()))));
    const QList<QByteArray> records = pipe->taken();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0], StateChannel::encodeRecord(StateChannel::Info, "/X", channel->answer));
}

TEST(ChannelRecord, WithoutPipeOnlyReplacesLoopBack)
{
    vyx::refptr<RecordingChannel> channel = vyx::make<RecordingChannel>();
    channel->sendStateRequest("/A");
    channel->sendStateInfo("/A", State());
    channel->sendStateModify("/A", State());
    EXPECT_TRUE(channel->calls.empty());
    channel->sendStateReplace("/A", StateTypes::doubleValue(1.0));
    ASSERT_EQ(channel->calls.size(), 1u);
    EXPECT_EQ(channel->calls[0].type, 1);
}

TEST(ChannelRecord, MalformedRecordsAreRefusedWithAMessage)
{
    vyx::refptr<RecordingChannel> channel = vyx::make<RecordingChannel>();
    const QString function = "int StateChannel::processMessageHandler(MessageHandler*, int)";
    struct Case
    {
        const char* name;
        QByteArray message;
        const char* warning; // null: skipped silently
    };
    const QByteArray path = int32(2) + QByteArray("/A");
    const Case cases[] = {
        { "short type", hex("0100"), "Error reading message type" },
        { "unknown type", int32(9) + path, nullptr },
        { "no path length", int32(1) + hex("02"), "Error reading path length: 1" },
        { "negative path length", int32(1) + int32(-1) + QByteArray("/A"), "Error reading path length: 1" },
        { "path length 65536", int32(4) + int32(65536) + QByteArray(65536, 'p'), "Error reading path length: 4" },
        { "short path", int32(1) + int32(5) + QByteArray("/A"), "Error reading path" },
        { "no state type", int32(1) + path + hex("0800"), "Error reading State::type()" },
        { "no state size", int32(1) + path + int32(8), "Error reading State::_size" },
        { "negative state size", int32(1) + path + int32(8) + int32(-2), "Error reading State::_size" },
        { "state 1048577", int32(1) + path + int32(15) + int32(1048577), "Error reading State::_size" },
        { "short state", int32(1) + path + int32(15) + int32(10) + QByteArray(9, 'b'), "Error reading State::_data" },
        { "ring buffer from outside", int32(1) + path + int32(24) + int32(20) + QByteArray(20, 'r'),
            "Refused in-process state type 24" },
    };
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        EXPECT_FALSE(channel->processMessage(c.message)) << c.name;
        if (c.warning) {
            EXPECT_TRUE(log.contains(QtWarningMsg, function + " " + c.warning))
                << c.name << ": " << log.texts().join("|").toStdString();
        } else {
            EXPECT_TRUE(log.texts().isEmpty()) << c.name;
        }
    }
    EXPECT_TRUE(channel->calls.empty());

    // The limits themselves are accepted when that many bytes follow; a NUL ends the path.
    EXPECT_TRUE(channel->processMessage(int32(4) + int32(65535) + QByteArray(65535, 'p') + int32(15) + int32(0)));
    EXPECT_TRUE(channel->processMessage(
        int32(1) + int32(4) + QByteArray("/A\0x", 4) + int32(15) + int32(1048576) + QByteArray(1048576, 's')));
    ASSERT_EQ(channel->calls.size(), 2u);
    EXPECT_EQ(channel->calls[0].path.size(), 65535u);
    EXPECT_EQ(channel->calls[1].path, "/A");
    EXPECT_EQ(channel->calls[1].state.size(), 1048576);
}

TEST(ChannelRecord, HandlerKeepsGoingAfterABadMessage)
{
    vyx::refptr<StateMap> map = makeMap();
    MessageHandler handler;
    handler.setProtocol(new LengthPrefixProtocol);
    const QByteArray bad = int32(8) + int32(1) + int32(100);
    const QByteArray good
        = StateChannel::encodeRecord(StateChannel::Replace, "/Good", StringTranslator::createInitialState("ok", false));
    const QByteArray stream = bad + good;
    handler.write(stream.constData(), stream.size());
    handler.collectMessages();
    testsupport::LogCapture log;
    EXPECT_EQ(map->processMessageHandler(&handler, -1), 2);
    EXPECT_EQ(map->getProperty("/Good")->translatorAs<StringTranslator>()->string(), "ok");
    EXPECT_TRUE(log.contains("Error reading path"));

    // takeMessages hands out at most the asked number, oldest first.
    handler.write(good.constData(), good.size());
    handler.write(good.constData(), good.size());
    handler.collectMessages();
    EXPECT_EQ(handler.takeMessages(1).size(), 1);
    EXPECT_EQ(handler.takeMessages(-1).size(), 1);
    EXPECT_TRUE(handler.takeMessages(5).isEmpty());
}

TEST(ChannelRecord, ProtocolThatConsumesNothingEndsTheCollection)
{
    int calls = 0;
    MessageHandler handler;
    handler.setProtocol(new StuckProtocol(&calls));
    handler.write("abcd", 4);
    handler.collectMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handler.takeMessages(-1).size(), 1);
    // The bytes stay for a later pass.
    handler.collectMessages();
    EXPECT_EQ(calls, 2);
}
