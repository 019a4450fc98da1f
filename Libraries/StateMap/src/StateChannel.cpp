#include "StateMap/StateChannel.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <vyx/RingBuffer.h>

#include <QReadLocker>
#include <QWriteLocker>

#include <cstring>
#include <utility>

namespace {

const char* const kProcessFunction = "int StateChannel::processMessageHandler(MessageHandler*, int)";

// One received record, read from its first byte to its last; every read is checked against what
// is really there.
class RecordReader
{
public:
    explicit RecordReader(const QByteArray& bytes)
        : m_bytes(bytes)
    { }

    int remaining() const { return m_bytes.size() - m_position; }
    bool readInt32(int32_t* value)
    {
        if (remaining() < 4) {
            return false;
        }
        *value = statebytes::getInt32(m_bytes.constData(), m_position);
        m_position += 4;
        return true;
    }
    const char* take(int count)
    {
        const char* p = m_bytes.constData() + m_position;
        m_position += count;
        return p;
    }

private:
    const QByteArray& m_bytes;
    int m_position = 0;
};

// Any thread builds its records in its own buffer.
thread_local QByteArray* t_buffer = nullptr;
thread_local std::unique_ptr<QByteArray> t_bufferOwner;

QByteArray* threadBuffer()
{
    if (!t_buffer) {
        t_bufferOwner = std::make_unique<QByteArray>();
        t_buffer = t_bufferOwner.get();
    }
    return t_buffer;
}

int recordContentLength(StateChannel::MessageType type, const std::string& path, const State& state)
{
    const int pathLength = static_cast<int>(path.size());
    return type == StateChannel::Request ? 8 + pathLength : 16 + pathLength + state.size();
}

void writeRecord(MessageWriter& writer, StateChannel::MessageType type, const std::string& path, const State& state)
{
    writer.writeInt32(type);
    writer.writeInt32(static_cast<int32_t>(path.size()));
    writer.writeBytes(path.data(), static_cast<int>(path.size()));
    if (type != StateChannel::Request) {
        writer.writeInt32(state.type());
        writer.writeInt32(state.size());
        if (state.size() > 0 && state.data()) {
            writer.writeBytes(state.data(), state.size());
        }
    }
    writer.finish();
}

} // namespace

// ---- MessageHandler -----------------------------------------------------------------------------

MessageHandler::MessageHandler()
    : m_buffer(std::make_unique<vyxUtils::RingBuffer>())
{ }

MessageHandler::~MessageHandler()
{
    delete m_protocol;
}

void MessageHandler::setProtocol(Protocol* protocol)
{
    m_protocol = protocol;
}

void MessageHandler::write(const char* data, int length)
{
    if (length <= 0 || !data) {
        return;
    }
    m_buffer->push(data, length);
}

void MessageHandler::collectMessages()
{
    QWriteLocker locker(&m_lock);
    if (!m_protocol) {
        return;
    }
    // Opening puts the read cursor at the oldest byte held.
    if (!m_buffer->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return;
    }
    qint64 consumed = 0;
    while (!m_buffer->atEnd()) {
        QByteArray message;
        if (!m_protocol->readMessage(m_buffer.get(), message)) {
            break;
        }
        const qint64 position = m_buffer->pos();
        if (!message.isNull()) {
            m_messages.append(message);
        }
        // A protocol that claims a message but consumes nothing would spin here forever.
        if (position <= consumed) {
            break;
        }
        consumed = position;
    }
    m_buffer->close();
    if (consumed > 0) {
        m_buffer->pop(static_cast<int>(consumed));
    }
}

QList<QByteArray> MessageHandler::takeMessages(int count)
{
    QWriteLocker locker(&m_lock);
    if (count < 0 || count >= m_messages.size()) {
        QList<QByteArray> all;
        all.swap(m_messages);
        return all;
    }
    QList<QByteArray> taken = m_messages.mid(0, count);
    m_messages.erase(m_messages.begin(), m_messages.begin() + count);
    return taken;
}

// ---- MessageWriter ------------------------------------------------------------------------------

MessageWriter::MessageWriter(int capacity)
    : m_buffer(threadBuffer())
{
    if (capacity + 3 >= m_buffer->size()) {
        m_buffer->resize(capacity + 4);
    }
    m_buffer->detach();
    m_position = m_buffer->data() + 4;
}

void MessageWriter::ensure(int more)
{
    const int needed = 4 + m_written + more;
    if (needed > m_buffer->size()) {
        m_buffer->resize(needed);
        m_position = m_buffer->data() + 4 + m_written;
    }
}

void MessageWriter::writeInt32(int32_t value)
{
    ensure(4);
    statebytes::putInt32(m_position, 0, value);
    m_position += 4;
    m_written += 4;
}

void MessageWriter::writeBytes(const char* data, int length)
{
    if (length <= 0) {
        return;
    }
    ensure(length);
    std::memcpy(m_position, data, static_cast<size_t>(length));
    m_position += length;
    m_written += length;
}

void MessageWriter::finish()
{
    statebytes::putInt32(m_buffer->data(), 0, m_written);
}

const char* MessageWriter::data() const
{
    return m_buffer->constData();
}

void MessageWriter::invalidateThreadStorageBuffer()
{
    t_bufferOwner.reset();
    t_buffer = nullptr;
}

// ---- StateChannel -------------------------------------------------------------------------------

