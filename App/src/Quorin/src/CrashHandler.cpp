#include "Quorin/CrashHandler.h"

#include "Quorin/LoggingCategories.h"

#include "Platform/CrashBreadcrumbs.h"

#include <QUrl>

#include <cstdio>
#include <cstring>

namespace crashkit = platform::crashkit;

namespace vyxCrashHandler {

std::atomic<bool> g_crashHandlerStarted { false };

namespace {

// The trail the logging chain hands breadcrumbs to once reporting has started.
class KitTrail : public platform::CrashBreadcrumbs
{
public:
    void addBreadcrumb(const platform::CrashBreadcrumb& breadcrumb) override
    {
        if (!g_crashHandlerStarted.load()) {
            return;
        }
        logSentry(breadcrumb.message.toUtf8().constData(), breadcrumb.category.toUtf8().constData(),
            breadcrumb.level.toUtf8().constData());
    }
};

// The trail of a run without crash reporting: the chain empties what it held into it and every
// later breadcrumb ends here, so nothing accumulates.
class DroppingTrail : public platform::CrashBreadcrumbs
{
public:
    void addBreadcrumb(const platform::CrashBreadcrumb&) override { }
};

const QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

QString displayUploadUrl(const QString& uploadUrl)
{
    const QUrl url(uploadUrl);
    if (!url.isValid()) {
        return QString();
    }
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

bool startCrashHandler(const QUuid& analyticsId, const QString& databasePath, const QString& handlerPath,
    const QString& uploadUrl, const QString& release, const QString& product)
{
    if (g_crashHandlerStarted.load()) {
        return false;
    }
    const QString id = analyticsId.toString(QUuid::WithoutBraces);
    qCDebug(log_quorin_crash_report).noquote().nospace() << "analyticsId   : " << id;
    qCDebug(log_quorin_crash_report).noquote().nospace() << "report db path: " << databasePath;
    qCDebug(log_quorin_crash_report).noquote().nospace() << "handlerPath   : " << handlerPath;
    qCDebug(log_quorin_crash_report).noquote().nospace() << "uploadUrl     : " << displayUploadUrl(uploadUrl);
    qCDebug(log_quorin_crash_report).noquote().nospace() << "release       : " << release;
    qCDebug(log_quorin_crash_report).noquote().nospace() << "product       : " << product;
    if (analyticsId.isNull()) {
        qCWarning(log_quorin_crash_report) << "startCrashHandler(): analytics uuid is null";
    }

    std::unique_ptr<crashkit::Options> options = crashkit::optionsNew();
    if (!options) {
        qCWarning(log_quorin_crash_report) << "startCrashHandler(): sentry_options_new returned nullptr";
        declineCrashReporting();
        return false;
    }
    options->setDsn(utf8(uploadUrl).constData());
    options->setRelease(utf8(release).constData());
    options->setDebug(1);
    options->setLogger(&sentry_logger, nullptr);
    options->setHandlerPath(utf8(handlerPath).constData());
    options->setDatabasePath(utf8(databasePath).constData());
    options->setMaxBreadcrumbs(256);
    if (crashkit::init(std::move(options)) != 0) {
        qCWarning(log_quorin_crash_report) << "startCrashHandler(): sentry_init failed";
        declineCrashReporting();
        return false;
    }

    crashkit::Value user = crashkit::Value::newObject();
    if (user.setByKey("id", crashkit::Value::newString(utf8(id).constData())) != 0) {
        // The kit already runs although the flag is still clear: close it here, or it would
        // keep running unseen by stop and by every check of the flag.
        crashkit::close();
        onFailedValueSetByKey();
        declineCrashReporting();
        return false;
    }
    crashkit::setTag("product", utf8(product).constData());
    crashkit::setUser(user);
    g_crashHandlerStarted.store(true);
    platform::setCrashBreadcrumbs(std::make_shared<KitTrail>());
    return true;
}

void stopCrashHandler()
{
    if (g_crashHandlerStarted.exchange(false)) {
        crashkit::close();
        declineCrashReporting();
    }
}

void declineCrashReporting()
{
    platform::setCrashBreadcrumbs(std::make_shared<DroppingTrail>());
}

void updateTag(const QString& key, const QString& value)
{
    crashkit::setTag(utf8(key).constData(), utf8(value).constData());
}

void logWarningMessageWithStackTrace(const char* message, const std::vector<Tag>& tags)
{
    if (g_crashHandlerStarted.load()) {
        captureWarningEvent(message, tags);
    }
}

void captureWarningEvent(const char* message, const std::vector<Tag>& tags)
{
    crashkit::Value event = crashkit::newMessageEvent(crashkit::Level::Warning, nullptr, message);
    crashkit::Value thread = crashkit::Value::newObject();
    thread.setByKey("stacktrace", crashkit::newStacktrace(nullptr, 0));
    crashkit::eventAddThread(event, thread);
    if (!tags.empty()) {
        crashkit::Value values = crashkit::Value::newObject();
        for (const Tag& tag : tags) {
            switch (tag.value.index()) {
            case 0:
                values.setByKey(tag.key.c_str(), crashkit::Value::newInt32(std::get<0>(tag.value)));
                break;
            case 1:
                values.setByKey(tag.key.c_str(), crashkit::Value::newDouble(std::get<1>(tag.value)));
                break;
            default:
                values.setByKey(tag.key.c_str(), crashkit::Value::newString(std::get<2>(tag.value).c_str()));
                break;
            }
        }
        event.setByKey("tags", values);
    }
    crashkit::captureEvent(event);
}

void onFailedValueSetByKey()
{
    if (g_crashHandlerStarted.exchange(false)) {
        crashkit::close();
    }
    qCWarning(log_quorin_crash_report) << "startCrashHandler(): sentry_value_set_by_key failed";
}

void sentry_logger(crashkit::Level level, const char* format, va_list args, void* /*userData*/)
{
    if (!g_crashHandlerStarted.load()) {
        return;
    }
    char line[256];
    std::memset(line, 0, sizeof line);
    vsnprintf(line, sizeof line, format, args);
    switch (level) {
    case crashkit::Level::Info:
        qCInfo(log_quorin_crash_report) << "Sentry:" << line;
        break;
    case crashkit::Level::Warning:
        qCWarning(log_quorin_crash_report) << "Sentry:" << line;
        break;
    case crashkit::Level::Error:
        qCWarning(log_quorin_crash_report) << "Sentry:"
                                           << "Error:" << line;
        break;
    case crashkit::Level::Fatal:
        qCCritical(log_quorin_crash_report) << "Sentry:" << line;
        break;
    default:
        qCDebug(log_quorin_crash_report) << "Sentry:" << line;
        break;
    }
}

} // namespace vyxCrashHandler

void logSentry(const char* message, const char* category, const char* level)
{
    crashkit::Value breadcrumb = crashkit::newBreadcrumb("default", message);
    breadcrumb.setByKey("category", crashkit::Value::newString(category));
    breadcrumb.setByKey("level", crashkit::Value::newString(level));
    crashkit::addBreadcrumb(breadcrumb);
}
