#pragma once

#include "NetworkFileSharing/vyxSparseBitArray.h"

#include <FileFormats/vyxFileLock.h>

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

class QIODevice;

// The messages of the service "FileTransfer": one record with the fields of every type side by
// side, of which each type sends only its own. The encoding is what units exchange, so it is
// fixed. No state, no threads; a stream and a record are used by one thread at a time.
namespace vyxNfsMessages {

enum Type : int32_t
{
    kInvalid = -1,
    // answers and notices, from the unit that shares to the one that reads
    eInfo = 1,
    eDirectoryInfo = 2,
    eDirectoryContents = 3,
    eFileInfo = 4,
    eFileData = 5,
    eFileDataInvalid = 6,
    eFileLockResponse = 7,
    eDeviceInfo = 8,
    eObjectUnavailable = 9,
    eFileTruncateResponse = 10,
    eFileDeleteResponse = 11,
    // requests
    eInfoRequest = 2001,
    eDirectoryRequest = 2002,
    eDirectoryRelease = 2003,
    eFileRequest = 2004,
    eFileDataRequest = 2005,
    eFileRelease = 2006,
    eFileWriteRequest = 2007,
    eFileSyncRequest = 2008,
    eFileLockRequest = 2009,
    eFileTruncateRequest = 2010,
    eFileDeleteRequest = 2011,
};

// "fltx" on the wire.
inline constexpr int32_t kMagic = 0x666C7478;
inline constexpr int kStreamVersion = 16;
inline constexpr int kHeaderSize = 12;
// File contents move in blocks of this many bytes; an eFileData carries at most one.
inline constexpr int kPageSize = 4096;
// An eDirectoryInfo from a peer that leaves the limit out.
inline constexpr qint64 kDefaultFileSizeLimit = 4294967295LL;
inline constexpr qint64 kNoFileSizeLimit = 9223372036854775807LL;

struct Message
{
    quint32 id = 0;
    int32_t type = kInvalid;
    bool exists = false;
    bool isDir = false;
    int32_t flags = 0;
    QDateTime ctime;
    QDateTime mtime;
    QDateTime atime;
    qint64 size = 0;
    QString infoPath;
    QString directoryPath;
    bool directoryExists = false;
    qint64 fileSizeLimit = kNoFileSizeLimit;
    QStringList entries;
    bool isFirst = false;
    bool isLast = false;
    bool containsDirectories = false;
    QString filePath;
    int32_t fileRequestFlags = 0;
    qint64 fileSize = 0;
    int32_t fileFlags = 0;
    qint64 offset = 0;
    QByteArray data;
    vyxSparseBitArray invalidBlocks;
    qint64 newFileSize = 0;
    int8_t lockResult = vyxFileLock::FAILED;
    qint64 truncatedSize = 0;
    bool truncateSucceeded = false;
    vyxSparseBitArray requestedBlocks;
    int32_t lockLevel = vyxFileLock::NONE;
    qint64 truncateSize = 0;
    bool deleteSucceeded = false;
    QString deviceName;
};

bool isKnownType(int32_t type);

// Writes one message: the header, then its type's fields. Any other type writes the header only.
QDataStream& operator<<(QDataStream& stream, const Message& message);
// Reads one message. Whatever a peer could not have meant is refused before anything is
// allocated for it: counts beyond the bytes left, block ranges out of order, an eFileData
// beyond one block. A refused or short message has type -1 and a stream status that is not Ok.
// Entry names that would leave their directory ("/", NUL, ".", "..") are dropped from the list.
QDataStream& operator>>(QDataStream& stream, Message& message);

void encodeMessage(QIODevice* device, const Message& message);
QByteArray encodeMessage(const Message& message);
Message decodeMessage(QIODevice* device);

// Every message in one packet, in order. An attempt that fails is discarded and the next one
// starts four bytes further on, so a damaged packet is stepped through until the magic number
// comes again. `discarded` counts the failed attempts.
QList<Message> decodePacket(const QByteArray& packet, int* discarded = nullptr);

void registerMetaTypes();

} // namespace vyxNfsMessages

Q_DECLARE_METATYPE(vyxNfsMessages::Message)
