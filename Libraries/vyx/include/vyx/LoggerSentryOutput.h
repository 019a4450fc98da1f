#pragma once

#include "vyx/LoggerFilter.h"

#include "Platform/CrashBreadcrumbs.h"

#include <deque>
#include <mutex>

// Adds what is logged to the crash report's breadcrumb trail and passes every message on
// unchanged. Breadcrumbs logged before crash reporting has started are held and handed over
// once it has.
class LoggerSentryOutput : public LoggerFilter
{
public:
    // At most this many breadcrumbs wait for crash reporting; older ones are dropped first, so
    // a program whose crash reporting never starts does not grow without bound.
    static constexpr size_t kMaxHeldBreadcrumbs = 256;

    bool Initialize(const QStringList& arguments) override;
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override;

    // The breadcrumb level of a message type.
    static QString breadcrumbLevel(QtMsgType type);

private:
    std::mutex m_mutex;
    std::deque<platform::CrashBreadcrumb> m_held;
};
