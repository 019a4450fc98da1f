// Feeds arbitrary bytes to the content archive reader as an archive file, then reads every file
// its index names, through the archive's own proxies and through the merged virtual file system.
#include "vyx/vyxVfs.h"
#include "vyx/vyxVfsFile.h"
#include "vyx/vyxVfsFileProxy.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir* workDir = nullptr;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

// A sound index never names bytes outside the archive, so every file reads exactly its size.
void readDirectory(vyxVfsFile& archive, const vyxVfsFile::vyxVfsDirEntry& dir, char* buffer, qint64 bufferSize)
{
    for (const auto& file : dir.files) {
        vyxVfsFileProxy proxy(&archive, file.dataOffset, file.dataSize);
        if (!proxy.open()) {
            std::abort();
        }
        qint64 total = 0;
        for (;;) {
            const qint64 got = proxy.read(buffer, bufferSize);
            if (got < 0) {
                std::abort();
            }
            if (got == 0) {
                break;
            }
            total += got;
        }
        if (total != proxy.size() || !proxy.seek(proxy.size()) || proxy.seek(proxy.size() + 1)) {
            std::abort();
        }
    }
    for (const auto& subdir : dir.subdirs) {
        readDirectory(archive, subdir, buffer, bufferSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    workDir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = workDir->filePath(QStringLiteral("input.vfsb"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    char buffer[61];
    {
        vyxVfsFile archive(path);
        if (!archive.isValid() && !archive.root().subdirs.empty()) {
            std::abort();
        }
        readDirectory(archive, archive.root(), buffer, sizeof buffer);
    }

    vyx::refptr<vyxVfs> vfs = vyx::make<vyxVfs>();
    if (vfs->loadVfsFile(path.toUtf8().constData())) {
        vfs->entryType("");
        std::unique_ptr<vyxVfsFileProxy> proxy(vfs->createFileProxy("Devices/KnownDevices.xml"));
        if (proxy && proxy->open()) {
            while (proxy->read(buffer, sizeof buffer) > 0) { }
        }
    }
    return 0;
}
