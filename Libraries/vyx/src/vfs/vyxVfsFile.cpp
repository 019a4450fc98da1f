#include "vyx/vyxVfsFile.h"

#include "vfs/vyxVfsLogging.h"
#include "vyx/GDPR.h"
#include "vyx/vyxVfsFileProxy.h"

#include <QDebug>
#include <QStringList>
#include <QtEndian>

// Archive layout (all integers int32 little-endian, all offsets absolute):
//
//   offset  size  field
//        0     4  magic "vfsb" (contents plain) or "vfsx" (contents scrambled)
//        4     8  first header field, not interpreted
//       12     8  second header field, not interpreted
//       20     4  index tag "vfsi"
//       24     4  N, the number of top-level directory records
//       28     .  N directory records, back to back
//
//   string:            int32 L, L bytes UTF-8 (ends at the first zero byte, if any)
//   directory record:  name, subdir table offset (-1 none), subdir count,
//                      file table offset (-1 none), file count
//   file record:       name, data offset (-1 reads as 0), data size (-1 reads as 0)
//
// Scrambled contents: byte i of a file (i from 0 at its data offset) is stored as
// plain XOR key[i mod 38].

namespace {

constexpr char kScrambleKey[] = "vyx:content archive/scramble key.2019!";
static_assert(sizeof(kScrambleKey) - 1 == vyxVfsFile::kKeyLength, "the key has 38 characters");

constexpr qint64 kHeaderSize = 20;
constexpr qint64 kDirRecordFixedSize = 4 + 16; // length field plus the four table fields
constexpr qint64 kFileRecordFixedSize = 4 + 8;

bool readInt32(QFile& file, qint32& value)
{
    char bytes[4];
    if (file.read(bytes, 4) != 4) {
        return false;
    }
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

} // namespace

// Bounds of one index read. Every record and name costs its bytes from `budget`, which starts at
// the archive's size: a sound archive stores each record once, so it can never need more. This
// is what stops tables that point at each other (or at themselves) from being read again and
// again, and counts that would allocate far more entries than the archive could hold.
struct vyxVfsFile::IndexReadState
{
    qint64 fileSize = 0;
    qint64 budget = 0;
    const char* fault = nullptr;

    bool fail(const char* reason)
    {
        if (!fault) {
            fault = reason;
        }
        return false;
    }

    // A table of `count` records of at least `minimumSize` bytes each, starting at `offset`.
    bool claimTable(qint64 offset, qint64 count, qint64 minimumSize)
    {
        if (count < 0) {
            return fail("negative record count in the index");
        }
        if (offset < 0 || offset > fileSize || count * minimumSize > fileSize - offset) {
            return fail("index table reaches beyond the end of the archive");
        }
        return claim(count * minimumSize);
    }

    bool claim(qint64 bytes)
    {
        if (bytes > budget) {
            return fail("index holds more records than the archive can");
        }
        budget -= bytes;
        return true;
    }
};

vyxVfsFile::vyxVfsFile(const QString& path)
    : m_file(path)
    , m_key(kScrambleKey, kKeyLength)
{
    // An archive that cannot be opened reads as empty: buildIndex finds no tag and says so.
    m_file.open(QIODevice::ReadOnly);
    readHeader();
    buildIndex();
}

vyxVfsFile::~vyxVfsFile() = default;

void vyxVfsFile::readHeader()
{
    const QByteArray magic = m_file.read(4);
    m_file.read(8);
    m_file.read(8);
    // The virtual file system checks the magic before it creates the object; here anything but
    // "vfsx" reads as plain contents.
    m_scrambled = (magic == "vfsx");
}

void vyxVfsFile::buildIndex()
{
    const QByteArray tag = m_file.read(4);
    if (tag != "vfsi") {
        qWarning() << "void vyxVfsFile::buildIndex()"
                   << "Found corrupt vfsb, index hdr was not vfsi! File" << Q_GDPR::sanitise(m_file.fileName())
                   << "will not be used";
        m_root = vyxVfsDirEntry();
        m_valid = false;
        return;
    }

    IndexReadState state;
    state.fileSize = m_file.size();
    state.budget = state.fileSize;

    qint32 count = 0;
    if (!readInt32(m_file, count)) {
        refuseIndex("index ends early");
        return;
    }
    if (!state.claimTable(m_file.pos(), count, kDirRecordFixedSize)) {
        refuseIndex(state.fault);
        return;
    }
    m_root = vyxVfsDirEntry();
    m_root.subdirs.resize(static_cast<size_t>(count));
    for (vyxVfsDirEntry& entry : m_root.subdirs) {
        if (!entry.fromFile(m_file, state)) {
            refuseIndex(state.fault);
            return;
        }
    }
    m_valid = true;
}

void vyxVfsFile::refuseIndex(const char* reason)
{
    m_root = vyxVfsDirEntry();
    m_valid = false;
    qWarning().noquote() << "void vyxVfsFile::buildIndex()"
                         << QStringLiteral("Found corrupt vfsb, %1! File").arg(QLatin1String(reason))
                         << '"' + Q_GDPR::sanitise(m_file.fileName()) + '"' << "will not be used";
}

QString vyxVfsFile::readString(QFile& file, bool* ok)
{
    if (ok) {
        *ok = false;
    }
    qint32 length = 0;
    if (!readInt32(file, length)) {
        return QString();
    }
    if (length < 0 || length > file.size() - file.pos()) {
        return QString();
    }
    const QByteArray bytes = file.read(length);
    if (bytes.size() != length) {
        return QString();
    }
    if (ok) {
        *ok = true;
    }
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), end < 0 ? bytes.size() : end);
}

