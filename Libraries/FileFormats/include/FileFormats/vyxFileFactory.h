#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "FileFormats/vyxFile.h"

class vyxCachedFileFactory;

// The one way to make, check and delete files. Objects made for the same path text share one
// master lock, so their lock levels coordinate. Always owned by a std::shared_ptr.
class vyxFileFactory : public std::enable_shared_from_this<vyxFileFactory>
{
public:
    explicit vyxFileFactory(bool cachingEnabled);
    virtual ~vyxFileFactory();
    vyxFileFactory(const vyxFileFactory&) = delete;
    vyxFileFactory& operator=(const vyxFileFactory&) = delete;

    // A new, unopened file; with caching enabled and `cache` set, a cached file over it. Never
    // null: a missing path fails at open. Any thread.
    virtual vyx::refptr<vyxFile> createFile(const char* path, bool cache);
    // Whether the running process may reach the path in that mode (read-only mounts included).
    virtual bool checkAccess(const char* path, vyxFile::Access mode);
    virtual int deleteFile(vyx::refptr<vyxFile> file);

    // A cached file over `file` when caching is enabled and the copy fits, else `file` itself.
    vyx::refptr<vyxFile> cacheFile(vyx::refptr<vyxFile> file, bool prefetchOnly);

    bool cachingEnabled() const { return static_cast<bool>(m_cachedFileFactory); }

private:
    vyx::refptr<vyxCachedFileFactory> m_cachedFileFactory;
    std::unordered_map<std::string, std::shared_ptr<vyxFileMasterLock>> m_masterLocks;
    std::mutex m_mutex;
};
