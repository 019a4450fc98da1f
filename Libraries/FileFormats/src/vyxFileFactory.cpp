#include "FileFormats/vyxFileFactory.h"

#include <fcntl.h>
#include <unistd.h>

#include "FileFormats/vyxCachedFile.h"
#include "FileFormats/vyxStdFile.h"

vyxFileFactory::vyxFileFactory(bool cachingEnabled)
{
    if (cachingEnabled) {
        m_cachedFileFactory = vyx::make<vyxCachedFileFactory>();
    }
}

vyxFileFactory::~vyxFileFactory()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto& entry : m_masterLocks) {
        entry.second->onFileFactoryDeleted();
    }
    m_masterLocks.clear();
    m_cachedFileFactory.reset();
}

vyx::refptr<vyxFile> vyxFileFactory::createFile(const char* path, bool cache)
{
    std::shared_ptr<vyxFileLock> entry;
    {
        // Only the table: making a cached file opens and measures the source and asks the
        // temporary folder's drive for room, and one slow drive must not hold up every other
        // file (the library's databases included).
        std::lock_guard<std::mutex> guard(m_mutex);
        std::shared_ptr<vyxFileMasterLock>& master = m_masterLocks[path ? path : ""];
        if (!master) {
            master = std::make_shared<vyxFileMasterLock>();
        }
        entry = master->createFileLock();
    }
    vyx::refptr<vyxFile> file = vyx::make<vyxStdFile>(path ? path : "", std::move(entry));
    if (m_cachedFileFactory && cache) {
        return cacheFile(file, false);
    }
    return file;
}

vyx::refptr<vyxFile> vyxFileFactory::cacheFile(vyx::refptr<vyxFile> file, bool prefetchOnly)
{
    if (m_cachedFileFactory) {
        vyx::refptr<vyxFile> cached = m_cachedFileFactory->createCachedFile(file, shared_from_this(), prefetchOnly);
        if (cached) {
            return cached;
        }
    }
    return file;
}

bool vyxFileFactory::checkAccess(const char* path, vyxFile::Access mode)
{
    // Asked of the kernel for the running process, so that owner bits of another user, group
    // and other bits, and read-only mounts all give the true answer.
    int how = 0;
    switch (mode) {
    case vyxFile::EXISTS:
        how = F_OK;
        break;
    case vyxFile::READ:
        how = R_OK;
        break;
    case vyxFile::READWRITE:
        how = R_OK | W_OK;
        break;
    default:
        return false;
    }
    if (!path) {
        return false;
    }
    return faccessat(AT_FDCWD, path, how, AT_EACCESS) == 0;
}

int vyxFileFactory::deleteFile(vyx::refptr<vyxFile> file)
{
    return file ? file->remove() : -1;
}
