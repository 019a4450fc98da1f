#pragma once

#include <QDateTime>
#include <QString>

#include <string>

// The texts the user interface shows for numbers. Any thread.
namespace vyxUtils::formatting {

enum MaxDisplayUnits
{
    MegaBytes = 0,
    GigaBytes = 1,
    TeraBytes = 2,
};

// "mm:ss" below an hour, "h:mm:ss" from an hour on.
QString formatDuration(int seconds);
std::string formatDurationAsStdString(int seconds);
// "1hr2m5s", "2m5s", "59s".
QString formatTotalDuration(int seconds);
// "12.3 MB", "1.0 GB", "2.5 TB" in the default locale's notation.
QString formatFileBytes(qint64 bytes, MaxDisplayUnits maxUnits);
QString formatDate(const QDateTime& dateTime, const QString& format);
// Local time of `secondsSince1970`; only its low 32 bits count.
QString formatDate(qint64 secondsSince1970, const QString& format);
// `text` made fit for a file or folder name: characters file systems refuse are replaced by
// `replacement`; `fallback` when nothing is left.
QString formalizedString(const QString& text, const QString& fallback, const QString& replacement);

} // namespace vyxUtils::formatting
