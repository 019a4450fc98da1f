#pragma once

#include "vyx/refcounted.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <vector>

class vyxVfsFileProxy;

// One content archive (".vfsb", or "vfsx" with scrambled contents), opened read-only with its
// whole index read into memory by the constructor. The index never changes afterwards, so
// lookups and proxies may be used from any thread while the object lives.
//
// Archives come from drives and user folders: the index is checked against the archive's size
// while it is read (string lengths, counts, table offsets, data ranges, nesting depth and the
// total amount of records). An archive that fails a check keeps an empty index, reports
// isValid() false and logs one warning; nothing of it can be found.
class vyxVfsFile : public virtual vyx::refcounted
{
public:
    struct IndexReadState;

    // File record: int32 name length, name bytes, int32 data offset, int32 data size.
    struct vyxVfsFileEntry
    {
        QString name;
        qint32 dataOffset = 0; // absolute archive offset of the first content byte
        qint32 dataSize = 0;

        // Reads one record at the file's current position. False when the record is unsound.
        bool fromFile(QFile& file, IndexReadState& state);
    };

    // Directory record: int32 name length, name bytes, then int32 subdirectory table offset
    // (-1: none), subdirectory count, file table offset (-1: none), file count.
    struct vyxVfsDirEntry
    {
        qint64 position = 0; // archive offset at which the record starts
        QString name;
        std::vector<vyxVfsDirEntry> subdirs;
        std::vector<vyxVfsFileEntry> files;

        // Reads one record and, recursively, its tables; the file is left at the end of the
        // record's fixed part. False when the record or anything below it is unsound.
        bool fromFile(QFile& file, IndexReadState& state, int depth = 1);
    };

    static constexpr int kKeyLength = 38;
    // Deepest directory nesting an archive may have; real content is a handful of levels deep.
    static constexpr int kMaxDirectoryDepth = 64;

    explicit vyxVfsFile(const QString& path);
    ~vyxVfsFile() override;

    vyxVfsFile(const vyxVfsFile&) = delete;
    vyxVfsFile& operator=(const vyxVfsFile&) = delete;

    // The directory at a path inside this archive ("A/B"), compared case-sensitively, or null.
    const vyxVfsDirEntry* dirEntry(const QString& path) const;
    // A new, closed window onto the file at a path inside this archive ("A/B/name"), or null.
    // The caller owns it; this archive must outlive it.
    vyxVfsFileProxy* createFileProxy(const QString& path) const;

    QString sourceFileName() const;
    const vyxVfsDirEntry& root() const { return m_root; }
    bool isScrambled() const { return m_scrambled; }
    const QByteArray& key() const { return m_key; }
    // False when the index was refused (wrong tag or an unsound record); the root is then empty.
    bool isValid() const { return m_valid; }

    // Reads one name (int32 length, then that many bytes; the text ends at the first zero byte)
    // at the file's current position. Sets *ok to false on a short read or a length that is
    // negative or reaches beyond the end of the file.
    static QString readString(QFile& file, bool* ok = nullptr);

private:
    void readHeader();
    void buildIndex();
    void refuseIndex(const char* reason);

    vyxVfsDirEntry m_root;
    QFile m_file;
    bool m_scrambled = false;
    QByteArray m_key;
    bool m_valid = false;
};
