#pragma once

#include "StateMap/State.h"

#include <vyx/refcounted.h>

#include <QByteArray>
#include <QList>
#include <QReadWriteLock>

#include <atomic>
#include <memory>
#include <string>

class QIODevice;
namespace vyxUtils {
class RingBuffer;
}

// The writer end of a pipe to another process: it receives whole channel records, from any thread.
class PipeWriterInterface : public vyx::refcounted
{
public:
    virtual void write(const char* data, int size) = 0;
};

// Collects the bytes that arrive from another process and cuts them into messages with a pluggable
// protocol. The owner of the connection calls `write` and `collectMessages` on one thread (or keeps
// them from overlapping); the channel takes the messages with `takeMessages`.
class MessageHandler
{
public:
    // Cuts one complete message (the record content, starting with the message type) off the
    // device; false when no complete message is there yet.
    class Protocol
    {
    public:
        virtual ~Protocol() = default;
        virtual bool readMessage(QIODevice* device, QByteArray& message) = 0;
    };

    MessageHandler();
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Takes ownership of `protocol`. A protocol set earlier is not deleted by this call.
    void setProtocol(Protocol* protocol);
    void write(const char* data, int length);
    void collectMessages();
    // The first `count` collected messages (all of them for -1); the rest stay in order.
    QList<QByteArray> takeMessages(int count);

private:
    Protocol* m_protocol = nullptr;
    QReadWriteLock m_lock;
    std::unique_ptr<vyxUtils::RingBuffer> m_buffer;
    QList<QByteArray> m_messages;
};

// Builds one outgoing record in the calling thread's own buffer, reused for every record of that
// thread, so that sending allocates nothing once the buffer is large enough.
class MessageWriter
{
public:
    explicit MessageWriter(int capacity);

    void writeInt32(int32_t value);
    void writeBytes(const char* data, int length);
    // Stores the content length in the reserved first four bytes.
    void finish();
    const char* data() const;
    // The bytes written so far, the length field included.
    int size() const { return 4 + m_written; }

    static void invalidateThreadStorageBuffer();

private:
    void ensure(int more);

    QByteArray* m_buffer;
    char* m_position;
    int m_written = 0;
};

// The base of the property map through which every message to the other side passes. Records are
// little-endian: content length, message type, path length, path, then (all but requests) state
// type, state size and state bytes.
class StateChannel : public vyx::refcounted
{
public:
    enum MessageType : int32_t
    {
        Replace = 1,
        Modify = 2,
        Request = 3,
        Info = 4,
    };

    // Limits on received records.
    static constexpr uint32_t kMaxPathLength = 65535;
    static constexpr uint32_t kMaxStateSize = 1048576;

    explicit StateChannel(const vyx::weakptr<PipeWriterInterface>& pipeWriter);
    ~StateChannel() override;

    virtual void stateReplace(const std::string& path, const State& state) = 0;
    virtual void stateModify(const std::string& path, const State& state) = 0;
    virtual void stateRequest(const std::string& path, State& state) = 0;
    virtual void stateInfo(const std::string& path, const State& state) = 0;

    void setPipeWriter(vyx::weakptr<PipeWriterInterface> pipeWriter);
    void setMessageHandlers(const QList<MessageHandler*>& handlers);

    // Any thread. Without a live pipe writer a replace is applied to this channel's own
    // `stateReplace` at once and every other kind is dropped.
    void send(MessageType type, const std::string& path, const State& state);
    void sendStateReplace(const std::string& path, const State& state) { send(Replace, path, state); }
    void sendStateModify(const std::string& path, const State& state) { send(Modify, path, state); }
    void sendStateInfo(const std::string& path, const State& state) { send(Info, path, state); }
    void sendStateRequest(const std::string& path) { send(Request, path, State()); }

    // Collects and applies the messages of every handler; returns how many were taken.
    int process();
    // Decodes up to `maximum` messages of one handler (-1: all) and applies them. Malformed
    // records are logged and skipped. Returns the number of messages taken.
    int processMessageHandler(MessageHandler* handler, int maximum);
    // Decodes and applies one received message (the record content, type first). False when the
    // record was malformed or refused; it was then logged and nothing was applied.
    bool processMessage(const QByteArray& message);

    // Builds the record for one message as `send` hands it to a pipe writer (tests, tools).
    static QByteArray encodeRecord(MessageType type, const std::string& path, const State& state);

private:
    // The live pipe writer, or null. Taken under a spin lock held for one reference count: `send`
    // runs on the audio thread too, where no lock may block.
    vyx::refptr<PipeWriterInterface> pipeWriter() const;

    vyx::weakptr<PipeWriterInterface> m_pipeWriter;
    // Whether a pipe writer was given at all; without one `send` looks at nothing else.
    std::atomic<bool> m_hasPipeWriter { false };
    mutable std::atomic_flag m_pipeWriterLock = ATOMIC_FLAG_INIT;
    QList<MessageHandler*> m_handlers;
    mutable QReadWriteLock m_handlersLock;
};
