#include "vyx/vyxVfsFileDazuzaHandler.h"

#include "vyx/vyxVfs.h"
#include "vyx/vyxVfsFileDazuza.h"

class vyxVfsFileDazuzaHandlerPrivate
{
public:
    explicit vyxVfsFileDazuzaHandlerPrivate(vyx::refptr<vyxVfs> vfs)
        : vfs(std::move(vfs))
    { }
    virtual ~vyxVfsFileDazuzaHandlerPrivate() = default;

    vyx::refptr<vyxVfs> vfs;
};

vyxVfsFileDazuzaHandler::vyxVfsFileDazuzaHandler(vyx::refptr<vyxVfs> vfs)
    : d(new vyxVfsFileDazuzaHandlerPrivate(std::move(vfs)))
{ }

vyxVfsFileDazuzaHandler::~vyxVfsFileDazuzaHandler()
{
    delete d;
}

QAbstractFileEngine* vyxVfsFileDazuzaHandler::create(const QString& fileName) const
{
    // Qt asks every handler about every file name it opens, on any thread: keep this cheap.
    if (fileName.startsWith(QLatin1String("vfs:")) || fileName.startsWith(QLatin1String("/vfs:"))) {
        return new vyxVfsFileDazuza(d->vfs, fileName);
    }
    return nullptr;
}
