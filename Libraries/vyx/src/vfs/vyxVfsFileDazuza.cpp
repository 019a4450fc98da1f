#include "vyx/vyxVfsFileDazuza.h"

#include "vfs/vyxVfsFileDirIterator_private.h"
#include "vfs/vyxVfsLogging.h"
#include "vyx/vyxVfs.h"
#include "vyx/vyxVfsFileProxy.h"
#include "vyx/vyxVfsIndex.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

#include <shared_mutex>

namespace {
const QString kRootName = QStringLiteral("vfs:/");
}

vyxVfsFileDazuza::vyxVfsFileDazuza(vyx::refptr<vyxVfs> vfs, const QString& fileName)
    : m_vfs(std::move(vfs))
{
    setPath(fileName, true);
}

vyxVfsFileDazuza::~vyxVfsFileDazuza()
{
    delete m_proxy;
}

void vyxVfsFileDazuza::setPath(const QString& fileName, bool clean)
{
    // "vfs:/" and "/vfs:" are both five characters; a name written "/vfs:/x" keeps one "/" more.
    QString path = fileName.mid(5);
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    if (clean) {
        path = QDir::cleanPath(path);
    }
    m_path = path;
    m_parts = m_path.split(QLatin1Char('/'));
}

bool vyxVfsFileDazuza::open(QIODevice::OpenMode openMode)
{
    if (openMode & (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate)) {
        return false;
    }
    if (!m_proxy) {
        m_proxy = m_vfs->createFileProxy(m_path.toUtf8().constData());
        if (!m_proxy) {
            return false;
        }
    }
    return m_proxy->open();
}

bool vyxVfsFileDazuza::close()
{
    if (!m_proxy) {
        return false;
    }
    m_proxy->close();
    return true;
}

bool vyxVfsFileDazuza::flush()
{
    return false;
}

qint64 vyxVfsFileDazuza::size() const
{
    return m_proxy ? m_proxy->size() : 0;
}

qint64 vyxVfsFileDazuza::pos() const
{
    return m_proxy ? m_proxy->pos() : 0;
}

bool vyxVfsFileDazuza::seek(qint64 pos)
{
    if (!m_proxy || pos < 0) {
        return false;
    }
    return m_proxy->seek(pos);
}

bool vyxVfsFileDazuza::isSequential() const
{
    return false;
}

bool vyxVfsFileDazuza::remove()
{
    qCDebug(vyxVfsFileEngineLog) << "virtual bool vyxVfsFileDazuza::remove()";
    return false;
}

bool vyxVfsFileDazuza::copy(const QString&)
{
    return false;
}

bool vyxVfsFileDazuza::rename(const QString& newName)
{
    qCDebug(vyxVfsFileEngineLog) << "virtual bool vyxVfsFileDazuza::rename(const QString&)" << newName;
    return false;
}

bool vyxVfsFileDazuza::link(const QString& newName)
{
    qCDebug(vyxVfsFileEngineLog) << "virtual bool vyxVfsFileDazuza::link(const QString&)" << newName;
    return false;
}

bool vyxVfsFileDazuza::mkdir(const QString& dirName, bool createParentDirectories) const
{
    qCDebug(vyxVfsFileEngineLog) << "virtual bool vyxVfsFileDazuza::mkdir(const QString&, bool) const" << dirName
                                 << createParentDirectories;
    return false;
}

bool vyxVfsFileDazuza::rmdir(const QString& dirName, bool recurseParentDirectories) const
{
    qCDebug(vyxVfsFileEngineLog) << "virtual bool vyxVfsFileDazuza::rmdir(const QString&, bool) const" << dirName
                                 << recurseParentDirectories;
    return false;
}

bool vyxVfsFileDazuza::setSize(qint64 size)
{
    qCDebug(vyxVfsFileEngineLog) << "virtual bool vyxVfsFileDazuza::setSize(qint64)" << size;
    return false;
}

bool vyxVfsFileDazuza::caseSensitive() const
{
    // Lookups ignore case, but names are reported as the archives spell them.
    return true;
}

