#pragma once

#include "vyx/refcounted.h"

class vyxVfsFileProxy;
class vyxVfsIndex;
class vyxVfsPrivate;

// The read-only virtual file system: the content archives found in watched folders, merged
// into one tree reached through "vfs:" names (see vyxVfsFileDazuzaHandler). Create it with
// vyx::make on the thread whose event loop should watch the folders; archives are loaded and
// merged on that thread, queries may come from any thread.
class vyxVfs : public virtual vyx::refcounted
{
public:
    enum EntryType
    {
        NoEntry = 0,
        Directory = 1,
        File = 2
    };

    vyxVfs();
    ~vyxVfs() override;

    vyxVfs(const vyxVfs&) = delete;
    vyxVfs& operator=(const vyxVfs&) = delete;

    // Loads the archives of a folder now and again whenever the folder changes. False when the
    // folder does not exist. Owning thread.
    bool watchPath(const char* path);
    // Loads one archive (once per path). False when it is not an archive or its index is
    // unsound. Owning thread.
    bool loadVfsFile(const char* path);

    // All paths are UTF-8, relative to the root, without the "vfs:" prefix; letter case is
    // ignored. Any thread.
    // A new, closed proxy for a file (the caller owns it), or null.
    vyxVfsFileProxy* createFileProxy(const char* path);
    // NoEntry, Directory or File.
    int entryType(const char* path);

    vyxVfsIndex* index();

private:
    vyxVfsPrivate* d;
};
