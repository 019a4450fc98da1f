#pragma once

#include "Platform/CrashReportKit.h"

#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// The program's layer over the crash-reporting kit: starting and stopping it, report tags,
// warning events with a stack trace, the kit's own log lines, and the breadcrumb trail that the
// logging chain's breadcrumb output (LoggerSentryOutput) feeds.
namespace vyxCrashHandler {

// True only between a successful start and the stop. Any thread.
extern std::atomic<bool> g_crashHandlerStarted;

struct Tag
{
    std::string key;
    std::variant<std::int32_t, double, std::string> value; // index 0 integer, 1 double, 2 text
};

// Starts the kit once per run. True when it runs afterwards. On a failed start the breadcrumb
// trail is closed for the run (held breadcrumbs are dropped), since nothing starts it later.
bool startCrashHandler(const QUuid& analyticsId, const QString& databasePath, const QString& handlerPath,
    const QString& uploadUrl, const QString& release, const QString& product);
// Stops the kit; from then on breadcrumbs are dropped.
void stopCrashHandler();
// Crash reporting will not run in this process (the user declined, or there is no upload
// address): breadcrumbs held so far and every later one are dropped instead of kept.
void declineCrashReporting();

// Sets a report tag, started or not.
void updateTag(const QString& key, const QString& value);

// A warning event with the current stack, when the kit runs.
void logWarningMessageWithStackTrace(const char* message, const std::vector<Tag>& tags);
// The same without the check; callers check g_crashHandlerStarted themselves.
void captureWarningEvent(const char* message, const std::vector<Tag>& tags);

void onFailedValueSetByKey();

// The kit's log callback: its lines go into "vyx.quorin.crashreport" while it runs. Kit threads.
void sentry_logger(platform::crashkit::Level level, const char* format, va_list args, void* userData);

// The upload address as it may be shown: without its key.
QString displayUploadUrl(const QString& uploadUrl);

} // namespace vyxCrashHandler

// One breadcrumb for the kit: message, category and level text, all UTF-8.
void logSentry(const char* message, const char* category, const char* level);
