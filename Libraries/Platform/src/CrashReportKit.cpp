#include "Platform/CrashReportKit.h"

#include "Platform/UnitPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform::crashkit {

namespace {

// What a crash writes is prepared ahead in fixed buffers: a signal handler may neither allocate
// nor lock. The buffers are bounded, so they cost the same whether reporting runs or not.
constexpr std::size_t kCrashRingSize = 256;
constexpr std::size_t kCrashLineSize = 512;
constexpr std::size_t kCrashHeaderSize = 4096;
constexpr int kCrashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

char g_crashFile[4096];
char g_crashHeader[kCrashHeaderSize];
std::size_t g_crashHeaderLength = 0;
char g_crashRing[kCrashRingSize][kCrashLineSize];
std::size_t g_crashRingNext = 0;
std::size_t g_crashRingCount = 0;
std::atomic<bool> g_crashing { false };
std::atomic<bool> g_crashArmed { false };
struct sigaction g_previousActions[sizeof kCrashSignals / sizeof kCrashSignals[0]];

struct Kit
{
    std::mutex mutex;
    bool running = false;
    Options options;
    QString database; // mapped below the simulation root on a desktop
    QJsonObject tags;
    QJsonValue user;
    std::deque<QJsonObject> breadcrumbs;
};

Kit& kit()
{
    static Kit* instance = new Kit; // outlives static destruction: logging may run late
    return *instance;
}

void writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeNumber(int fd, long value)
{
    char digits[24];
    std::size_t at = sizeof digits;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        digits[--at] = '-';
    }
    writeAll(fd, digits + at, sizeof digits - at);
}

extern "C" void crashSignalHandler(int signal, siginfo_t*, void*)
{
    if (!g_crashing.exchange(true)) {
        const int fd = ::open(g_crashFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeAll(fd, "signal: ", 8);
            writeNumber(fd, signal);
            writeAll(fd, "\n", 1);
            writeAll(fd, g_crashHeader, g_crashHeaderLength);
            // Oldest first. A breadcrumb being written by another thread right now may be torn;
            // the rest of the trail is still worth keeping.
            const std::size_t count = g_crashRingCount;
            const std::size_t first = (g_crashRingNext + kCrashRingSize - count) % kCrashRingSize;
            for (std::size_t i = 0; i < count; ++i) {
                const char* line = g_crashRing[(first + i) % kCrashRingSize];
                writeAll(fd, "breadcrumb: ", 12);
                writeAll(fd, line, strnlen(line, kCrashLineSize));
                writeAll(fd, "\n", 1);
            }
            ::close(fd);
        }
    }
    // Hand the signal to whoever handled it before (the default ends the process), once this
    // handler returns.
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
        if (kCrashSignals[i] == signal) {
            sigaction(signal, &g_previousActions[i], nullptr);
        }
    }
    raise(signal);
}

void copyLine(char* target, std::size_t size, const QByteArray& text)
{
    const std::size_t length = std::min(static_cast<std::size_t>(text.size()), size - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// Called with the kit's mutex held.
void renderCrashHeaderLocked(const Kit& k)
{
    QByteArray header = "release: " + k.options.release.toUtf8() + '\n';
    if (k.user.isObject()) {
        header += "user: " + QJsonDocument(k.user.toObject()).toJson(QJsonDocument::Compact) + '\n';
    }
    if (!k.tags.isEmpty()) {
        header += "tags: " + QJsonDocument(k.tags).toJson(QJsonDocument::Compact) + '\n';
    }
    copyLine(g_crashHeader, kCrashHeaderSize, header);
    g_crashHeaderLength = strnlen(g_crashHeader, kCrashHeaderSize);
}

void armCrashHandlerLocked(const QString& crashFile)
{
    copyLine(g_crashFile, sizeof g_crashFile, QFile::encodeName(crashFile));
    g_crashRingNext = 0;
    g_crashRingCount = 0;
    if (g_crashArmed.exchange(true)) {
        return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = crashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
        sigaction(kCrashSignals[i], &action, &g_previousActions[i]);
    }
}

void disarmCrashHandlerLocked()
{
    if (!g_crashArmed.exchange(false)) {
        return;
    }
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
        sigaction(kCrashSignals[i], &g_previousActions[i], nullptr);
    }
}

// The kit's own lines; never called with the kit's mutex held, since the logger may log into
// the program's log, whose breadcrumbs come back here.
void kitLog(Logger logger, void* data, Level level, const char* format, ...)
{
    if (!logger) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger(level, format, args, data);
    va_end(args);
}

} // namespace