bool vyxVfsFileDazuza::isRelativePath() const
{
    return false;
}

QStringList vyxVfsFileDazuza::entryList(QDir::Filters, const QStringList&) const
{
    return QStringList();
}

QAbstractFileEngine::FileFlags vyxVfsFileDazuza::fileFlags(FileFlags type) const
{
    if (!(type & (DirectoryType | FileType | ExistsFlag))) {
        return FileFlags();
    }
    const int entry = m_vfs->entryType(m_path.toUtf8().constData());
    if (entry == vyxVfs::NoEntry) {
        return FileFlags();
    }
    // No permission bits: QFileInfo calls archived entries unreadable although they read fine.
    FileFlags flags = entry == vyxVfs::Directory ? DirectoryType : FileType;
    if (type & ExistsFlag) {
        flags |= ExistsFlag;
    }
    return flags;
}

bool vyxVfsFileDazuza::setPermissions(uint perms)
{
    qCDebug(vyxVfsFileEngineLog) << "virtual bool vyxVfsFileDazuza::setPermissions(uint)" << perms;
    return false;
}

QString vyxVfsFileDazuza::fileName(FileName file) const
{
    switch (file) {
    case DefaultName:
    case AbsoluteName:
    case CanonicalName:
        return kRootName + m_path;
    case BaseName:
        return m_parts.last();
    case PathName:
    case AbsolutePathName:
    case CanonicalPathName: {
        QString name = kRootName;
        for (int i = 0; i + 1 < m_parts.size(); ++i) {
            name += m_parts.at(i) + QLatin1Char('/');
        }
        return name;
    }
    default:
        return QString();
    }
}

uint vyxVfsFileDazuza::ownerId(FileOwner owner) const
{
    qCDebug(vyxVfsFileEngineLog) << "virtual uint vyxVfsFileDazuza::ownerId(QAbstractFileEngine::FileOwner) const"
                                 << owner;
    return 0;
}

QString vyxVfsFileDazuza::owner(FileOwner owner) const
{
    qCDebug(vyxVfsFileEngineLog) << "virtual QString vyxVfsFileDazuza::owner(QAbstractFileEngine::FileOwner) const"
                                 << owner;
    return QString();
}

QDateTime vyxVfsFileDazuza::fileTime(FileTime) const
{
    return QDateTime();
}

void vyxVfsFileDazuza::setFileName(const QString& file)
{
    setPath(file, false);
}

int vyxVfsFileDazuza::handle() const
{
    qCDebug(vyxVfsFileEngineLog) << "virtual int vyxVfsFileDazuza::handle() const";
    return 0;
}

QAbstractFileEngine::Iterator* vyxVfsFileDazuza::beginEntryList(QDir::Filters filters, const QStringList& filterNames)
{
    vyxVfsIndex* index = m_vfs->index();
    std::shared_lock<std::shared_mutex> locker(index->lock());
    const vyxVfsIndexNode* node = index->findNode(m_path);
    if (!node) {
        return nullptr;
    }
    return new vyxVfsIndex::vyxVfsFileDirIterator_private(index, node, filters, filterNames);
}

qint64 vyxVfsFileDazuza::read(char* data, qint64 maxlen)
{
    if (!m_proxy) {
        return 0;
    }
    return m_proxy->read(data, maxlen);
}

qint64 vyxVfsFileDazuza::readLine(char*, qint64)
{
    return 0;
}

qint64 vyxVfsFileDazuza::write(const char* data, qint64 len)
{
    qCDebug(vyxVfsFileEngineLog) << "virtual qint64 vyxVfsFileDazuza::write(const char*, qint64)"
                                 << static_cast<const void*>(data) << len;
    return 0;
}

bool vyxVfsFileDazuza::extension(Extension, const ExtensionOption*, ExtensionReturn*)
{
    return false;
}

bool vyxVfsFileDazuza::supportsExtension(Extension extension) const
{
    qCDebug(vyxVfsFileEngineLog)
        << "virtual bool vyxVfsFileDazuza::supportsExtension(QAbstractFileEngine::Extension) const" << extension;
    return false;
}
