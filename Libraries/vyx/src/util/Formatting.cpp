#include "vyx/Formatting.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace vyxUtils::formatting {

namespace {

QMutex g_dateMutex;

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString oneDecimal(double value, const char* unit)
{
    return QStringLiteral("%L1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(unit));
}

} // namespace

QString formatDuration(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 - 60 * hours;
    const int rest = seconds % 60;
    if (seconds < 3600) {
        return QStringLiteral("%1:%2").arg(twoDigits(minutes), twoDigits(rest));
    }
    return QStringLiteral("%1:%2:%3").arg(QString::number(hours), twoDigits(minutes), twoDigits(rest));
}

std::string formatDurationAsStdString(int seconds)
{
    return formatDuration(seconds).toStdString();
}

QString formatTotalDuration(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 - 60 * hours;
    const int rest = seconds % 60;
    if (seconds >= 3600) {
        return QStringLiteral("%1hr%2m%3s").arg(hours).arg(minutes).arg(rest);
    }
    if (seconds < 60) {
        return QStringLiteral("%1s").arg(seconds);
    }
    return QStringLiteral("%1m%2s").arg(minutes).arg(rest);
}

QString formatFileBytes(qint64 bytes, MaxDisplayUnits maxUnits)
{
    const double megabytes = static_cast<double>(bytes) / 1024 / 1024;
    if (megabytes <= 0) {
        return QStringLiteral("0.0 MB");
    }
    if (megabytes <= 0.1) {
        return QStringLiteral("0.1 MB");
    }
    if (maxUnits == MegaBytes) {
        return oneDecimal(megabytes, "MB");
    }
    const double gigabytes = megabytes / 1024;
    if (gigabytes <= 0.95) {
        return oneDecimal(megabytes, "MB");
    }
    if (maxUnits == GigaBytes) {
        return oneDecimal(gigabytes, "GB");
    }
    const double terabytes = gigabytes / 1024;
    if (terabytes <= 0.95) {
        return oneDecimal(gigabytes, "GB");
    }
    return oneDecimal(terabytes, "TB");
}

QString formatDate(const QDateTime& dateTime, const QString& format)
{
    QMutexLocker lock(&g_dateMutex);
    return dateTime.toString(format);
}

QString formatDate(qint64 secondsSince1970, const QString& format)
{
    QMutexLocker lock(&g_dateMutex);
    const auto seconds = static_cast<quint32>(static_cast<quint64>(secondsSince1970) & 0xFFFFFFFFu);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString(format);
}

QString formalizedString(const QString& text, const QString& fallback, const QString& replacement)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|.]|\\s$"));
    QString result = text.trimmed();
    result.replace(forbidden, replacement);
    if (result.isEmpty()) {
        return fallback;
    }
    return result;
}

} // namespace vyxUtils::formatting