Value Value::newObject()
{
    return Value(QJsonObject());
}

Value Value::newList()
{
    return Value(QJsonArray());
}

Value Value::newString(const char* utf8)
{
    return Value(QJsonValue(utf8 ? QString::fromUtf8(utf8) : QString()));
}

Value Value::newInt32(std::int32_t value)
{
    return Value(QJsonValue(value));
}

Value Value::newDouble(double value)
{
    return Value(QJsonValue(value));
}

namespace {
std::atomic<bool> g_allocationFails { false };
} // namespace

void simulateAllocationFailure(bool failing) { g_allocationFails.store(failing); }

int Value::setByKey(const char* key, const Value& value)
{
    if (!key || !m_json.isObject() || g_allocationFails.load()) {
        return 1;
    }
    QJsonObject object = m_json.toObject();
    object.insert(QString::fromUtf8(key), value.m_json);
    m_json = object;
    return 0;
}

Value Value::getByKey(const char* key) const
{
    if (!key || !m_json.isObject()) {
        return Value();
    }
    return Value(m_json.toObject().value(QString::fromUtf8(key)));
}

int Value::append(const Value& value)
{
    if (!m_json.isArray() || g_allocationFails.load()) {
        return 1;
    }
    QJsonArray list = m_json.toArray();
    list.append(value.m_json);
    m_json = list;
    return 0;
}

void Options::setDsn(const char* utf8)
{
    dsn = QString::fromUtf8(utf8);
}

void Options::setRelease(const char* utf8)
{
    release = QString::fromUtf8(utf8);
}

void Options::setDebug(int on)
{
    debug = on != 0;
}

void Options::setLogger(Logger function, void* userData)
{
    logger = function;
    loggerData = userData;
}

void Options::setHandlerPath(const char* utf8)
{
    handlerPath = QString::fromUtf8(utf8);
}

void Options::setDatabasePath(const char* utf8)
{
    databasePath = QString::fromUtf8(utf8);
}

void Options::setMaxBreadcrumbs(std::size_t count)
{
    maxBreadcrumbs = count;
}

std::unique_ptr<Options> optionsNew()
{
    return std::make_unique<Options>();
}

int init(std::unique_ptr<Options> options)
{
    if (!options || options->databasePath.isEmpty()) {
        return 1;
    }
    close();
    const QString database = QDir::cleanPath(unitPath(options->databasePath));
    const QString reports = database + QStringLiteral("/reports");
    const QString crashes = database + QStringLiteral("/crashes");
    if (!QDir().mkpath(reports) || !QDir().mkpath(crashes)) {
        return 2;
    }
    const int earlierCrashes = QDir(crashes).entryList(QDir::Files).size();
    const QString crashFile
        = crashes + QStringLiteral("/crash-%1-%2.txt").arg(QDateTime::currentMSecsSinceEpoch()).arg(::getpid());
    Logger logger = nullptr;
    void* loggerData = nullptr;
    QString handlerPath;
    {
        Kit& k = kit();
        std::lock_guard<std::mutex> lock(k.mutex);
        k.options = *options;
        k.options.maxBreadcrumbs = std::min(k.options.maxBreadcrumbs, kCrashRingSize);
        k.database = database;
        k.breadcrumbs.clear();
        k.running = true;
        renderCrashHeaderLocked(k);
        armCrashHandlerLocked(crashFile);
        if (k.options.debug) {
            logger = k.options.logger;
            loggerData = k.options.loggerData;
        }
        handlerPath = k.options.handlerPath;
    }
    if (!handlerPath.isEmpty() && !QFileInfo(handlerPath).isExecutable()) {
        kitLog(logger, loggerData, Level::Info, "handler program %s not present; crashes are recorded in-process",
            handlerPath.toUtf8().constData());
    }
    kitLog(logger, loggerData, Level::Info,
        "reports are kept in %s and not sent from this machine (%d from earlier runs)", database.toUtf8().constData(),
        earlierCrashes);
    return 0;
}

int close()
{
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.running) {
        return 1;
    }
    disarmCrashHandlerLocked();
    k.running = false;
    k.breadcrumbs.clear();
    k.database.clear();
    return 0;
}

bool isRunning()
{
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.running;
}

void setTag(const char* key, const char* value)
{
    if (!key) {
        return;
    }
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.tags.insert(QString::fromUtf8(key), value ? QString::fromUtf8(value) : QString());
    if (k.running) {
        renderCrashHeaderLocked(k);
    }
}

