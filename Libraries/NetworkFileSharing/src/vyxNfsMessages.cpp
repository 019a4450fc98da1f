#include "NetworkFileSharing/vyxNfsMessages.h"

#include "Network/StreamCodec.h"

#include <QBuffer>

#include <limits>

namespace vyxNfsMessages {

namespace {

qint64 bytesLeft(const QDataStream& stream)
{
    const QIODevice* device = stream.device();
    return device ? device->bytesAvailable() : 0;
}

void refuse(QDataStream& stream)
{
    stream.setStatus(QDataStream::ReadCorruptData);
}

// A count field, read only when all of its bytes are there.
template<class Count> bool readCount(QDataStream& stream, Count& count)
{
    if (bytesLeft(stream) < static_cast<qint64>(sizeof(Count))) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    stream >> count;
    return true;
}

// A QString whose byte count the stream really holds; QDataStream would first reserve it.
void readString(QDataStream& stream, QString& out)
{
    out = QString();
    if (stream.status() != QDataStream::Ok) {
        return;
    }
    quint32 bytes = 0;
    if (!readCount(stream, bytes)) {
        return;
    }
    if (bytes == 0xFFFFFFFFu) {
        return;
    }
    if (bytes % 2 != 0) {
        refuse(stream);
        return;
    }
    if (static_cast<qint64>(bytes) > bytesLeft(stream)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    QByteArray raw(static_cast<int>(bytes), Qt::Uninitialized);
    stream.readRawData(raw.data(), raw.size());
    out = QString(raw.size() / 2, Qt::Uninitialized);
    for (int i = 0; i < out.size(); ++i) {
        out[i] = QChar(static_cast<ushort>((static_cast<uchar>(raw[2 * i]) << 8) | static_cast<uchar>(raw[2 * i + 1])));
    }
    if (bytes == 0) {
        out = QString(QLatin1String(""));
    }
}

void readBytes(QDataStream& stream, QByteArray& out, qint64 limit)
{
    out = QByteArray();
    quint32 bytes = 0;
    if (!readCount(stream, bytes)) {
        return;
    }
    if (bytes == 0xFFFFFFFFu) {
        return;
    }
    if (static_cast<qint64>(bytes) > limit) {
        refuse(stream);
        return;
    }
    if (static_cast<qint64>(bytes) > bytesLeft(stream)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    out.resize(static_cast<int>(bytes));
    stream.readRawData(out.data(), out.size());
}

bool isSafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void readEntries(QDataStream& stream, QStringList& out)
{
    out.clear();
    quint32 count = 0;
    if (!readCount(stream, count)) {
        return;
    }
    // Every string takes at least its 4-byte count.
    if (static_cast<qint64>(count) * 4 > bytesLeft(stream)) {
        out.clear();
        refuse(stream);
        return;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        readString(stream, name);
        if (stream.status() != QDataStream::Ok) {
            out.clear();
            return;
        }
        if (isSafeName(name)) {
            out << name;
        }
    }
}

// Layout: int64 range count, then per range its first and last as int64.
void writeBlocks(QDataStream& stream, const vyxSparseBitArray& blocks)
{
    const auto& ranges = blocks.ranges();
    stream << static_cast<qint64>(ranges.size());
    for (const auto& r : ranges) {
        stream << static_cast<qint64>(r.first) << static_cast<qint64>(r.last);
    }
}

void readBlocks(QDataStream& stream, vyxSparseBitArray& blocks)
{
    blocks.clear();
    qint64 count = 0;
    if (!readCount(stream, count)) {
        return;
    }
    if (count <= 0) {
        return;
    }
    if (count > bytesLeft(stream) / 16) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    std::list<vyxSparseBitArray::Range> ranges;
    for (qint64 i = 0; i < count; ++i) {
        qint64 first = 0;
        qint64 last = 0;
        stream >> first >> last;
        if (first < 0 || last < first) {
            refuse(stream);
            return;
        }
        const auto f = static_cast<uint64_t>(first);
        const auto l = static_cast<uint64_t>(last);
        if (!ranges.empty()) {
            auto& previous = ranges.back();
            if (f <= previous.last) {
                refuse(stream);
                return;
            }
            if (f == previous.last + 1) {
                previous.last = l;
                continue;
            }
        }
        ranges.push_back({ f, l });
    }
    blocks.assignRanges(std::move(ranges));
}

} // namespace

bool isKnownType(int32_t type)
{
    return (type >= eInfo && type <= eFileDeleteResponse) || (type >= eInfoRequest && type <= eFileDeleteRequest);
}

QDataStream& operator<<(QDataStream& stream, const Message& m)
{
    stream << kMagic << m.id << m.type;
    switch (m.type) {
    case eInfo:
        stream << m.exists << m.isDir << m.flags << m.ctime << m.mtime << m.atime << m.size;
        break;
    case eDirectoryInfo:
        stream << m.directoryExists << m.flags << m.fileSizeLimit;
        break;
    case eDirectoryContents:
        stream << m.entries << m.isFirst << m.isLast << m.containsDirectories;
        break;
    case eFileInfo:
        stream << m.fileSize << m.fileFlags;
        break;
    case eFileData:
    case eFileWriteRequest:
        stream << m.offset << m.data;
        break;
    case eFileDataInvalid:
        writeBlocks(stream, m.invalidBlocks);
        stream << m.newFileSize;
        break;
    case eFileLockResponse:
        stream << static_cast<qint8>(m.lockResult) << m.lockLevel;
        break;
    case eDeviceInfo:
        stream << m.deviceName;
        break;
    case eFileTruncateResponse:
        stream << m.truncateSucceeded << m.truncatedSize;
        break;
    case eFileDeleteResponse:
        stream << m.deleteSucceeded;
        break;
    case eInfoRequest:
        stream << m.infoPath;
        break;
    case eDirectoryRequest:
        stream << m.directoryPath;
        break;
    case eFileRequest:
        stream << m.filePath << m.fileRequestFlags;
        break;
    case eFileDataRequest:
        writeBlocks(stream, m.requestedBlocks);
        break;
    case eFileLockRequest:
        stream << m.lockLevel;
        break;
    case eFileTruncateRequest:
        stream << m.truncateSize;
        break;
    default: // eObjectUnavailable, the releases, sync and delete requests: the header alone
        break;
    }
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Message& m)
{
    qint32 magic = 0;
    stream >> magic;
    if (magic != kMagic) {
        m.type = kInvalid;
        refuse(stream);
        return stream;
    }
    stream >> m.id >> m.type;
    if (stream.status() != QDataStream::Ok) {
        m.type = kInvalid;
        return stream;
    }
    switch (m.type) {
    case eInfo:
        stream >> m.exists >> m.isDir >> m.flags >> m.ctime >> m.mtime >> m.atime >> m.size;
        break;
    case eDirectoryInfo:
        stream >> m.directoryExists >> m.flags;
        if (stream.status() == QDataStream::Ok && stream.atEnd()) {
            m.fileSizeLimit = kDefaultFileSizeLimit;
        } else {
            stream >> m.fileSizeLimit;
        }
        break;
    case eDirectoryContents:
        readEntries(stream, m.entries);
        stream >> m.isFirst >> m.isLast >> m.containsDirectories;
        break;
    case eFileInfo:
        stream >> m.fileSize >> m.fileFlags;
        break;
    case eFileData:
        stream >> m.offset;
        readBytes(stream, m.data, kPageSize);
        break;
    case eFileWriteRequest:
        stream >> m.offset;
        readBytes(stream, m.data, std::numeric_limits<qint32>::max());
        break;
    case eFileDataInvalid:
        readBlocks(stream, m.invalidBlocks);
        stream >> m.newFileSize;
        break;
    case eFileLockResponse: {
        qint8 result = 0;
        stream >> result >> m.lockLevel;
        m.lockResult = result;
        break;
    }
    case eDeviceInfo:
        readString(stream, m.deviceName);
        break;
    case eFileTruncateResponse:
        stream >> m.truncateSucceeded >> m.truncatedSize;
        break;
    case eFileDeleteResponse:
        stream >> m.deleteSucceeded;
        break;
    case eInfoRequest:
        readString(stream, m.infoPath);
        break;
    case eDirectoryRequest:
        readString(stream, m.directoryPath);
        break;
    case eFileRequest:
        readString(stream, m.filePath);
        stream >> m.fileRequestFlags;
        break;
    case eFileDataRequest:
        readBlocks(stream, m.requestedBlocks);
        break;
    case eFileLockRequest:
        stream >> m.lockLevel;
        break;
    case eFileTruncateRequest:
        stream >> m.truncateSize;
        break;
    case eObjectUnavailable:
    case eDirectoryRelease:
    case eFileRelease:
    case eFileSyncRequest:
    case eFileDeleteRequest:
        break;
    default:
        refuse(stream);
        break;
    }
    if (stream.status() != QDataStream::Ok) {
        m.type = kInvalid;
    }
    return stream;
}

void encodeMessage(QIODevice* device, const Message& message)
{
    vyxNetwork::encodeRecord(device, message, kStreamVersion);
}

QByteArray encodeMessage(const Message& message)
{
    return vyxNetwork::encodeRecord(message, kStreamVersion);
}

Message decodeMessage(QIODevice* device)
{
    return vyxNetwork::decodeRecord<Message>(device, kStreamVersion);
}

QList<Message> decodePacket(const QByteArray& packet, int* discarded)
{
    QList<Message> messages;
    int failures = 0;
    QBuffer buffer;
    buffer.setData(packet);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(kStreamVersion);
    while (!stream.atEnd()) {
        stream.resetStatus();
        Message message;
        stream >> message;
        if (message.type == kInvalid) {
            ++failures;
            continue;
        }
        messages << message;
    }
    if (discarded) {
        *discarded = failures;
    }
    return messages;
}

void registerMetaTypes()
{
    qRegisterMetaType<Message>("vyxNfsMessages::Message");
}

} // namespace vyxNfsMessages
