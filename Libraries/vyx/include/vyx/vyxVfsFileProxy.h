#pragma once

#include <QFile>
#include <QtGlobal>

class vyxVfsFile;

// A read-only window onto the bytes of one file inside a content archive. It reads through its
// own QFile, so proxies of one archive may be read on different threads at the same time; one
// proxy is used by one thread at a time. Positions are relative to the start of the contents.
// The archive must outlive the proxy.
class vyxVfsFileProxy
{
public:
    // An offset or size of -1 reads as 0.
    vyxVfsFileProxy(vyxVfsFile* archive, qint64 offset, qint64 size);
    virtual ~vyxVfsFileProxy();

    vyxVfsFileProxy(const vyxVfsFileProxy&) = delete;
    vyxVfsFileProxy& operator=(const vyxVfsFileProxy&) = delete;

    // Opens the archive file read-only and moves to the first content byte.
    bool open();
    bool close();
    qint64 pos() const;
    // Positions 0 to size() inclusive are accepted.
    bool seek(qint64 position);
    qint64 size() const;
    // Reads at most `maximum` bytes, never beyond the file's end, unscrambled for "vfsx"
    // archives. Returns what the underlying read returned (0 at the end, -1 on an error).
    qint64 read(char* buffer, qint64 maximum);

    qint64 dataOffset() const { return m_dataOffset; }

private:
    QFile m_file;
    qint64 m_dataOffset;
    qint64 m_dataSize;
    vyxVfsFile* m_archive;
};
