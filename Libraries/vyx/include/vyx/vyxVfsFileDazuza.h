#pragma once

#include "vyx/refcounted.h"

#include <QStringList>
#include <QtCore/private/qabstractfileengine_p.h>

class vyxVfs;
class vyxVfsFileProxy;

// Qt's view of one "vfs:" name: read-only access to a file of the merged content archives, and
// listing of their directories. Every writing or modifying operation fails. Used by the thread
// of the Qt object that asked for it.
class vyxVfsFileDazuza : public QAbstractFileEngine
{
public:
    vyxVfsFileDazuza(vyx::refptr<vyxVfs> vfs, const QString& fileName);
    ~vyxVfsFileDazuza() override;

    bool open(QIODevice::OpenMode openMode) override;
    bool close() override;
    bool flush() override;
    qint64 size() const override;
    qint64 pos() const override;
    bool seek(qint64 pos) override;
    bool isSequential() const override;
    bool remove() override;
    bool copy(const QString& newName) override;
    bool rename(const QString& newName) override;
    bool link(const QString& newName) override;
    bool mkdir(const QString& dirName, bool createParentDirectories) const override;
    bool rmdir(const QString& dirName, bool recurseParentDirectories) const override;
    bool setSize(qint64 size) override;
    bool caseSensitive() const override;
    bool isRelativePath() const override;
    QStringList entryList(QDir::Filters filters, const QStringList& filterNames) const override;
    FileFlags fileFlags(FileFlags type = FileInfoAll) const override;
    bool setPermissions(uint perms) override;
    QString fileName(FileName file = DefaultName) const override;
    uint ownerId(FileOwner owner) const override;
    QString owner(FileOwner owner) const override;
    QDateTime fileTime(FileTime time) const override;
    void setFileName(const QString& file) override;
    int handle() const override;
    Iterator* beginEntryList(QDir::Filters filters, const QStringList& filterNames) override;
    qint64 read(char* data, qint64 maxlen) override;
    qint64 readLine(char* data, qint64 maxlen) override;
    qint64 write(const char* data, qint64 len) override;
    bool extension(
        Extension extension, const ExtensionOption* option = nullptr, ExtensionReturn* output = nullptr) override;
    bool supportsExtension(Extension extension) const override;

    // The name without its "vfs:/" or "/vfs:" prefix, relative to the root of the index.
    const QString& path() const { return m_path; }

private:
    void setPath(const QString& fileName, bool clean);

    vyx::refptr<vyxVfs> m_vfs;
    vyxVfsFileProxy* m_proxy = nullptr;
    QString m_path;
    QStringList m_parts;
};
