#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <memory>

namespace vyxUtils {

class RingBuffer;

class RingBufferPrivate
{
public:
    static constexpr qint64 kMinimumBufferCapacity = 65536;

    explicit RingBufferPrivate(RingBuffer* owner);

    void seek(qint64 position);
    qint64 readData(char* destination, qint64 maximum);
    void push(const QByteArray& buffer);
    void push(const char* data, int length);
    qint64 writeData(const char* data, qint64 length);
    void pop(int count);
    void clear();
    void appendBuffer(qint64 size);
    void appendBytes(const char* data, qint64 length);

    RingBuffer* m_owner;
    QList<QByteArray> m_buffers;
    qint64 m_readPosition = 0;
    qint64 m_size = 0;
    int m_currentBuffer = -1;
    qint64 m_currentOffset = 0;
    qint64 m_firstBufferOffset = 0;
};

// A first-in, first-out byte queue that is read as a Qt I/O device. It holds no lock: its user
// serialises every call. Producers append while the device is closed; the consumer opens it for
// reading, reads from the oldest byte held and then discards what it consumed.
class RingBuffer : public QIODevice
{
    Q_OBJECT

public:
    explicit RingBuffer(QObject* parent = nullptr);
    ~RingBuffer() override;

    bool isSequential() const override { return false; }
    bool open(OpenMode mode) override;
    qint64 size() const override;
    bool seek(qint64 position) override;

    // Shares the array itself as the newest internal buffer; an empty one is ignored.
    void push(const QByteArray& buffer);
    void push(const char* data, int length);
    // Discards the count oldest bytes and puts the read cursor at the oldest byte left.
    void pop(int count);
    // Closes the device and discards everything read since it was opened.
    void closeAndTruncate();
    void clear();

    // The first unread bytes of the first internal buffer; length is lowered to what it holds.
    const char* bufferData(int& length) const;
    // Drops the first internal buffer. Open or seek before reading again.
    void popFirstBuffer();

    int internalBufferCount() const;
    int firstInternalBufferOffset() const;
    QByteArray internalBufferAt(int index) const;

protected:
    qint64 readData(char* destination, qint64 maximum) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    std::unique_ptr<RingBufferPrivate> d;
};

} // namespace vyxUtils
