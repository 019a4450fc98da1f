#pragma once

#include "vyx/refcounted.h"

#include <QtCore/private/qabstractfileengine_p.h>

class vyxVfs;
class vyxVfsFileDazuzaHandlerPrivate;

// Routes every file name that begins "vfs:" or "/vfs:" to the virtual file system, so QFile,
// QFileInfo, QDir and QDirIterator read the merged content archives. Registered with Qt from
// construction to destruction; it keeps the file system alive as long as it exists.
class vyxVfsFileDazuzaHandler : public QAbstractFileEngineHandler
{
public:
    explicit vyxVfsFileDazuzaHandler(vyx::refptr<vyxVfs> vfs);
    ~vyxVfsFileDazuzaHandler() override;

    vyxVfsFileDazuzaHandler(const vyxVfsFileDazuzaHandler&) = delete;
    vyxVfsFileDazuzaHandler& operator=(const vyxVfsFileDazuzaHandler&) = delete;

    // A new engine (owned by Qt) for a "vfs:" name, null for any other. Any thread.
    QAbstractFileEngine* create(const QString& fileName) const override;

private:
    vyxVfsFileDazuzaHandlerPrivate* d;
};
