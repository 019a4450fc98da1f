#include "Librarian/StatementSqlite.h"

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/MultipleDatabaseConnectionInterface.h"
#include "Librarian/Value.h"
#include "Sanitise.h"
#include "SleepMilliseconds.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <sqlite3.h>

namespace librarian {

int StatementSqlite::prepareRetryPauseMilliseconds = 50;

namespace {
class ScopedUnlock
{
public:
    explicit ScopedUnlock(StatementInterface& statement)
        : _statement(statement)
    { }
    ~ScopedUnlock() { _statement.unlock(); }

private:
    StatementInterface& _statement;
};
} // namespace

// ---- StatementInterface: throwing forms ----

void StatementInterface::bind(const SqlValue& value, int index)
{
    const EErrorCode code = bindValue(value, index);
    if (code != Success)
        throw exception(code, "");
}

void StatementInterface::bind(const std::vector<SqlValue>& values, int firstIndex)
{
    int index = firstIndex;
    for (const SqlValue& value : values) {
        const EErrorCode code = bindValue(value, index++);
        if (code != Success)
            throw exception(code, "");
    }
}

void StatementInterface::executeAndReset(const std::vector<SqlValue>& values)
{
    lock();
    ScopedUnlock unlocker(*this);
    bind(values, 1);
    const EErrorCode code = executeForNoResult();
    if (code != Success)
        throw exception(code, "");
}

bool StatementInterface::step()
{
    const EErrorCode code = executeForNextResult();
    if (code == Success)
        return true;
    if (code == NoMoreRows)
        return false;
    throw exception(code, "Unexpected error:" + std::to_string(code));
}

// ---- DatabaseConnectionInterface: throwing forms ----

std::shared_ptr<StatementInterface> DatabaseConnectionInterface::prepareStatement(const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    const EErrorCode code = prepareStatement(sql, statement);
    if (code != Success)
        throw exception(code, "");
    return statement;
}

std::shared_ptr<StatementInterface> DatabaseConnectionInterface::prepareStatement(const char* sql)
{
    return prepareStatement(std::string(sql));
}

std::shared_ptr<StatementInterface> DatabaseConnectionInterface::prepareStatement(std::string_view sql)
{
    return prepareStatement(std::string(sql));
}

std::shared_ptr<StatementInterface> DatabaseConnectionInterface::getOrCreateCachedStatement(
    const std::string& key, EStatementType type, const std::string& sql)
{
    if (auto cached = getStatementFor(key, type))
        return cached;
    auto statement = prepareStatement(sql);
    return setStatementFor(key, type, statement);
}

bool isPlainSqlName(const std::string& name)
{
    if (name.empty())
        return false;
    if (name[0] >= '0' && name[0] <= '9')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string formatString(const char* format, const char* const& first, const char* const& second)
{
    const int n = std::snprintf(nullptr, 0, format, first, second);
    if (n < 0)
        throw std::invalid_argument(format);
    std::string result(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(result.data(), result.size(), format, first, second);
    result.erase(result.size() - 1);
    return result;
}

// ---- StatementSqlite ----

StatementSqlite::StatementSqlite(LoggingCallback callback, std::string name)
    : LoggingObject(std::move(callback), std::move(name))
{ }

StatementSqlite::StatementSqlite(DatabaseConnectionInterface& connection, const std::string& sql)
    : LoggingObject(connection.loggingCallback(), connection.loggerName())
{
    initialize(connection, sql);
}

StatementSqlite::StatementSqlite(MultipleDatabaseConnectionInterface& connection, const std::string& sql)
    : LoggingObject(connection.loggingCallback(), connection.loggerName())
{
    std::shared_ptr<DatabaseConnectionInterface> unified = connection.getUnifiedDatabaseConnection({});
    if (!unified)
        throw exception(NotConnected, "");
    initialize(*unified, sql);
}

StatementSqlite::~StatementSqlite()
{
    if (_statement)
        sqlite3_finalize(_statement);
}

int StatementSqlite::initialize(DatabaseConnectionInterface& connection, const std::string& sql)
{
    // The SQLite connection itself, not a lease or decorator around it that may go first.
    if (auto* sqlite = connection.as<DatabaseConnectionSqlite>()) {
        _connection = sqlite;
        _connectionMayRun = sqlite->statementsMayRun();
    } else {
        _connection = &connection;
    }
    _query = sql;
    _databaseName = sanitise(connection.getPathToDatabase());
    sqlite3* handle = connection.getConnection();
    if (!handle)
        throw exception(NotConnected, "");

    constexpr int kMaxAttempts = 20;
    int result = SQLITE_OK;
    for (int attempt = 1;; ++attempt) {
        result = sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &_statement, nullptr);
        if (result != SQLITE_BUSY || attempt >= kMaxAttempts)
            break;
        log(Critical, "Got BUSY result from prepare, retrying ...");
        sleepMilliseconds(prepareRetryPauseMilliseconds);
    }
    if (result == SQLITE_OK || result == SQLITE_DONE)
        return result;

    const std::string message
        = std::string("Error: ") + sqlite3_errmsg(handle) + "\nQuery: " + sql + "\nDB: " + _databaseName;
    if (_statement) {
        sqlite3_finalize(_statement);
        _statement = nullptr;
    }
    EErrorCode code = PrepareFailed;
    Level level = Critical;
    switch (result & 0xff) {
    case SQLITE_INTERRUPT:
        code = Interrupted;
        level = Info;
        break;
    case SQLITE_IOERR:
        code = IoError;
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        code = CorruptDatabase;
        break;
    default:
        break;
    }
    reportFailure("initialize", level, code);
    throw exception(code, message);
}

EErrorCode StatementSqlite::usable() const
{
    if (!_statement)
        return NoPreparedStatement;
    if (_connectionMayRun && !_connectionMayRun->load(std::memory_order_acquire))
        return NotConnected;
    return Success;
}

EErrorCode StatementSqlite::readable(int column) const
{
    const EErrorCode code = usable();
    if (code != Success)
        return code;
    if (!_hasRow)
        return NoMoreRows;
    return sqlite3_column_type(_statement, column) == SQLITE_NULL ? NullValue : Success;
}

EErrorCode StatementSqlite::bindReference(const std::string& text, int index)
{
    const EErrorCode code = usable();
    if (code != Success)
        return code;
    const int result = sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return result == SQLITE_OK ? Success : BindFailed;
}

EErrorCode StatementSqlite::bindReference(const Blob& blob, int index)
{
    const EErrorCode code = usable();
    if (code != Success)
        return code;
    const int result = blob.empty()
        ? sqlite3_bind_null(_statement, index)
        : sqlite3_bind_blob(_statement, index, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    return result == SQLITE_OK ? Success : BindFailed;
}

EErrorCode StatementSqlite::bindValue(const SqlValue& value, int index)
{
    if (const EErrorCode code = usable(); code != Success)
        return code;
    int result = SQLITE_OK;
    switch (value.which()) {
    case 0:
        result = sqlite3_bind_int(_statement, index, boost::get<int>(value));
        break;
    case 1:
        result = sqlite3_bind_int64(_statement, index, boost::get<long long>(value));
        break;
    case 2:
        result = sqlite3_bind_text(_statement, index, boost::get<std::string>(value).c_str(), -1, SQLITE_TRANSIENT);
        break;
    case 3:
        result = sqlite3_bind_double(_statement, index, boost::get<double>(value));
        break;
    case 4:
        result = sqlite3_bind_double(_statement, index, static_cast<double>(boost::get<float>(value)));
        break;
    case 5:
        result = sqlite3_bind_int(_statement, index, boost::get<bool>(value) ? 1 : 0);
        break;
    case 6: {
        const Blob& blob = boost::get<Blob>(value);
        if (blob.empty())
            result = sqlite3_bind_null(_statement, index);
        else
            result = sqlite3_bind_blob(_statement, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        result = sqlite3_bind_null(_statement, index);
        break;
    }
    return result == SQLITE_OK ? Success : BindFailed;
}

EErrorCode StatementSqlite::bindValues(const std::vector<SqlValue>& values)
{
    int index = 1;
    for (const SqlValue& value : values) {
        const EErrorCode code = bindValue(value, index++);
        if (code != Success)
            return code;
    }
    return Success;
}

EErrorCode StatementSqlite::executeForNextResult()
{
    ++_executeCount;
    _hasRow = false;
    if (const EErrorCode code = usable(); code != Success)
        return code;
    const int result = sqlite3_step(_statement);
    EErrorCode code = StepFailed;
    Level level = Critical;
    switch (result) {
    case SQLITE_ROW:
        _hasRow = true;
        return Success;
    case SQLITE_DONE:
    case SQLITE_OK:
        return NoMoreRows;
    default:
        break;
    }
    switch (result & 0xff) {
    case SQLITE_BUSY:
        code = DatabaseBusy;
        break;
    case SQLITE_READONLY:
        code = ReadOnlyDatabase;
        break;
    case SQLITE_INTERRUPT:
        code = Interrupted;
        level = Info;
        break;
    case SQLITE_IOERR:
        code = IoError;
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        code = CorruptDatabase;
        break;
    case SQLITE_CONSTRAINT:
        code = ConstraintViolation;
        break;
    default:
        break;
    }
    reportFailure("executeForNextResult", level, code);
    return code;
}

EErrorCode StatementSqlite::executeForNoResult()
{
    const EErrorCode code = executeForNextResult();
    _hasRow = false;
    return code == NoMoreRows ? Success : code;
}

EErrorCode StatementSqlite::executeForNoResultWithValues(const std::vector<SqlValue>& values)
{
    if (const EErrorCode code = usable(); code != Success)
        return code;
    sqlite3_reset(_statement);
    clearBoundValues();
    const EErrorCode code = bindValues(values);
    if (code != Success)
        return code;
    return executeForNoResult();
}

EErrorCode StatementSqlite::clearBoundValues()
{
    if (usable() == Success && sqlite3_clear_bindings(_statement) != SQLITE_OK)
        return ClearBindingsFailed;
    return Success;
}

EErrorCode StatementSqlite::getResult(ValueType type, int column, SqlValue& value)
{
    const EErrorCode state = readable(column);
    if (state == NullValue) {
        value = boost::blank();
        return Success;
    }
    if (state != Success)
        return state;
    try {
        switch (type) {
        case ValueType::Int:
            value = sqlite3_column_int(_statement, column);
            break;
        case ValueType::LongLong:
            value = static_cast<long long>(sqlite3_column_int64(_statement, column));
            break;
        case ValueType::String:
        case ValueType::Date:
        case ValueType::DateTime: {
            const unsigned char* text = sqlite3_column_text(_statement, column);
            if (!text)
                throw std::runtime_error("no text from SQLite");
            value = std::string(reinterpret_cast<const char*>(text));
            break;
        }
        case ValueType::Double:
            value = sqlite3_column_double(_statement, column);
            break;
        case ValueType::Float:
            value = static_cast<float>(sqlite3_column_double(_statement, column));
            break;
        case ValueType::Bool:
            value = sqlite3_column_int(_statement, column) != 0;
            break;
        case ValueType::Blob: {
            const int size = sqlite3_column_bytes(_statement, column);
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(_statement, column));
            if (size <= 0) {
                value = boost::blank();
            } else {
                if (!bytes)
                    throw std::runtime_error("no blob from SQLite");
                value = Blob(bytes, bytes + size);
            }
            break;
        }
        default:
            return UnsupportedValueType;
        }
    } catch (const std::exception& e) {
        // A failed read is an error, never a success with whatever the value held before.
        std::string what = "failure while reading text from database: ";
        if (type == ValueType::Date)
            what = "failure while reading date string from database: ";
        else if (type == ValueType::DateTime)
            what = "failure while reading time string from database: ";
        log(Warning, what + e.what());
        return StepFailed;
    }
    return Success;
}

// The typed readers read straight from SQLite into the caller's variable, as getResult with the
// matching type and getValueFromSqlValue would: NULL gives NullValue and leaves it as it was.
EErrorCode StatementSqlite::getResult(int column, int& value)
{
    const EErrorCode code = readable(column);
    if (code == Success)
        value = sqlite3_column_int(_statement, column);
    return code;
}
EErrorCode StatementSqlite::getResult(int column, long long& value)
{
    const EErrorCode code = readable(column);
    if (code == Success)
        value = static_cast<long long>(sqlite3_column_int64(_statement, column));
    return code;
}
EErrorCode StatementSqlite::getResult(int column, std::string& value)
{
    const EErrorCode code = readable(column);
    if (code != Success)
        return code;
    const unsigned char* text = sqlite3_column_text(_statement, column);
    if (!text) {
        log(Warning, "failure while reading text from database: no text from SQLite");
        return StepFailed;
    }
    value.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(_statement, column)));
    return Success;
}
EErrorCode StatementSqlite::getResult(int column, double& value)
{
    const EErrorCode code = readable(column);
    if (code == Success)
        value = sqlite3_column_double(_statement, column);
    return code;
}
EErrorCode StatementSqlite::getResult(int column, float& value)
{
    const EErrorCode code = readable(column);
    if (code == Success)
        value = static_cast<float>(sqlite3_column_double(_statement, column));
    return code;
}
EErrorCode StatementSqlite::getResult(int column, bool& value)
{
    const EErrorCode code = readable(column);
    if (code == Success)
        value = sqlite3_column_int(_statement, column) != 0;
    return code;
}
EErrorCode StatementSqlite::getResult(int column, Blob& value)
{
    const EErrorCode code = readable(column);
    if (code != Success)
        return code;
    const int size = sqlite3_column_bytes(_statement, column);
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(_statement, column));
    if (size <= 0)
        return NullValue;
    if (!bytes) {
        log(Warning, "failure while reading text from database: no blob from SQLite");
        return StepFailed;
    }
    value.assign(bytes, bytes + size);
    return Success;
}

EErrorCode StatementSqlite::getResultAndWriteToValueBase(ValueType type, int column, ValueBase& target)
{
    SqlValue value;
    const EErrorCode code = getResult(type, column, value);
    if (code != Success)
        return code;
    return target.setFromSqlValue(value);
}

int StatementSqlite::reset()
{
    clearBoundValues();
    _hasRow = false;
    if (usable() != Success)
        return 0;
    return sqlite3_reset(_statement);
}

void StatementSqlite::lock() { }
void StatementSqlite::unlock()
{
    reset();
}
bool StatementSqlite::try_lock()
{
    return true;
}

void* StatementSqlite::as(const std::type_info& type)
{
    return type == typeid(StatementSqlite) ? this : nullptr;
}

int StatementSqlite::reinitialize()
{
    return usable() == Success ? sqlite3_reset(_statement) : 0;
}

void StatementSqlite::handleCorruptDB()
{
    sqlite3_stmt* old = _statement;
    _statement = nullptr;
    _hasRow = false;
    if (old)
        sqlite3_finalize(old);
    if (!_connection || (_connectionMayRun && !_connectionMayRun->load()))
        return;
    _connection->dispose();
    // The librarian runs the integrity check; only a confirmed corruption leads to the database
    // being handled (and possibly removed). A transient error must never cost the user a library.
    try {
        std::shared_ptr<Database> database = _connection->getDatabase();
        std::shared_ptr<Librarian> owner = database ? database->getLibrarian() : nullptr;
        if (owner)
            owner->findCorruptedDeviceAndHandleCorruption(database->getDatabaseType());
    } catch (const std::exception& e) {
        log(Warning, std::string("Corrupted database could not be checked: ") + e.what());
    }
}

void StatementSqlite::outputInfo(std::ostream& out, bool full)
{
    const bool connectionThere = _connection && (!_connectionMayRun || _connectionMayRun->load());
    sqlite3* handle = connectionThere ? _connection->getConnection() : nullptr;
    const int status = handle ? sqlite3_errcode(handle) : 0;
    const char* word = status == 0 ? "Ok" : (status == SQLITE_INTERRUPT ? "Interrupted" : "Error");
    out << "StatementSqlite (" << static_cast<const void*>(this) << "), Status: " << word << '\n' << std::flush;
    out << (full ? "* DB filename: " : "* Main db filename: ") << _databaseName << '\n' << std::flush;
    std::string query = _query;
    if (!full && query.size() > 100)
        query = query.substr(0, 97) + "...";
    out << "* Query string: " << query << '\n' << std::flush;
    if (full)
        out << "* Execute count: " << _executeCount << '\n' << std::flush;
    if (status != 0 && status != SQLITE_INTERRUPT)
        out << "* Error: " << sqlite3ErrName(status) << " ( " << (handle ? sqlite3_errmsg(handle) : "") << ")" << '\n'
            << std::flush;
}

void StatementSqlite::outputShortInfo(std::ostream& out)
{
    outputInfo(out, false);
}

void StatementSqlite::outputDebugInfo(std::ostream& out)
{
    outputInfo(out, true);
}

void StatementSqlite::reportFailure(const char* operation, Level level, EErrorCode code)
{
    {
        std::stringstream line;
        line << "Error in StatementSqlite::" << operation << ":\n";
        outputShortInfo(line);
        log(level, line.str());
    }
    if (code == CorruptDatabase)
        handleCorruptDB();
}

LoggingObject::DebugStream& operator<<(LoggingObject::DebugStream& stream, StatementSqlite& statement)
{
    statement.outputDebugInfo(stream);
    return stream;
}

const char* sqlite3ErrName(int code)
{
    auto lookup = [](int c) -> const char* {
        switch (c) {
        case SQLITE_OK:
            return "SQLITE_OK";
        case SQLITE_ERROR:
            return "SQLITE_ERROR";
        case SQLITE_INTERNAL:
            return "SQLITE_INTERNAL";
        case SQLITE_PERM:
            return "SQLITE_PERM";
        case SQLITE_ABORT:
            return "SQLITE_ABORT";
        case SQLITE_BUSY:
            return "SQLITE_BUSY";
        case SQLITE_LOCKED:
            return "SQLITE_LOCKED";
        case SQLITE_NOMEM:
            return "SQLITE_NOMEM";
        case SQLITE_READONLY:
            return "SQLITE_READONLY";
        case SQLITE_INTERRUPT:
            return "SQLITE_INTERRUPT";
        case SQLITE_IOERR:
            return "SQLITE_IOERR";
        case SQLITE_CORRUPT:
            return "SQLITE_CORRUPT";
        case SQLITE_NOTFOUND:
            return "SQLITE_NOTFOUND";
        case SQLITE_FULL:
            return "SQLITE_FULL";
        case SQLITE_CANTOPEN:
            return "SQLITE_CANTOPEN";
        case SQLITE_PROTOCOL:
            return "SQLITE_PROTOCOL";
        case SQLITE_EMPTY:
            return "SQLITE_EMPTY";
        case SQLITE_SCHEMA:
            return "SQLITE_SCHEMA";
        case SQLITE_TOOBIG:
            return "SQLITE_TOOBIG";
        case SQLITE_CONSTRAINT:
            return "SQLITE_CONSTRAINT";
        case SQLITE_MISMATCH:
            return "SQLITE_MISMATCH";
        case SQLITE_MISUSE:
            return "SQLITE_MISUSE";
        case SQLITE_NOLFS:
            return "SQLITE_NOLFS";
        case SQLITE_AUTH:
            return "SQLITE_AUTH";
        case SQLITE_FORMAT:
            return "SQLITE_FORMAT";
        case SQLITE_RANGE:
            return "SQLITE_RANGE";
        case SQLITE_NOTADB:
            return "SQLITE_NOTADB";
        case SQLITE_NOTICE:
            return "SQLITE_NOTICE";
        case SQLITE_WARNING:
            return "SQLITE_WARNING";
        case SQLITE_ROW:
            return "SQLITE_ROW";
        case SQLITE_DONE:
            return "SQLITE_DONE";
        case SQLITE_ERROR_SNAPSHOT:
            return "SQLITE_ERROR_SNAPSHOT";
        case SQLITE_ABORT_ROLLBACK:
            return "SQLITE_ABORT_ROLLBACK";
        case SQLITE_BUSY_RECOVERY:
            return "SQLITE_BUSY_RECOVERY";
        case SQLITE_BUSY_SNAPSHOT:
            return "SQLITE_BUSY_SNAPSHOT";
        case SQLITE_LOCKED_SHAREDCACHE:
            return "SQLITE_LOCKED_SHAREDCACHE";
        case SQLITE_READONLY_RECOVERY:
            return "SQLITE_READONLY_RECOVERY";
        case SQLITE_READONLY_CANTINIT:
            return "SQLITE_READONLY_CANTINIT";
        case SQLITE_READONLY_ROLLBACK:
            return "SQLITE_READONLY_ROLLBACK";
        case SQLITE_READONLY_DBMOVED:
            return "SQLITE_READONLY_DBMOVED";
        case SQLITE_READONLY_DIRECTORY:
            return "SQLITE_READONLY_DIRECTORY";
        case SQLITE_IOERR_READ:
            return "SQLITE_IOERR_READ";
        case SQLITE_IOERR_SHORT_READ:
            return "SQLITE_IOERR_SHORT_READ";
        case SQLITE_IOERR_WRITE:
            return "SQLITE_IOERR_WRITE";
        case SQLITE_IOERR_FSYNC:
            return "SQLITE_IOERR_FSYNC";
        case SQLITE_IOERR_DIR_FSYNC:
            return "SQLITE_IOERR_DIR_FSYNC";
        case SQLITE_IOERR_TRUNCATE:
            return "SQLITE_IOERR_TRUNCATE";
        case SQLITE_IOERR_FSTAT:
            return "SQLITE_IOERR_FSTAT";
        case SQLITE_IOERR_UNLOCK:
            return "SQLITE_IOERR_UNLOCK";
        case SQLITE_IOERR_RDLOCK:
            return "SQLITE_IOERR_RDLOCK";
        case SQLITE_IOERR_DELETE:
            return "SQLITE_IOERR_DELETE";
        case SQLITE_IOERR_NOMEM:
            return "SQLITE_IOERR_NOMEM";
        case SQLITE_IOERR_ACCESS:
            return "SQLITE_IOERR_ACCESS";
        case SQLITE_IOERR_CHECKRESERVEDLOCK:
            return "SQLITE_IOERR_CHECKRESERVEDLOCK";
        case SQLITE_IOERR_LOCK:
            return "SQLITE_IOERR_LOCK";
        case SQLITE_IOERR_CLOSE:
            return "SQLITE_IOERR_CLOSE";
        case SQLITE_IOERR_DIR_CLOSE:
            return "SQLITE_IOERR_DIR_CLOSE";
        case SQLITE_IOERR_SHMOPEN:
            return "SQLITE_IOERR_SHMOPEN";
        case SQLITE_IOERR_SHMSIZE:
            return "SQLITE_IOERR_SHMSIZE";
        case SQLITE_IOERR_SHMLOCK:
            return "SQLITE_IOERR_SHMLOCK";
        case SQLITE_IOERR_SHMMAP:
            return "SQLITE_IOERR_SHMMAP";
        case SQLITE_IOERR_SEEK:
            return "SQLITE_IOERR_SEEK";
        case SQLITE_IOERR_DELETE_NOENT:
            return "SQLITE_IOERR_DELETE_NOENT";
        case SQLITE_IOERR_MMAP:
            return "SQLITE_IOERR_MMAP";
        case SQLITE_IOERR_GETTEMPPATH:
            return "SQLITE_IOERR_GETTEMPPATH";
        case SQLITE_IOERR_CONVPATH:
            return "SQLITE_IOERR_CONVPATH";
        case SQLITE_CORRUPT_VTAB:
            return "SQLITE_CORRUPT_VTAB";
        case SQLITE_CANTOPEN_NOTEMPDIR:
            return "SQLITE_CANTOPEN_NOTEMPDIR";
        case SQLITE_CANTOPEN_ISDIR:
            return "SQLITE_CANTOPEN_ISDIR";
        case SQLITE_CANTOPEN_FULLPATH:
            return "SQLITE_CANTOPEN_FULLPATH";
        case SQLITE_CANTOPEN_CONVPATH:
            return "SQLITE_CANTOPEN_CONVPATH";
        case SQLITE_CONSTRAINT_CHECK:
            return "SQLITE_CONSTRAINT_CHECK";
        case SQLITE_CONSTRAINT_COMMITHOOK:
            return "SQLITE_CONSTRAINT_COMMITHOOK";
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return "SQLITE_CONSTRAINT_FOREIGNKEY";
        case SQLITE_CONSTRAINT_FUNCTION:
            return "SQLITE_CONSTRAINT_FUNCTION";
        case SQLITE_CONSTRAINT_NOTNULL:
            return "SQLITE_CONSTRAINT_NOTNULL";
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return "SQLITE_CONSTRAINT_PRIMARYKEY";
        case SQLITE_CONSTRAINT_TRIGGER:
            return "SQLITE_CONSTRAINT_TRIGGER";
        case SQLITE_CONSTRAINT_UNIQUE:
            return "SQLITE_CONSTRAINT_UNIQUE";
        case SQLITE_CONSTRAINT_VTAB:
            return "SQLITE_CONSTRAINT_VTAB";
        case SQLITE_CONSTRAINT_ROWID:
            return "SQLITE_CONSTRAINT_ROWID";
        case SQLITE_NOTICE_RECOVER_WAL:
            return "SQLITE_NOTICE_RECOVER_WAL";
        case SQLITE_NOTICE_RECOVER_ROLLBACK:
            return "SQLITE_NOTICE_RECOVER_ROLLBACK";
        case SQLITE_WARNING_AUTOINDEX:
            return "SQLITE_WARNING_AUTOINDEX";
        default:
            return nullptr;
        }
    };
    if (const char* name = lookup(code))
        return name;
    if (const char* name = lookup(code & 0xff))
        return name;
    // One buffer per thread: the text of an unknown code stays valid until this thread asks again.
    thread_local char buffer[50];
    sqlite3_snprintf(sizeof(buffer), buffer, "SQLITE_UNKNOWN(%d)", code);
    return buffer;
}

} // namespace librarian
