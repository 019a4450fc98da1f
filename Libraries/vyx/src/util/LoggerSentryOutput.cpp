#include "vyx/LoggerSentryOutput.h"

#include <vector>

bool LoggerSentryOutput::Initialize(const QStringList& arguments)
{
    return initializeNext(arguments);
}

QString LoggerSentryOutput::breadcrumbLevel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("error");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("debug");
}

void LoggerSentryOutput::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString category = context.category ? QString::fromUtf8(context.category) : QString();
    const bool eligible = (type != QtDebugMsg || (!category.isEmpty() && category != QLatin1String("default")))
        && !message.contains(QLatin1String("is specified with non-relative URL"));
    const std::shared_ptr<platform::CrashBreadcrumbs> trail = platform::crashBreadcrumbs();
    std::vector<platform::CrashBreadcrumb> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (trail) {
            // Once reporting runs, any message flushes what was held, eligible or not.
            due.assign(std::make_move_iterator(m_held.begin()), std::make_move_iterator(m_held.end()));
            m_held.clear();
            if (eligible) {
                due.push_back({ breadcrumbLevel(type), category, message });
            }
        } else if (eligible) {
            if (m_held.size() >= kMaxHeldBreadcrumbs) {
                m_held.pop_front();
            }
            m_held.push_back({ breadcrumbLevel(type), category, message });
        }
    }
    // Handed over outside the lock: the kit may log, and that message comes back here.
    for (const platform::CrashBreadcrumb& item : due) {
        trail->addBreadcrumb(item);
    }
    if (LoggerClientInterface* element = next()) {
        element->MessageHandler(type, context, message);
    }
}