bool vyxVfsFile::vyxVfsDirEntry::fromFile(QFile& file, IndexReadState& state, int depth)
{
    if (depth > kMaxDirectoryDepth) {
        return state.fail("directories nested too deeply");
    }
    position = file.pos();
    bool ok = false;
    name = readString(file, &ok);
    if (!ok) {
        return state.fail("a name reaches beyond the end of the archive");
    }
    qint32 subdirOffset = 0;
    qint32 subdirCount = 0;
    qint32 fileOffset = 0;
    qint32 fileCount = 0;
    if (!readInt32(file, subdirOffset) || !readInt32(file, subdirCount) || !readInt32(file, fileOffset)
        || !readInt32(file, fileCount)) {
        return state.fail("index ends early");
    }
    // The fixed part was claimed with the table this record belongs to; the name is extra.
    if (!state.claim(file.pos() - position - kDirRecordFixedSize)) {
        return false;
    }
    const qint64 end = file.pos();

    if (subdirOffset == -1) {
        // A count without a table gives that many empty directories. They occupy no bytes, so
        // they are charged one byte each: enough to bound the allocation by the archive's size.
        if (subdirCount < 0) {
            return state.fail("negative record count in the index");
        }
        if (!state.claim(subdirCount)) {
            return false;
        }
        subdirs.resize(static_cast<size_t>(subdirCount));
    } else {
        if (!state.claimTable(subdirOffset, subdirCount, kDirRecordFixedSize)) {
            return false;
        }
        subdirs.resize(static_cast<size_t>(subdirCount));
        if (!file.seek(subdirOffset)) {
            return state.fail("index ends early");
        }
        for (vyxVfsDirEntry& subdir : subdirs) {
            if (!subdir.fromFile(file, state, depth + 1)) {
                return false;
            }
        }
    }

    if (fileOffset != -1) {
        if (!state.claimTable(fileOffset, fileCount, kFileRecordFixedSize)) {
            return false;
        }
        files.resize(static_cast<size_t>(fileCount));
        if (!file.seek(fileOffset)) {
            return state.fail("index ends early");
        }
        for (vyxVfsFileEntry& entry : files) {
            if (!entry.fromFile(file, state)) {
                return false;
            }
        }
    }

    if (!file.seek(end)) {
        return state.fail("index ends early");
    }
    return true;
}

bool vyxVfsFile::vyxVfsFileEntry::fromFile(QFile& file, IndexReadState& state)
{
    const qint64 start = file.pos();
    bool ok = false;
    name = readString(file, &ok);
    if (!ok) {
        return state.fail("a name reaches beyond the end of the archive");
    }
    qint32 offset = 0;
    qint32 size = 0;
    if (!readInt32(file, offset) || !readInt32(file, size)) {
        return state.fail("index ends early");
    }
    if (!state.claim(file.pos() - start - kFileRecordFixedSize)) {
        return false;
    }
    if (offset == -1) {
        offset = 0;
    }
    if (size == -1) {
        size = 0;
    }
    if (offset < 0 || size < 0 || qint64(offset) + qint64(size) > state.fileSize) {
        return state.fail("file contents reach beyond the end of the archive");
    }
    dataOffset = offset;
    dataSize = size;
    return true;
}

const vyxVfsFile::vyxVfsDirEntry* vyxVfsFile::dirEntry(const QString& path) const
{
    qDebug() << "vyxVfsFile::vyxVfsDirEntry* vyxVfsFile::dirEntry(const QString&)" << Q_GDPR::sanitise(path);
    const vyxVfsDirEntry* current = &m_root;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        const vyxVfsDirEntry* found = nullptr;
        for (const vyxVfsDirEntry& subdir : current->subdirs) {
            if (subdir.name == part) {
                found = &subdir;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        current = found;
    }
    return current;
}

vyxVfsFileProxy* vyxVfsFile::createFileProxy(const QString& path) const
{
    qDebug() << "vyxVfsFileProxy* vyxVfsFile::createFileProxy(const QString&)" << Q_GDPR::sanitise(path);
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2) {
        return nullptr;
    }
    const vyxVfsDirEntry* current = &m_root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const vyxVfsDirEntry* found = nullptr;
        for (const vyxVfsDirEntry& subdir : current->subdirs) {
            if (subdir.name == parts.at(i)) {
                found = &subdir;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        current = found;
    }
    for (const vyxVfsFileEntry& entry : current->files) {
        if (entry.name == parts.last()) {
            // The proxy only reads; the archive object itself is never changed through it.
            return new vyxVfsFileProxy(const_cast<vyxVfsFile*>(this), entry.dataOffset, entry.dataSize);
        }
    }
    return nullptr;
}

QString vyxVfsFile::sourceFileName() const
{
    return m_file.fileName();
}
