#include "vyx/FileUtils.h"

#include <QDirIterator>
#include <QFileInfo>

#include <QSet>

namespace vyxUtils::file {

namespace {

class DirectoryContentHandleImpl : public DirectoryContentHandle
{
public:
    DirectoryContentHandleImpl(const QDir& directory, QDir::Filters filters)
        : m_directory(filtered(directory, filters))
        , m_iterator(m_directory)
    { }

    bool hasNext() override { return m_iterator.hasNext(); }

    QStringList next(int max) override
    {
        QStringList names;
        while (m_iterator.hasNext() && names.size() < max) {
            m_iterator.next();
            names.append(m_iterator.fileName());
        }
        return names;
    }

private:
    static QDir filtered(QDir directory, QDir::Filters filters)
    {
        directory.setFilter(filters);
        return directory;
    }

    QDir m_directory;
    QDirIterator m_iterator;
};

// The folders the walk is inside, by their real path: the start and every folder entered down
// to the current one. A link is followed like its target unless the target is one of these:
// only such a link makes the walk go round for ever, a link to any other folder (also one
// walked before) just lists that folder's files once more.
using Ancestors = QStringList;

// Calls `onFile` for every matching file below `directory`, until `cancel` says stop.
template<typename OnFile>
void walk(const QDir& directory, const QRegExp& expression, bool recursive, const CancelCallback& cancel,
    Ancestors& ancestors, OnFile&& onFile)
{
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (recursive) {
        filters |= QDir::Dirs;
    }
    const QFileInfoList entries = directory.entryInfoList(filters, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (cancel()) {
            return;
        }
        if (entry.isDir()) {
            const QString real = entry.canonicalFilePath();
            if (real.isEmpty() || ancestors.contains(real)) {
                continue;
            }
            ancestors.append(real);
            walk(QDir(entry.absoluteFilePath()), expression, recursive, cancel, ancestors, onFile);
            ancestors.removeLast();
        } else if (expression.exactMatch(entry.fileName())) {
            onFile(entry);
        }
    }
}

template<typename OnFile>
void walkFrom(
    const QDir& directory, const QRegExp& expression, bool recursive, const CancelCallback& cancel, OnFile&& onFile)
{
    Ancestors ancestors { QFileInfo(directory.absolutePath()).canonicalFilePath() };
    // A copy per walk: QRegExp keeps match state and is not safe to share between threads.
    const QRegExp ownExpression(expression);
    walk(directory, ownExpression, recursive, cancel, ancestors, onFile);
}

} // namespace

QString asQString(const QUrl& url)
{
    if (url.isLocalFile()) {
        return url.toLocalFile();
    }
    if (!url.scheme().isEmpty()) {
        return url.toString();
    }
    return url.path(QUrl::FullyDecoded);
}

QStringList filesFromDirectory(
    const QDir& directory, const QRegExp& expression, bool recursive, const CancelCallback& cancel)
{
    QStringList files;
    walkFrom(directory, expression, recursive, cancel,
        [&files](const QFileInfo& file) { files.append(file.absoluteFilePath()); });
    return files;
}

quint64 filesAmountFromDirectory(
    const QDir& directory, const QRegExp& expression, bool recursive, const CancelCallback& cancel)
{
    quint64 count = 0;
    walkFrom(directory, expression, recursive, cancel, [&count](const QFileInfo&) { ++count; });
    return count;
}

QStringList filesFromUrls(
    const QList<QUrl>& urls, const QRegExp& expression, bool recursive, const CancelCallback& cancel)
{
    const QRegExp ownExpression(expression);
    QStringList files;
    for (const QUrl& url : urls) {
        if (cancel()) {
            break;
        }
        const QString text = asQString(url);
        if (text.isEmpty()) {
            continue;
        }
        if (recursive && QFileInfo(text).isDir()) {
            files += filesFromDirectory(QDir(text), ownExpression, recursive, cancel);
        } else if (ownExpression.exactMatch(text)) {
            files.append(text);
        }
    }
    return files;
}

QStringList filesFromPaths(const QStringList& paths, const QRegExp& expression, const CancelCallback& cancel)
{
    const QRegExp ownExpression(expression);
    QStringList files;
    for (const QString& path : paths) {
        if (cancel()) {
            break;
        }
        if (ownExpression.exactMatch(path)) {
            files.append(path);
        }
    }
    return files;
}

QStringList directoryContent(const QDir& directory, QDir::Filters filters)
{
    return directory.entryList(filters, QDir::Unsorted);
}

std::unique_ptr<DirectoryContentHandle> directoryContentHandle(const QDir& directory, QDir::Filters filters)
{
    return std::make_unique<DirectoryContentHandleImpl>(directory, filters);
}

QRegExp regularExpressionFromFileExtensions(const QStringList& extensions)
{
    if (extensions.isEmpty()) {
        return QRegExp(QStringLiteral(".*"), Qt::CaseInsensitive);
    }
    QStringList alternatives;
    alternatives.reserve(extensions.size());
    for (QString extension : extensions) {
        extension.replace(QLatin1String("."), QLatin1String("\\."));
        alternatives.append(QLatin1String(".*") + extension + QLatin1Char('$'));
    }
    const QString pattern = QLatin1Char('(') + alternatives.join(QLatin1Char('|')) + QLatin1String(")?$");
    return QRegExp(pattern, Qt::CaseInsensitive, QRegExp::RegExp);
}

QStringList extensionListToWildcardList(const QStringList& extensions)
{
    QStringList wildcards;
    wildcards.reserve(extensions.size());
    for (const QString& extension : extensions) {
        wildcards.append(QLatin1Char('*') + extension);
    }
    return wildcards;
}

bool containsFileExtensions(const QList<QUrl>& urls, QStringList extensions)
{
    if (urls.isEmpty()) {
        return false;
    }
    for (QString& extension : extensions) {
        extension.replace(QLatin1String("*."), QLatin1String("."));
    }
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
        const QFileInfo info(path);
        if (info.isDir()) {
            return true;
        }
        if (extensions.contains(QLatin1Char('.') + info.suffix(), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool containsFileExtension(const QUrl& url, QStringList extensions)
{
    return containsFileExtensions(QList<QUrl> { url }, std::move(extensions));
}

bool isDirectory(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).isDir();
}

bool isFileFromDevice(const QString& filePath, const QString& deviceRootPath)
{
    if (deviceRootPath.isEmpty()) {
        return false;
    }
    if (deviceRootPath.endsWith(QLatin1Char('/'))) {
        return filePath.startsWith(deviceRootPath);
    }
    return filePath.startsWith(deviceRootPath + QLatin1Char('/'));
}

QString convertUnicode(const QString& text)
{
    return text;
}

void convertUnicode(const QDir&, QStringList&) { }

} // namespace vyxUtils::file
