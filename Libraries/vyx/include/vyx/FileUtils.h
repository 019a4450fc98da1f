#pragma once

#include <QDir>
#include <QList>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

// Collecting files below URLs, paths and folders, and listing folders in batches. Any thread; the
// cancel callback is called on the calling thread and must be set (an empty one throws
// std::bad_function_call at the first step).
namespace vyxUtils::file {

using CancelCallback = std::function<bool()>;

// One folder listing, read a batch at a time. Owned and deleted by whoever asked for it.
class DirectoryContentHandle
{
public:
    virtual ~DirectoryContentHandle() = default;
    virtual bool hasNext() = 0;
    // Up to `max` further entry names.
    virtual QStringList next(int max) = 0;
};

// The local path of a file URL, the full text of another URL with a scheme, else its decoded path.
QString asQString(const QUrl& url);

// Absolute paths of the files whose names match `expression` exactly. Folders are walked when
// `recursive` is set; links are followed, but no real folder is walked twice, so a link that
// points back up the tree cannot trap the walk.
QStringList filesFromUrls(
    const QList<QUrl>& urls, const QRegExp& expression, bool recursive, const CancelCallback& cancel);
QStringList filesFromDirectory(
    const QDir& directory, const QRegExp& expression, bool recursive, const CancelCallback& cancel);
// The paths that match `expression` exactly; folders are not walked.
QStringList filesFromPaths(const QStringList& paths, const QRegExp& expression, const CancelCallback& cancel);
quint64 filesAmountFromDirectory(
    const QDir& directory, const QRegExp& expression, bool recursive, const CancelCallback& cancel);

// Entry names of `directory` with `filters`, unsorted.
QStringList directoryContent(const QDir& directory, QDir::Filters filters);
std::unique_ptr<DirectoryContentHandle> directoryContentHandle(const QDir& directory, QDir::Filters filters);

// A case-insensitive expression that matches names ending in one of `extensions`
// (any name when the list is empty).
QRegExp regularExpressionFromFileExtensions(const QStringList& extensions);
// ".mp3" gives "*.mp3".
QStringList extensionListToWildcardList(const QStringList& extensions);
// True when a URL is a folder or has one of the extensions (plain or as "*.ext").
bool containsFileExtensions(const QList<QUrl>& urls, QStringList extensions);
bool containsFileExtension(const QUrl& url, QStringList extensions);

bool isDirectory(const QUrl& url);
bool isFileFromDevice(const QString& filePath, const QString& deviceRootPath);

// Kept for callers written against them; the texts are already in the form the file system uses.
QString convertUnicode(const QString& text);
void convertUnicode(const QDir& directory, QStringList& names);

} // namespace vyxUtils::file
