#include "FileFormats/vyxFileIOStream.h"

#include <cstring>

vyxFileIOStream::vyxFileIOStream(vyx::refptr<vyxFile> file)
    : m_file(std::move(file))
{ }

vyxFileIOStream::~vyxFileIOStream() = default;

TagLib::FileName vyxFileIOStream::name() const
{
    // TagLib uses the name for the extension and in its messages, which reach the log: the
    // folders stay out.
    const char* path = m_file->fileName();
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool vyxFileIOStream::isOpen() const
{
    return m_file->canRead() || m_file->canWrite();
}

bool vyxFileIOStream::readOnly() const
{
    return !m_file->canWrite();
}

TagLib::ByteVector vyxFileIOStream::readBlock(unsigned long length)
{
    if (!isOpen() || length == 0) {
        return TagLib::ByteVector();
    }
    // Never ask for more than the file holds: a broken size field must not allocate gigabytes.
    const int64_t left = m_file->length() - m_file->position();
    if (left <= 0) {
        return TagLib::ByteVector();
    }
    if (int64_t(length) > left) {
        length = static_cast<unsigned long>(left);
    }
    TagLib::ByteVector data(static_cast<unsigned int>(length), 0);
    const int64_t got = m_file->read(data.data(), int64_t(length));
    if (got < 0) {
        return TagLib::ByteVector();
    }
    data.resize(static_cast<unsigned int>(got));
    return data;
}

void vyxFileIOStream::writeBlock(const TagLib::ByteVector& data)
{
    if (!isOpen() || readOnly()) {
        return;
    }
    m_file->write(data.data(), data.size());
}

void vyxFileIOStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    if (!isOpen() || readOnly()) {
        return;
    }
    if (data.size() == replace) {
        if (int64_t(start) != m_file->length()) {
            seek(long(start), Beginning);
        } else {
            m_file->seek(int64_t(start));
        }
        writeBlock(data);
        return;
    }
    if (data.size() < replace) {
        seek(long(start), Beginning);
        writeBlock(data);
        removeBlock(start + data.size(), replace - data.size());
        return;
    }
    // The file grows: carry the bytes about to be overwritten forward, one buffer at a time.
    const unsigned long growth = data.size() - replace;
    const unsigned long bufferLength = (growth / kChunkSize) * kChunkSize + kChunkSize;
    TagLib::ByteVector block = data;
    int64_t readPosition = int64_t(start) + int64_t(replace);
    int64_t writePosition = int64_t(start);
    bool endReached = false;
    for (;;) {
        TagLib::ByteVector aboutToOverwrite;
        int64_t bytesRead = 0;
        if (!endReached) {
            m_file->seek(readPosition);
            if (m_file->position() == readPosition) {
                aboutToOverwrite = TagLib::ByteVector(static_cast<unsigned int>(bufferLength), 0);
                bytesRead = m_file->read(aboutToOverwrite.data(), int64_t(bufferLength));
                if (bytesRead < 0) {
                    bytesRead = 0;
                }
                aboutToOverwrite.resize(static_cast<unsigned int>(bytesRead));
                readPosition += bytesRead;
            }
            if (bytesRead < int64_t(bufferLength)) {
                endReached = true;
                clear();
            }
        }
        m_file->seek(writePosition);
        writeBlock(block);
        if (bytesRead == 0) {
            break;
        }
        writePosition += block.size();
        block = aboutToOverwrite;
    }
}

void vyxFileIOStream::removeBlock(unsigned long start, unsigned long length)
{
    if (!isOpen()) {
        return;
    }
    const int64_t fileLength = m_file->length();
    int64_t readPosition = int64_t(start) + int64_t(length);
    int64_t writePosition = int64_t(start);
    TagLib::ByteVector buffer(static_cast<unsigned int>(kChunkSize), 0);
    int64_t bytesRead = 0;
    do {
        m_file->seek(readPosition);
        bytesRead = m_file->read(buffer.data(), int64_t(kChunkSize));
        if (bytesRead <= 0) {
            break;
        }
        readPosition += bytesRead;
        m_file->seek(writePosition);
        m_file->write(buffer.data(), bytesRead);
        writePosition += bytesRead;
    } while (writePosition < fileLength - int64_t(length));
    m_file->truncate(std::max<int64_t>(0, fileLength - int64_t(length)));
}

void vyxFileIOStream::seek(long offset, Position position)
{
    switch (position) {
    case Beginning:
        m_file->seek(offset);
        break;
    case Current:
        m_file->seek(m_file->position() + offset);
        break;
    case End:
        m_file->seek(m_file->length() + offset);
        break;
    }
}

long vyxFileIOStream::tell() const
{
    return long(m_file->position());
}

long vyxFileIOStream::length()
{
    return long(m_file->length());
}

void vyxFileIOStream::truncate(long length)
{
    m_file->truncate(length);
}
