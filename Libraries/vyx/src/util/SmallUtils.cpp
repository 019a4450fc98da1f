#include "vyx/SmallUtils.h"

#include <QSettings>
#include <QThread>

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace vyxUtils::settings {

QUuid getUuidForAnalytics()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Analytics"));
    QUuid uuid = QUuid::fromString(settings.value(QStringLiteral("Uuid")).toString());
    if (uuid.isNull()) {
        uuid = QUuid::createUuid();
        settings.setValue(QStringLiteral("Uuid"), uuid.toString());
    }
    settings.endGroup();
    return uuid;
}

} // namespace vyxUtils::settings

namespace vyxUtils::string {

std::vector<std::string> stringListToVectorOfStdStrings(const QStringList& list)
{
    std::vector<std::string> strings;
    strings.reserve(static_cast<size_t>(list.size()));
    for (const QString& text : list) {
        strings.push_back(text.toStdString());
    }
    return strings;
}

} // namespace vyxUtils::string

namespace vyxUtils::thread {

void msleep(unsigned long milliseconds)
{
    QThread::msleep(milliseconds);
}

} // namespace vyxUtils::thread

std::string formatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(arguments);
        throw std::invalid_argument(format);
    }
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}
