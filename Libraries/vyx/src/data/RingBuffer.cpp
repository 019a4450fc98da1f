#include "vyx/RingBuffer.h"

#include <algorithm>
#include <cstring>

namespace vyxUtils {

RingBufferPrivate::RingBufferPrivate(RingBuffer* owner)
    : m_owner(owner)
{ }

void RingBufferPrivate::seek(qint64 position)
{
    // Positions outside the bytes held are clamped so that the cursor never leaves them.
    position = std::clamp<qint64>(position, 0, m_size);
    m_readPosition = position;
    m_currentBuffer = -1;
    m_currentOffset = 0;
    if (m_size == 0)
        return;
    qint64 remaining = m_firstBufferOffset + position;
    for (int index = 0; index < m_buffers.size(); ++index) {
        const qint64 bufferSize = m_buffers.at(index).size();
        if (remaining < bufferSize) {
            m_currentBuffer = index;
            m_currentOffset = remaining;
            return;
        }
        remaining -= bufferSize;
    }
}

qint64 RingBufferPrivate::readData(char* destination, qint64 maximum)
{
    // The index check keeps a read after popFirstBuffer without a new positioning in bounds.
    if (maximum <= 0 || m_currentBuffer < 0 || m_currentBuffer >= m_buffers.size() || m_readPosition >= m_size)
        return 0;
    qint64 copied = 0;
    while (copied < maximum && m_currentBuffer >= 0) {
        const QByteArray& buffer = m_buffers.at(m_currentBuffer);
        const qint64 chunk = std::min<qint64>(buffer.size() - m_currentOffset, maximum - copied);
        std::memcpy(destination + copied, buffer.constData() + m_currentOffset, size_t(chunk));
        copied += chunk;
        m_readPosition += chunk;
        m_currentOffset += chunk;
        if (m_currentOffset >= buffer.size()) {
            m_currentOffset = 0;
            ++m_currentBuffer;
            if (m_currentBuffer >= m_buffers.size())
                m_currentBuffer = -1;
        }
    }
    return copied;
}

void RingBufferPrivate::push(const QByteArray& buffer)
{
    if (buffer.isEmpty())
        return;
    m_buffers.append(buffer);
    m_size += buffer.size();
}

void RingBufferPrivate::push(const char* data, int length)
{
    if (length > 0)
        appendBytes(data, length);
}

qint64 RingBufferPrivate::writeData(const char* data, qint64 length)
{
    if (length < 0)
        return -1;
    if (length > 0)
        appendBytes(data, length);
    return length;
}

void RingBufferPrivate::appendBuffer(qint64 size)
{
    QByteArray buffer;
    buffer.reserve(int(std::clamp<qint64>(size, kMinimumBufferCapacity, qint64(INT_MAX) - 64)));
    m_buffers.append(buffer);
}

void RingBufferPrivate::appendBytes(const char* data, qint64 length)
{
    qint64 placed = 0;
    while (placed < length) {
        // A buffer shared with a pushed array (or a caller's copy) is never written into: that
        // would copy it and change bytes someone else may still read.
        if (m_buffers.isEmpty() || !m_buffers.last().isDetached()
            || m_buffers.last().size() >= m_buffers.last().capacity()) {
            appendBuffer(length - placed);
        }
        QByteArray& newest = m_buffers.last();
        const qint64 chunk = std::min<qint64>(newest.capacity() - newest.size(), length - placed);
        newest.append(data + placed, int(chunk));
        placed += chunk;
    }
    m_size += length;
}

void RingBufferPrivate::pop(int count)
{
    const qint64 discard = std::clamp<qint64>(count, 0, m_size);
    qint64 remaining = discard;
    while (remaining > 0 && !m_buffers.isEmpty()) {
        const qint64 available = m_buffers.first().size() - m_firstBufferOffset;
        if (remaining >= available) {
            m_buffers.removeFirst();
            m_firstBufferOffset = 0;
        } else {
            m_firstBufferOffset += remaining;
        }
        remaining -= std::min(remaining, available);
    }
    m_size -= discard;
    seek(0);
}

void RingBufferPrivate::clear()
{
    m_buffers.clear();
    m_size = 0;
    m_readPosition = 0;
    m_firstBufferOffset = 0;
    m_currentBuffer = -1;
    m_currentOffset = 0;
}

RingBuffer::RingBuffer(QObject* parent)
    : QIODevice(parent)
    , d(std::make_unique<RingBufferPrivate>(this))
{ }

RingBuffer::~RingBuffer() = default;

bool RingBuffer::open(OpenMode mode)
{
    if (mode & ReadOnly)
        d->seek(0);
    return QIODevice::open(mode);
}

qint64 RingBuffer::size() const
{
    return d->m_size;
}

bool RingBuffer::seek(qint64 position)
{
    if (!QIODevice::seek(position))
        return false;
    d->seek(position);
    return true;
}

void RingBuffer::push(const QByteArray& buffer)
{
    d->push(buffer);
}

void RingBuffer::push(const char* data, int length)
{
    d->push(data, length);
}

void RingBuffer::pop(int count)
{
    d->pop(count);
}

void RingBuffer::closeAndTruncate()
{
    const qint64 consumed = pos();
    close();
    d->pop(int(std::min<qint64>(consumed, INT_MAX)));
}

void RingBuffer::clear()
{
    d->clear();
}

const char* RingBuffer::bufferData(int& length) const
{
    if (d->m_size == 0 || d->m_buffers.isEmpty()) {
        length = 0;
        return nullptr;
    }
    const QByteArray& first = d->m_buffers.first();
    const qint64 left = first.size() - d->m_firstBufferOffset;
    if (length > left)
        length = int(left);
    return first.constData() + d->m_firstBufferOffset;
}

void RingBuffer::popFirstBuffer()
{
    if (d->m_buffers.isEmpty())
        return;
    d->m_size -= d->m_buffers.first().size() - d->m_firstBufferOffset;
    d->m_buffers.removeFirst();
    d->m_firstBufferOffset = 0;
}

int RingBuffer::internalBufferCount() const
{
    return d->m_buffers.size();
}

int RingBuffer::firstInternalBufferOffset() const
{
    return int(d->m_firstBufferOffset);
}

QByteArray RingBuffer::internalBufferAt(int index) const
{
    return d->m_buffers.value(index);
}

qint64 RingBuffer::readData(char* destination, qint64 maximum)
{
    return d->readData(destination, maximum);
}

qint64 RingBuffer::writeData(const char* data, qint64 length)
{
    return d->writeData(data, length);
}

} // namespace vyxUtils

#include "vyx/moc_RingBuffer.cpp"