StateChannel::StateChannel(const vyx::weakptr<PipeWriterInterface>& pipeWriter)
    : m_pipeWriter(pipeWriter)
    , m_hasPipeWriter(!pipeWriter.isEmpty())
{ }

StateChannel::~StateChannel() = default;

void StateChannel::setPipeWriter(vyx::weakptr<PipeWriterInterface> pipeWriter)
{
    const bool present = !pipeWriter.isEmpty();
    while (m_pipeWriterLock.test_and_set(std::memory_order_acquire)) { }
    std::swap(m_pipeWriter, pipeWriter);
    m_hasPipeWriter.store(present, std::memory_order_release);
    m_pipeWriterLock.clear(std::memory_order_release);
    // The previous weak pointer goes here, outside the lock.
}

vyx::refptr<PipeWriterInterface> StateChannel::pipeWriter() const
{
    if (!m_hasPipeWriter.load(std::memory_order_acquire)) {
        return vyx::refptr<PipeWriterInterface>();
    }
    vyx::weakptr<PipeWriterInterface> writer;
    while (m_pipeWriterLock.test_and_set(std::memory_order_acquire)) { }
    writer = m_pipeWriter;
    m_pipeWriterLock.clear(std::memory_order_release);
    return writer.lock();
}

void StateChannel::setMessageHandlers(const QList<MessageHandler*>& handlers)
{
    QWriteLocker locker(&m_handlersLock);
    m_handlers = handlers;
}

void StateChannel::send(MessageType type, const std::string& path, const State& state)
{
    if (vyx::refptr<PipeWriterInterface> writer = pipeWriter()) {
        MessageWriter record(recordContentLength(type, path, state));
        writeRecord(record, type, path, state);
        writer->write(record.data(), record.size());
        return;
    }
    if (type == Replace) {
        stateReplace(path, state);
    }
}

QByteArray StateChannel::encodeRecord(MessageType type, const std::string& path, const State& state)
{
    MessageWriter record(recordContentLength(type, path, state));
    writeRecord(record, type, path, state);
    return QByteArray(record.data(), record.size());
}

int StateChannel::process()
{
    QList<MessageHandler*> handlers;
    {
        QReadLocker locker(&m_handlersLock);
        handlers = m_handlers;
    }
    int total = 0;
    for (MessageHandler* handler : handlers) {
        handler->collectMessages();
        total += processMessageHandler(handler, -1);
    }
    return total;
}

int StateChannel::processMessageHandler(MessageHandler* handler, int maximum)
{
    if (!handler) {
        return 0;
    }
    const QList<QByteArray> messages = handler->takeMessages(maximum);
    for (const QByteArray& message : messages) {
        processMessage(message);
    }
    return messages.size();
}

bool StateChannel::processMessage(const QByteArray& message)
{
    RecordReader reader(message);
    int32_t type = 0;
    if (!reader.readInt32(&type)) {
        qCWarning(log_vyx_statemap_channel) << kProcessFunction << "Error reading message type";
        return false;
    }
    if (type != Replace && type != Modify && type != Request && type != Info) {
        return false;
    }
    int32_t pathLength = 0;
    if (!reader.readInt32(&pathLength) || static_cast<uint32_t>(pathLength) > kMaxPathLength) {
        qCWarning(log_vyx_statemap_channel) << kProcessFunction << "Error reading path length:" << type;
        return false;
    }
    if (reader.remaining() < pathLength) {
        qCWarning(log_vyx_statemap_channel) << kProcessFunction << "Error reading path";
        return false;
    }
    const char* pathBytes = reader.take(pathLength);
    const void* zero = std::memchr(pathBytes, 0, static_cast<size_t>(pathLength));
    const std::string path(pathBytes,
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - pathBytes) : static_cast<size_t>(pathLength));

    if (type == Request) {
        State answer;
        stateRequest(path, answer);
        if (answer.type() != -1) {
            send(Info, path, answer);
        }
        return true;
    }

    int32_t stateType = 0;
    if (!reader.readInt32(&stateType)) {
        qCWarning(log_vyx_statemap_channel) << kProcessFunction << "Error reading State::type()";
        return false;
    }
    int32_t stateSize = 0;
    if (!reader.readInt32(&stateSize) || static_cast<uint32_t>(stateSize) > kMaxStateSize) {
        qCWarning(log_vyx_statemap_channel) << kProcessFunction << "Error reading State::_size";
        return false;
    }
    if (reader.remaining() < stateSize) {
        qCWarning(log_vyx_statemap_channel) << kProcessFunction << "Error reading State::_data";
        return false;
    }
    // A ring-buffer handle names storage of the process that made it; from outside it is either
    // meaningless or an attempt to reach memory, so it never enters the tree this way.
    if (!StateTypes::mayCrossProcess(stateType)) {
        qCWarning(log_vyx_statemap_channel) << kProcessFunction << "Refused in-process state type" << stateType;
        return false;
    }
    State state;
    if (stateSize == 0) {
        state = State(stateType, 0);
    } else {
        char* bytes = nullptr;
        state = State(stateType, stateSize, &bytes);
        std::memcpy(bytes, reader.take(stateSize), static_cast<size_t>(stateSize));
    }
    switch (type) {
    case Modify:
        stateModify(path, state);
        break;
    case Info:
        stateInfo(path, state);
        break;
    default:
        stateReplace(path, state);
        break;
    }
    return true;
}
