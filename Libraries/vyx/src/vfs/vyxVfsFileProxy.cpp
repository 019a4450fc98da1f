#include "vyx/vyxVfsFileProxy.h"

#include "vyx/vyxVfsFile.h"

#include <algorithm>

vyxVfsFileProxy::vyxVfsFileProxy(vyxVfsFile* archive, qint64 offset, qint64 size)
    : m_dataOffset(offset == -1 ? 0 : offset)
    , m_dataSize(size == -1 ? 0 : size)
    , m_archive(archive)
{ }

vyxVfsFileProxy::~vyxVfsFileProxy() = default;

bool vyxVfsFileProxy::open()
{
    m_file.setFileName(m_archive->sourceFileName());
    if (!m_file.open(QIODevice::ReadOnly) || m_dataSize < 0) {
        return false;
    }
    return m_file.seek(m_dataOffset);
}

bool vyxVfsFileProxy::close()
{
    m_file.close();
    return true;
}

qint64 vyxVfsFileProxy::pos() const
{
    return m_file.pos() - m_dataOffset;
}

bool vyxVfsFileProxy::seek(qint64 position)
{
    if (position < 0 || position > m_dataSize) {
        return false;
    }
    return m_file.seek(m_dataOffset + position);
}

qint64 vyxVfsFileProxy::size() const
{
    return m_dataSize;
}

qint64 vyxVfsFileProxy::read(char* buffer, qint64 maximum)
{
    const qint64 start = m_file.pos() - m_dataOffset;
    const qint64 wanted = std::max<qint64>(0, std::min(maximum, m_dataSize - start));
    const qint64 got = m_file.read(buffer, wanted);
    if (got >= 1 && m_archive->isScrambled()) {
        // The key restarts at each file's first byte, so any position can be unscrambled alone.
        const QByteArray& key = m_archive->key();
        const qint64 keyLength = key.size();
        for (qint64 k = 0; k < got; ++k) {
            buffer[k] = static_cast<char>(buffer[k] ^ key.at(static_cast<int>((start + k) % keyLength)));
        }
    }
    return got;
}
