#include "vyx/vyxVfsIndex.h"

#include <mutex>

namespace {

void mergeDirectory(
    vyxVfsIndexNode& node, const vyxVfsFile::vyxVfsDirEntry& directory, vyxVfsFile* archive, const QString& prefix)
{
    for (const vyxVfsFile::vyxVfsDirEntry& subdir : directory.subdirs) {
        const QString lowerName = subdir.name.toLower();
        vyxVfsIndexNode* child = nullptr;
        for (const std::unique_ptr<vyxVfsIndexNode>& existing : node.children) {
            if (existing->name.toLower() == lowerName) {
                child = existing.get();
                break;
            }
        }
        if (!child) {
            auto created = std::make_unique<vyxVfsIndexNode>();
            created->name = subdir.name;
            created->prefix = prefix;
            child = created.get();
            node.children.push_back(std::move(created));
        }
        mergeDirectory(*child, subdir, archive, prefix + subdir.name + QLatin1Char('/'));
    }
    for (const vyxVfsFile::vyxVfsFileEntry& file : directory.files) {
        node.files.emplace_back(archive, &file);
    }
}

} // namespace

vyxVfsIndex::vyxVfsIndex() = default;

vyxVfsIndex::~vyxVfsIndex() = default;

const vyxVfsIndexNode* vyxVfsIndex::findNode(const QString& path) const
{
    const vyxVfsIndexNode* current = &m_root;
    QString rest = path;
    for (;;) {
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString head = slash < 0 ? rest : rest.left(slash);
        const QString tail = slash < 0 ? QString() : rest.mid(slash + 1);
        if (head.isEmpty() && tail.isEmpty()) {
            return current;
        }
        const QString lowerHead = head.toLower();
        const vyxVfsIndexNode* found = nullptr;
        for (const std::unique_ptr<vyxVfsIndexNode>& child : current->children) {
            if (child->name.toLower() == lowerHead) {
                found = child.get();
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        if (tail.isEmpty()) {
            return found;
        }
        current = found;
        rest = tail;
    }
}

void vyxVfsIndex::merge(vyxVfsFile* archive)
{
    std::unique_lock<std::shared_mutex> locker(m_lock);
    mergeDirectory(m_root, archive->root(), archive, QString());
}
