#include "vyx/vyxVfs.h"

#include "vfs/vyxVfsLogging.h"
#include "vfs/vyxVfsPrivate.h"
#include "vyx/GDPR.h"
#include "vyx/vyxVfsFileProxy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <shared_mutex>

namespace {

// Splits a lower-cased path at its last "/". Without a "/", the directory is the whole path and
// the name is `nameWithoutSlash` (the whole path for file lookups, empty for entry types).
void splitAtLastSlash(const QString& path, bool nameIsPathWithoutSlash, QString& directory, QString& name)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        directory = path;
        name = nameIsPathWithoutSlash ? path : QString();
    } else {
        directory = path.left(slash);
        name = path.mid(slash + 1);
    }
}

} // namespace

vyxVfsPrivate::vyxVfsPrivate()
{
    // One connection for every watched folder: each change rescans its folder once, so an
    // archive that is refused is read and warned about once per change.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &vyxVfsPrivate::scanPath);
}

vyxVfsPrivate::~vyxVfsPrivate() = default;

bool vyxVfsPrivate::loadVfsFile(const char* path)
{
    QMutexLocker locker(&m_loadMutex);
    const QString filePath = QString::fromUtf8(path);
    if (m_archives.contains(filePath)) {
        return true;
    }

    QByteArray magic;
    {
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly)) {
            magic = file.read(4);
        }
    }
    if (magic.size() < 4 || (magic != "vfsb" && magic != "vfsx")) {
        qCWarning(vyxVfsLog) << "bool vyxVfsPrivate::loadVfsFile(const char*)"
                             << "Path" << Q_GDPR::sanitise(filePath) << "is not a vfsb files";
        return false;
    }

    vyx::refptr<vyxVfsFile> archive = vyx::make<vyxVfsFile>(filePath);
    if (!archive->isValid()) {
        // The archive logged why. It is not remembered, so a later change of its folder (for
        // example the end of a copy that was still running) loads it again.
        return false;
    }
    m_archives.insert(filePath, archive);
    m_index.merge(archive.get());
    qCInfo(vyxVfsLog) << "bool vyxVfsPrivate::loadVfsFile(const char*)"
                      << "Path" << Q_GDPR::sanitise(filePath) << "has been added to the index";
    return true;
}

void vyxVfsPrivate::scanPath(QString path)
{
    const QFileInfoList entries
        = QDir(path).entryInfoList(QStringList { QStringLiteral("*.vfsb") }, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        loadVfsFile(entry.absoluteFilePath().toUtf8().constData());
    }
}

vyxVfs::vyxVfs()
    : d(new vyxVfsPrivate)
{ }

vyxVfs::~vyxVfs()
{
    // The last reference usually goes on the collector's thread. The folder watcher must be torn
    // down on the thread it lives on, so a private object of another running thread is handed
    // back to it.
    QThread* owner = d->thread();
    if (owner && owner != QThread::currentThread() && owner->isRunning()) {
        d->deleteLater();
    } else {
        delete d;
    }
}

bool vyxVfs::watchPath(const char* path)
{
    // The watcher and its notifications belong to the thread that created the file system.
    Q_ASSERT(QThread::currentThread() == d->thread());
    const QString folder = QString::fromUtf8(path);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        d->m_watcher.addPath(folder);
        d->scanPath(folder);
        qCInfo(vyxVfsLog) << "watchPath: Watching" << Q_GDPR::sanitise(folder);
        return true;
    }
    qCInfo(vyxVfsLog) << "watchPath: Path" << Q_GDPR::sanitise(folder) << "does not exist";
    return false;
}

bool vyxVfs::loadVfsFile(const char* path)
{
    return d->loadVfsFile(path);
}

vyxVfsFileProxy* vyxVfs::createFileProxy(const char* path)
{
    const QString lower = QString::fromUtf8(path).toLower();
    QString directory;
    QString name;
    splitAtLastSlash(lower, true, directory, name);

    std::shared_lock<std::shared_mutex> locker(d->m_index.lock());
    const vyxVfsIndexNode* node = d->m_index.findNode(directory);
    if (!node) {
        return nullptr;
    }
    for (const auto& file : node->files) {
        if (file.second->name.toLower() == name) {
            return new vyxVfsFileProxy(file.first, file.second->dataOffset, file.second->dataSize);
        }
    }
    qDebug() << "Couldn't find file!" << Q_GDPR::sanitise(lower);
    return nullptr;
}

int vyxVfs::entryType(const char* path)
{
    const QString lower = QString::fromUtf8(path).toLower();
    QString directory;
    QString name;
    splitAtLastSlash(lower, false, directory, name);

    std::shared_lock<std::shared_mutex> locker(d->m_index.lock());
    const vyxVfsIndexNode* node = d->m_index.findNode(directory);
    if (!node) {
        return NoEntry;
    }
    if (name.isEmpty()) {
        return Directory;
    }
    for (const auto& child : node->children) {
        if (child->name.toLower() == name) {
            return Directory;
        }
    }
    for (const auto& file : node->files) {
        if (file.second->name.toLower() == name) {
            return File;
        }
    }
    return NoEntry;
}

vyxVfsIndex* vyxVfs::index()
{
    return &d->m_index;
}
