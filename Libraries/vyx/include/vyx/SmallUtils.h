#pragma once

#include <QStringList>
#include <QUuid>

#include <string>
#include <vector>

namespace vyxUtils::settings {
// The installation's anonymous identifier for usage reports, made and stored on first use in the
// application's default settings. Any thread.
QUuid getUuidForAnalytics();
} // namespace vyxUtils::settings

namespace vyxUtils::string {
std::vector<std::string> stringListToVectorOfStdStrings(const QStringList& list);
} // namespace vyxUtils::string

namespace vyxUtils::thread {
void msleep(unsigned long milliseconds);
} // namespace vyxUtils::thread

// printf-style formatting into a std::string, for the messages of programming errors and
// exceptions. Throws std::invalid_argument (with the format as message) when the format fails.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
