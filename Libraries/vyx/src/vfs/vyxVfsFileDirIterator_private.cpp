#include "vfs/vyxVfsFileDirIterator_private.h"

#include <shared_mutex>

vyxVfsIndex::vyxVfsFileDirIterator_private::vyxVfsFileDirIterator_private(
    const vyxVfsIndex* index, const vyxVfsIndexNode* node, QDir::Filters filters, const QStringList& nameFilters)
    : vyxVfsFileDirIterator(filters, nameFilters)
    , m_node(node)
    , m_index(index)
{ }

vyxVfsIndex::vyxVfsFileDirIterator_private::~vyxVfsFileDirIterator_private() = default;

bool vyxVfsIndex::vyxVfsFileDirIterator_private::hasNext() const
{
    std::shared_lock<std::shared_mutex> locker(m_index->lock());
    return size_t(m_position + 1) < m_node->children.size() + m_node->files.size();
}

QString vyxVfsIndex::vyxVfsFileDirIterator_private::next()
{
    std::shared_lock<std::shared_mutex> locker(m_index->lock());
    const size_t next = size_t(m_position + 1);
    if (next >= m_node->children.size() + m_node->files.size()) {
        return QString();
    }
    ++m_position;
    if (next < m_node->children.size()) {
        m_currentName = m_node->children[next]->name;
    } else {
        m_currentName = m_node->files[next - m_node->children.size()].second->name;
    }
    QString directory = path();
    if (!directory.endsWith(QLatin1Char('/'))) {
        directory += QLatin1Char('/');
    }
    return directory + m_currentName;
}

QString vyxVfsIndex::vyxVfsFileDirIterator_private::currentFileName() const
{
    return m_currentName;
}