void setUser(const Value& user)
{
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.user = user.json();
    if (k.running) {
        renderCrashHeaderLocked(k);
    }
}

Value newBreadcrumb(const char* type, const char* message)
{
    Value breadcrumb = Value::newObject();
    breadcrumb.setByKey("type", Value::newString(type ? type : "default"));
    breadcrumb.setByKey("message", Value::newString(message));
    return breadcrumb;
}

void addBreadcrumb(const Value& breadcrumb)
{
    if (!breadcrumb.json().isObject()) {
        return;
    }
    QJsonObject entry = breadcrumb.json().toObject();
    entry.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    const QByteArray line = (entry.value(QStringLiteral("level")).toString() + QLatin1Char(' ')
        + entry.value(QStringLiteral("category")).toString() + QLatin1Char(' ')
        + entry.value(QStringLiteral("message")).toString())
                                .toUtf8();
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.running || k.options.maxBreadcrumbs == 0) {
        return;
    }
    while (k.breadcrumbs.size() >= k.options.maxBreadcrumbs) {
        k.breadcrumbs.pop_front();
    }
    k.breadcrumbs.push_back(std::move(entry));
    copyLine(g_crashRing[g_crashRingNext], kCrashLineSize, line);
    g_crashRingNext = (g_crashRingNext + 1) % kCrashRingSize;
    g_crashRingCount = std::min(g_crashRingCount + 1, k.options.maxBreadcrumbs);
}

Value newMessageEvent(Level level, const char* logger, const char* message)
{
    static const char* const kLevelNames[] = { "debug", "info", "warning", "error", "fatal" };
    const int index = static_cast<int>(level) + 1;
    Value event = Value::newObject();
    event.setByKey("level", Value::newString(index >= 0 && index < 5 ? kLevelNames[index] : "debug"));
    if (logger) {
        event.setByKey("logger", Value::newString(logger));
    }
    Value text = Value::newObject();
    text.setByKey("formatted", Value::newString(message));
    event.setByKey("message", text);
    return event;
}

Value newStacktrace(void** addresses, std::size_t count)
{
    void* captured[128];
    if (!addresses) {
        const int n = ::backtrace(captured, 128);
        addresses = captured;
        count = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    Value frames = Value::newList();
    // Outermost frame first, as crash-report viewers expect.
    for (std::size_t i = count; i > 0; --i) {
        Value frame = Value::newObject();
        frame.setByKey("instruction_addr",
            Value::newString(QByteArray("0x")
                + QByteArray::number(static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(addresses[i - 1])), 16)));
        frames.append(frame);
    }
    Value stacktrace = Value::newObject();
    stacktrace.setByKey("frames", frames);
    return stacktrace;
}

void eventAddThread(Value& event, const Value& thread)
{
    Value threads = event.getByKey("threads");
    if (threads.isNull()) {
        threads = Value::newObject();
        threads.setByKey("values", Value::newList());
    }
    Value values = threads.getByKey("values");
    values.append(thread);
    threads.setByKey("values", values);
    event.setByKey("threads", threads);
}

QUuid captureEvent(const Value& event)
{
    if (!event.json().isObject()) {
        return {};
    }
    const QUuid id = QUuid::createUuid();
    QJsonObject report = event.json().toObject();
    QString folder;
    {
        Kit& k = kit();
        std::lock_guard<std::mutex> lock(k.mutex);
        if (!k.running) {
            return {};
        }
        report.insert(QStringLiteral("event_id"), id.toString(QUuid::WithoutBraces));
        report.insert(QStringLiteral("release"), k.options.release);
        report.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        if (!k.user.isUndefined() && !k.user.isNull()) {
            report.insert(QStringLiteral("user"), k.user);
        }
        // The scope's tags travel beside the event's own, which stay exactly as the caller built them.
        if (!k.tags.isEmpty()) {
            report.insert(QStringLiteral("scope"), QJsonObject { { QStringLiteral("tags"), k.tags } });
        }
        QJsonArray trail;
        for (const QJsonObject& crumb : k.breadcrumbs) {
            trail.append(crumb);
        }
        report.insert(QStringLiteral("breadcrumbs"), trail);
        folder = k.database + QStringLiteral("/reports");
    }
    QSaveFile file(folder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces) + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(report).toJson()) < 0 || !file.commit()) {
        return {};
    }
    return id;
}

QString databaseFolder()
{
    Kit& k = kit();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.database;
}

} // namespace platform::crashkit
