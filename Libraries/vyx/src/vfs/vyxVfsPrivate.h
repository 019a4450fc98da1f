#pragma once

#include "vyx/refcounted.h"
#include "vyx/vyxVfsFile.h"
#include "vyx/vyxVfsIndex.h"

#include <QFileSystemWatcher>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

// The watching and loading half of vyxVfs. Lives on the thread that created the vyxVfs; the
// watcher's notifications arrive there.
class vyxVfsPrivate : public QObject
{
    Q_OBJECT
public:
    vyxVfsPrivate();
    ~vyxVfsPrivate() override;

    bool loadVfsFile(const char* path);

public slots:
    // Loads every "*.vfsb" file of a folder that is not loaded yet.
    void scanPath(QString path);

public:
    // Destroyed in reverse order: the watcher first, then the archives, then the index (whose
    // file entries point into the archives).
    vyxVfsIndex m_index;
    QMap<QString, vyx::refptr<vyxVfsFile>> m_archives; // key: the path exactly as passed to loadVfsFile
    QFileSystemWatcher m_watcher;
    QMutex m_loadMutex; // serialises loads, so an archive is never loaded twice at once
};
