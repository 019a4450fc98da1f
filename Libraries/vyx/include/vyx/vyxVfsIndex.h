#pragma once

#include "vyx/vyxVfsFile.h"

#include <QString>

#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

// One merged directory of the virtual file system.
struct vyxVfsIndexNode
{
    QString name; // as spelled by the first archive that brought the directory
    QString prefix; // names of all ancestors below the root, each followed by "/"
    // Children are held by pointer so that a node keeps its address while archives merged later
    // add siblings (directory iterators hold node pointers).
    std::vector<std::unique_ptr<vyxVfsIndexNode>> children; // in the order first met
    // One entry per archive that holds a file here, in load order; lookups take the first.
    std::vector<std::pair<vyxVfsFile*, const vyxVfsFile::vyxVfsFileEntry*>> files;
};

// The merged directory tree of every loaded archive. It only grows. Lookups compare names
// ignoring case. Merging takes the lock for writing; every reader of nodes holds it for reading
// (lookups run on whatever thread opens a "vfs:" name, merges on the folder-watching thread).
class vyxVfsIndex
{
public:
    class vyxVfsFileDirIterator_private;

    vyxVfsIndex();
    virtual ~vyxVfsIndex();

    vyxVfsIndex(const vyxVfsIndex&) = delete;
    vyxVfsIndex& operator=(const vyxVfsIndex&) = delete;

    // The node of a directory path without leading "/" ("" is the root; a trailing "/" is
    // allowed), or null. Call with lock() held for reading.
    const vyxVfsIndexNode* findNode(const QString& path) const;

    // Adds an archive's directories and files. Takes the lock for writing.
    void merge(vyxVfsFile* archive);

    const vyxVfsIndexNode& root() const { return m_root; }
    std::shared_mutex& lock() const { return m_lock; }

private:
    vyxVfsIndexNode m_root;
    mutable std::shared_mutex m_lock;
};
