#pragma once

#include "vyx/vyxVfsFileDirIterator.h"
#include "vyx/vyxVfsIndex.h"

// Lists one directory node of the index: child directories first, in index order, then its
// files in load order (a file held by two archives is listed twice). Qt applies the filters and
// name filters itself. Reads the node under the index's read lock, since archives may be merged
// on another thread while a listing runs.
class vyxVfsIndex::vyxVfsFileDirIterator_private : public vyxVfsFileDirIterator
{
public:
    vyxVfsFileDirIterator_private(
        const vyxVfsIndex* index, const vyxVfsIndexNode* node, QDir::Filters filters, const QStringList& nameFilters);
    ~vyxVfsFileDirIterator_private() override;

    QString next() override;
    bool hasNext() const override;
    QString currentFileName() const override;

private:
    const vyxVfsIndexNode* m_node;
    int m_position = -1;
    QString m_currentName;
    const vyxVfsIndex* m_index;
};
