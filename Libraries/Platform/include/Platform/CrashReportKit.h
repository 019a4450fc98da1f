#pragma once

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

// The crash-reporting kit of a desktop build. It keeps what the unit's kit would upload (crash
// reports, warning events, their breadcrumbs, tags, release and user) in the crash-report
// database folder on the unit's internal storage (mapped through platform::unitPath) and sends
// nothing from this machine. Every call may come from any thread.
namespace platform::crashkit {

enum class Level : int
{
    Debug = -1,
    Info = 0,
    Warning = 1,
    Error = 2,
    Fatal = 3
};

// The kit's own log lines go here once the kit runs with debug output on.
using Logger = void (*)(Level level, const char* format, va_list args, void* userData);

// A report value: null, integer, double, text, list or object. Copies are independent.
class Value
{
public:
    Value() = default;
    static Value newObject();
    static Value newList();
    static Value newString(const char* utf8);
    static Value newInt32(std::int32_t value);
    static Value newDouble(double value);

    bool isNull() const { return m_json.isNull() || m_json.isUndefined(); }
    // 0 on success; non-zero when this value is not an object (or the key is null).
    int setByKey(const char* key, const Value& value);
    Value getByKey(const char* key) const;
    // 0 on success; non-zero when this value is not a list.
    int append(const Value& value);

    const QJsonValue& json() const { return m_json; }

private:
    explicit Value(QJsonValue json)
        : m_json(std::move(json))
    { }
    QJsonValue m_json;
};

struct Options
{
    void setDsn(const char* utf8);
    void setRelease(const char* utf8);
    void setDebug(int on);
    void setLogger(Logger logger, void* userData);
    void setHandlerPath(const char* utf8);
    void setDatabasePath(const char* utf8);
    void setMaxBreadcrumbs(std::size_t count);

    QString dsn;
    QString release;
    bool debug = false;
    Logger logger = nullptr;
    void* loggerData = nullptr;
    QString handlerPath;
    QString databasePath;
    std::size_t maxBreadcrumbs = 100;
};

// Never null here; the unit's kit may fail to allocate, so callers still check.
std::unique_ptr<Options> optionsNew();

// Starts the kit with the options (a running kit is closed first). 0 on success; non-zero when
// the options are missing or the database folder cannot be made.
int init(std::unique_ptr<Options> options);
// Stops the kit: the breadcrumbs are dropped and crashes are no longer recorded. 0 when it ran.
int close();
bool isRunning();

// Report scope, kept across init and close.
void setTag(const char* key, const char* value);
void setUser(const Value& user);

Value newBreadcrumb(const char* type, const char* message);
// Kept only while the kit runs, at most the configured number (the oldest go first).
void addBreadcrumb(const Value& breadcrumb);

Value newMessageEvent(Level level, const char* logger, const char* message);
// The calling thread's stack when `addresses` is null.
Value newStacktrace(void** addresses, std::size_t count);
void eventAddThread(Value& event, const Value& thread);
// Writes the event with the scope and breadcrumbs as one report; the nil id when the kit does
// not run or the report cannot be written.
QUuid captureEvent(const Value& event);

// Where the running kit keeps its reports ("<database>/reports", "<database>/crashes"); empty
// when it does not run.
QString databaseFolder();

// The unit's kit builds values on its own heap and answers non-zero when it runs out. While
// set, every setByKey and append fails as it would then, so callers' failure paths can run.
void simulateAllocationFailure(bool failing);

} // namespace platform::crashkit
