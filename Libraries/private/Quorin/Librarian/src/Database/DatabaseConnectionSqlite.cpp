#include "Librarian/DatabaseConnectionSqlite.h"

#include "FirstResultText.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionSqliteVFS.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/NewDatabaseSchema.h"
#include "Librarian/StatementSqlite.h"
#include "Librarian/Value.h"
#include "Sanitise.h"
#include "SleepMilliseconds.h"

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <boost/filesystem.hpp>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>

namespace librarian {

const int DatabaseConnectionSqlite::kMaxNumberOfRetriesOnBusyDatabase = 600;
void (*DatabaseConnectionSqlite::busyPause)(int milliseconds) = &sleepMilliseconds;
const std::string DatabaseConnectionSqlite::kStatementKey = "DatabaseConnectionSqlite";
const std::string DatabaseConnectionSqlite::kStringForQuoting = "\"";
const std::string DatabaseConnectionSqlite::kStringForColumnNameQuotingOpening = "[";
const std::string DatabaseConnectionSqlite::kStringForColumnNameQuotingClosing = "]";
const std::string DatabaseConnectionSqlite::kStringForDefaultValueQuotingOpening = "(";
const std::string DatabaseConnectionSqlite::kStringForDefaultValueQuotingClosing = ")";
const std::string DatabaseConnectionSqlite::kDefaultFormatingStringForDateSorting = "%Y%m%d";
const std::string DatabaseConnectionSqlite::kDefaultFormatingStringForDateTimeSorting = "%Y%m%d%H%M%S";
const char DatabaseConnectionSqlite::kLikeQuerySpecialCharacterPercent = '%';
const char DatabaseConnectionSqlite::kLikeQuerySpecialCharacterUnderScore = '_';
const std::string DatabaseConnectionSqlite::kPossibleEscapingCharacters
    = "\\!\xc2\xa7$&/()=*+?!abcdefghaijklmnopqrstuvwxyz";
const std::string DatabaseConnectionSqlite::kStringConcatenationString = "||";
const ValueToStringHelperSqLite DatabaseConnectionSqlite::_kValueToStringHelper;

int DatabaseConnectionSqlite::_memoryDatabaseNumber = 1;
std::mutex DatabaseConnectionSqlite::_memoryDatabaseNumberMutex;

namespace {

std::string toUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string toLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isInMemoryName(const std::string& path)
{
    return path == ":memory:" || path.find("file:memdb") != std::string::npos;
}

// X REGEXP Y is REGEXP(Y, X): the first argument is the pattern, the second the subject, which
// must match as a whole. The compiled pattern is kept with the statement for the rows that follow.
// PCRE2 (behind QRegularExpression) matches without recursion on the thread's stack and stops at
// its match and stack limits, so neither a long subject nor a pathological pattern can overflow the
// stack; a pattern that does not compile and a match that hits a limit are SQL errors of the
// statement. No C++ exception may cross SQLite's C code.
void regexpFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_error(context, "SQL function regexp() called with invalid arguments.\n", -1);
        return;
    }
    try {
        auto* compiled = static_cast<QRegularExpression*>(sqlite3_get_auxdata(context, 0));
        if (!compiled) {
            const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
            if (!pattern) {
                sqlite3_result_error_nomem(context);
                return;
            }
            auto fresh = std::make_unique<QRegularExpression>(
                QRegularExpression::anchoredPattern(QString::fromUtf8(pattern, sqlite3_value_bytes(argv[0]))));
            if (!fresh->isValid()) {
                const std::string message = "Invalid regular expression: " + fresh->errorString().toStdString();
                sqlite3_result_error(context, message.c_str(), -1);
                return;
            }
            // SQLite frees what it is given here, also when it cannot keep it.
            sqlite3_set_auxdata(
                context, 0, fresh.release(), [](void* p) { delete static_cast<QRegularExpression*>(p); });
            compiled = static_cast<QRegularExpression*>(sqlite3_get_auxdata(context, 0));
            if (!compiled) {
                sqlite3_result_error_nomem(context);
                return;
            }
        }
        const char* subject = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        if (!subject) {
            sqlite3_result_error_nomem(context);
            return;
        }
        const QRegularExpressionMatch match = compiled->match(QString::fromUtf8(subject, sqlite3_value_bytes(argv[1])));
        if (!match.isValid()) {
            sqlite3_result_error(context, "Regular expression exceeded its match limit", -1);
            return;
        }
        sqlite3_result_int(context, match.hasMatch() ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

} // namespace

DatabaseConnectionSqlite::DatabaseConnectionSqlite(const std::shared_ptr<Database>& database, bool temporary)
    : DatabaseConnectionInterface(database ? database->loggingCallback() : LoggingCallback(), std::string())
    , _path(database ? database->getAbsoluteDbPath() : std::string())
    , _database(database)
    , _temporary(temporary)
{ }

DatabaseConnectionSqlite::~DatabaseConnectionSqlite()
{
    // Nobody else uses the connection now, retired or not.
    _retired.store(false);
    if (_open.load() && !Librarian::isNetworkPath(_path))
        setJournalMode("DELETE");
    if (_open.load())
        dispose();
    _statementsMayRun->store(false);
}

std::unique_ptr<DatabaseConnectionSqlite> DatabaseConnectionSqlite::create(
    const std::shared_ptr<Database>& database, bool temporary)
{
    auto connection = std::make_unique<DatabaseConnectionSqlite>(database, temporary);
    connection->openDatabaseConnection();
    return connection;
}

std::string DatabaseConnectionSqlite::createInMemoryDatabaseNameFromPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_memoryDatabaseNumberMutex);
    if (path.find("file:memdb") != std::string::npos)
        return path;
    return "file:memdb" + std::to_string(_memoryDatabaseNumber++) + "?mode=memory&cache=shared";
}

std::string DatabaseConnectionSqlite::convertPathToUri(const std::string& path)
{
    static const char* hex = "0123456789abcdef";
    std::string uri = "file:";
    for (unsigned char c : path) {
        const bool unreserved = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (unreserved) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 0xf]);
        }
    }
    return uri;
}

void DatabaseConnectionSqlite::openDatabaseConnection()
{
    std::shared_ptr<Database> database = _database.lock();
    if (!database)
        return;
    std::string path = _path;
    bool inMemory = false;
    if (_temporary) {
        path = createInMemoryDatabaseNameFromPath(path);
        inMemory = true;
    } else {
        inMemory = path == ":memory:";
        if (!inMemory && !Librarian::isNetworkPath(path)) {
            namespace fs = boost::filesystem;
            boost::system::error_code ec;
            const fs::path file(path);
            if (!fs::is_directory(file, ec)) {
                const fs::path parent = file.parent_path();
                boost::system::error_code statusError;
                const fs::file_status status = fs::status(parent, statusError);
                if (!parent.empty() && (statusError || !fs::exists(status))) {
                    boost::system::error_code createError;
                    fs::create_directories(parent, createError);
                    if (createError)
                        throw exception(CannotCreateDirectory,
                            "Unable to create directory: " + parent.filename().string() + " (" + createError.message()
                                + ")");
                }
            }
        }
    }

    std::shared_ptr<Librarian> owner = database->getLibrarian();
    std::shared_ptr<DatabaseConnectionSqliteVFS> vfs = owner ? owner->getVirtualFileSystem() : nullptr;
    const bool useVfs = vfs && !inMemory;

    bool fileExistedBefore = false;
    if (!inMemory) {
        boost::system::error_code ec;
        fileExistedBefore = boost::filesystem::exists(path, ec) && !ec;
    }

    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &handle, flags, useVfs ? vfs->name().c_str() : nullptr);
    if (result != SQLITE_OK) {
        const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
        log(Critical, "Failed to open connection: " + message);
        sqlite3_close_v2(handle);
        // A local file that cannot be opened is reported; working on a stand-in in memory would
        // let every write vanish.
        const char* what = (useVfs || _temporary) ? "Unable to open vfs connection: " : "Unable to open connection: ";
        throw exception(CannotOpenDatabase, what + sanitise(path) + " with error " + message);
    }
    _handle = handle;
    _open.store(true);

    // The busy handler comes first: the settings below need the database's lock, which another
    // connection may hold while it creates the schema of the same new file.
    if (sqlite3_busy_handler(_handle, &DatabaseConnectionSqlite::busyHandler, this) != SQLITE_OK) {
        if (useVfs)
            log(Critical, "Unable to set busy handler to database");
    }
    // Failures of the settings are logged; the connection stays usable, and a new database still
    // gets its schema. A database found corrupt while doing so has been closed.
    const EErrorCode settings = setGlobalDatabaseSettings();
    if (!_open.load())
        throw exception(settings ? settings : CorruptDatabase, "Unable to open connection: " + sanitise(path));
    if (sqlite3_create_function_v2(
            _handle, "REGEXP", 2, SQLITE_ANY, nullptr, &regexpFunction, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        log(Critical, std::string("Database unable to inject REGEXP function. ") + sqlite3_errmsg(_handle));

    if (!Librarian::isNetworkPath(_path))
        createSchemaOfNewDatabase(fileExistedBefore && !inMemory);

    if (auto getUuid = NewDatabaseSchema::informationAccess().getUuid)
        getUuid(1, *this, _uuid, false);
}

void DatabaseConnectionSqlite::createSchemaOfNewDatabase(bool fileExistedBefore)
{
    // A database with its Information table is made: opening it takes no write lock, so it never
    // waits for a connection that writes. Only a database without one is looked at again inside a
    // write transaction, so two first opens of one file cannot both create the schema, and a
    // schema is either complete or not there at all.
    if (isTableAvailable(kInformationTableName))
        return;
    auto fail = [&](int code, const std::string& text) {
        log(Critical, text);
        if (isInTransaction())
            executeSimple("ROLLBACK TRANSACTION");
        if (!fileExistedBefore)
            closeAndRemoveNewFile();
        throw exception(code, text);
    };

    EErrorCode code = executeSimple("BEGIN IMMEDIATE TRANSACTION");
    if (code != Success)
        fail(code, "Failed to start creating the schema of database: " + sanitise(_path));
    if (isTableAvailable(kInformationTableName)) {
        executeSimple("END TRANSACTION");
        return;
    }
    for (int step = 1; step <= kNumberOfNewDatabaseSchemaSteps; ++step) {
        auto creator = NewDatabaseSchema::creator(static_cast<NewDatabaseSchemaStep>(step));
        if (!creator)
            continue;
        int result = Success;
        try {
            result = creator(*this);
        } catch (const exception& e) {
            fail(e.code, e.what());
        }
        if (result != Success)
            fail(result,
                "Failed to check the existing tables of the performance database in the " + std::to_string(step)
                    + " function call");
    }
    code = executeSimple("END TRANSACTION");
    if (code != Success)
        fail(code, "Failed to commit the schema of database: " + sanitise(_path));
}

void DatabaseConnectionSqlite::closeAndRemoveNewFile()
{
    const std::string path = _path;
    dispose();
    if (_temporary || isInMemoryName(path) || Librarian::isNetworkPath(path))
        return;
    boost::system::error_code ec;
    boost::filesystem::remove(path, ec);
    boost::filesystem::remove(path + "-journal", ec);
}

EErrorCode DatabaseConnectionSqlite::executeSimple(const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = prepareStatement(sql, statement);
    if (code != Success)
        return code;
    return statement->executeForNoResult();
}

DatabaseConnectionSqlite::Integrity DatabaseConnectionSqlite::checkIntegrity(
    const std::string& path, const std::string& vfsName, std::string* detail)
{
    auto classify = [&](int code, const char* message) {
        if (detail)
            *detail = message ? message : sqlite3_errstr(code);
        switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return Integrity::Corrupt;
        default:
            return Integrity::Unreadable;
        }
    };
    if (vfsName.empty()) {
        boost::system::error_code ec;
        if (!boost::filesystem::is_regular_file(path, ec)) {
            if (detail)
                *detail = "not a readable file";
            return Integrity::Unreadable;
        }
    }
    sqlite3* handle = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
        vfsName.empty() ? nullptr : vfsName.c_str());
    if (result != SQLITE_OK) {
        const Integrity integrity = classify(result, handle ? sqlite3_errmsg(handle) : nullptr);
        sqlite3_close_v2(handle);
        return integrity;
    }
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* statement = nullptr;
    result = sqlite3_prepare_v2(handle, "PRAGMA integrity_check(1)", -1, &statement, nullptr);
    Integrity integrity = Integrity::Healthy;
    if (result != SQLITE_OK) {
        integrity = classify(result, sqlite3_errmsg(handle));
    } else {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            const std::string answer = text ? reinterpret_cast<const char*>(text) : "";
            if (answer != "ok") {
                integrity = Integrity::Corrupt;
                if (detail)
                    *detail = answer;
            }
        } else {
            integrity = classify(result, sqlite3_errmsg(handle));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(handle);
    return integrity;
}

int DatabaseConnectionSqlite::busyHandlerSleepMilliseconds(int count)
{
    if (count < 2)
        return 1;
    if (count < 100)
        return count;
    return 100;
}

int DatabaseConnectionSqlite::busyHandler(void*, int count)
{
    if (count < kMaxNumberOfRetriesOnBusyDatabase) {
        busyPause(busyHandlerSleepMilliseconds(count));
        return count + 1;
    }
    qCritical("Busy fail!");
    return 0;
}

EErrorCode DatabaseConnectionSqlite::setGlobalDatabaseSettings()
{
    std::string mode;
    EErrorCode noted = getJournalMode(mode);
    mode = toUpper(mode);
    if (noted == Success && mode != "PERSIST") {
        const EErrorCode code = setJournalMode("PERSIST");
        if (code != Success) {
            log(Warning, "Failed to set expected journal mode");
            noted = code;
        }
    }
    if (_open.load() && getJournalMode(mode) == Success)
        log(Debug, "Journal mode now:" + mode);
    if (noted == Success && _open.load()) {
        std::shared_ptr<StatementInterface> statement;
        const EErrorCode code = prepareStatement("PRAGMA foreign_keys = ON", statement);
        if (code != Success) {
            log(Critical,
                "Failed to enable foreign keys of database: " + sanitise(_path)
                    + " (Error code: " + std::to_string(code) + ")");
            noted = code;
        } else {
            noted = statement->executeForNoResult();
        }
    }
    return noted;
}

EErrorCode DatabaseConnectionSqlite::getJournalMode(std::string& mode)
{
    mode.clear();
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = prepareStatement("PRAGMA journal_mode", statement);
    if (code != Success)
        return code;
    return readFirstResultText(*statement, mode);
}

EErrorCode DatabaseConnectionSqlite::setJournalMode(const std::string& mode)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = prepareStatement("PRAGMA journal_mode = " + mode, statement);
    if (code != Success) {
        log(Warning,
            "Failed to set jounal mode of database: " + sanitise(_path) + " (Error code: " + std::to_string(code)
                + ")");
        return code;
    }
    std::string answer;
    code = readFirstResultText(*statement, answer);
    if (code != Success)
        return code;
    if (answer != toLower(mode))
        log(Warning, "Failed to set jounal mode of database: " + sanitise(_path) + " Journal mode is: " + answer);
    return Success;
}

EErrorCode DatabaseConnectionSqlite::setJournalSize(int size)
{
    return executeSimple("PRAGMA journal_size_limit = " + std::to_string(size));
}

bool DatabaseConnectionSqlite::initializedDatabaseInfo()
{
    auto getUuid = NewDatabaseSchema::informationAccess().getUuid;
    return getUuid && getUuid(1, *this, _uuid, false) == Success;
}

void DatabaseConnectionSqlite::clearStatementCache()
{
    decltype(_statementCache) dropped;
    {
        std::lock_guard<std::mutex> lock(_statementCacheMutex);
        dropped.swap(_statementCache);
    }
}

bool DatabaseConnectionSqlite::wasReleased()
{
    std::lock_guard<std::mutex> lock(_connectionMutex);
    return !isUsable();
}

void DatabaseConnectionSqlite::retire()
{
    _retired.store(true);
    interruptStatmentExecution();
}

bool DatabaseConnectionSqlite::isUsable() const
{
    return _open.load() && !_retired.load();
}

void DatabaseConnectionSqlite::dispose()
{
    decltype(_statementCache) dropped;
    std::scoped_lock lock(_connectionMutex, _statementCacheMutex);
    dropped.swap(_statementCache);
    // Statements must be finalized before the handle closes; sqlite3_close_v2 would otherwise keep
    // the handle as a zombie until the last one goes.
    dropped.clear();
    if (!_open.load()) {
        log(Debug,
            "Called DatabaseConnectionSqlite::releaseDatabaseConnection (" + sanitise(_path)
                + ") which was already closed!");
        return;
    }
    if (!_handle)
        return;
    if (_temporary) {
        const char* name = sqlite3_db_filename(_handle, "main");
        const std::string fileName = name ? name : "";
        if (sqlite3_close_v2(_handle) != SQLITE_OK) {
            log(Critical, std::string("Failure while closing database: ") + sqlite3_errmsg(_handle));
            return;
        }
        _handle = nullptr;
        _open.store(false);
        _statementsMayRun->store(false);
        boost::system::error_code ec;
        if (!fileName.empty() && boost::filesystem::exists(fileName, ec)) {
            boost::filesystem::remove(fileName, ec);
            if (ec)
                log(Critical, "Failed to remove temporary database: " + ec.message());
        }
        return;
    }
    if (sqlite3_close_v2(_handle) != SQLITE_OK) {
        log(Critical, "Failure while closing database " + sanitise(_path) + ":" + sqlite3_errmsg(_handle));
        return;
    }
    _handle = nullptr;
    _open.store(false);
    _statementsMayRun->store(false);
    log(Debug, "Closed database " + sanitise(_path));
}

EErrorCode DatabaseConnectionSqlite::interruptStatmentExecution()
{
    std::lock_guard<std::mutex> lock(_connectionMutex);
    if (!_handle)
        return NotConnected;
    sqlite3_interrupt(_handle);
    return Success;
}

EErrorCode DatabaseConnectionSqlite::clearInterrupts()
{
    if (!isUsable())
        return NotConnected;
    try {
        if (isInTransaction())
            prepareStatement(std::string("ROLLBACK"))->executeAndReset();
    } catch (const exception& e) {
        return static_cast<EErrorCode>(e.code);
    }
    std::shared_ptr<StatementInterface> statement = getStatementFor(kStatementKey, ConnectionCheck);
    if (!statement) {
        const EErrorCode code = prepareStatement("SELECT 1", statement);
        if (code != Success)
            return code;
        setStatementFor(kStatementKey, ConnectionCheck, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    return statement->executeForNoResult();
}

void* DatabaseConnectionSqlite::as(const std::type_info& type)
{
    return type == typeid(DatabaseConnectionSqlite) ? this : nullptr;
}

const ValueToStringHelperInterface* DatabaseConnectionSqlite::getValueToStringHelper() const
{
    return &_kValueToStringHelper;
}

EErrorCode DatabaseConnectionSqlite::prepareStatement(
    const std::string& sql, std::shared_ptr<StatementInterface>& statement)
{
    if (!isUsable())
        return NotConnected;
    auto prepared = std::make_shared<StatementSqlite>(loggingCallback(), loggerName());
    try {
        prepared->initialize(*this, sql);
    } catch (const exception& e) {
        return static_cast<EErrorCode>(e.code);
    }
    statement = std::move(prepared);
    return Success;
}

bool DatabaseConnectionSqlite::existenceQuery(const char* sql, const std::string& name)
{
    std::shared_ptr<StatementInterface> statement;
    if (prepareStatement(sql, statement) != Success)
        return false;
    if (statement->bindValue(name, 1) != Success)
        return false;
    if (statement->executeForNextResult() != Success)
        return false;
    bool found = false;
    return statement->getResult(0, found) == Success && found;
}

bool DatabaseConnectionSqlite::isTableAvailable(const std::string& table)
{
    return existenceQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='table' ) AND name=?", table);
}

bool DatabaseConnectionSqlite::isViewAvailable(const std::string& view)
{
    return existenceQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='view' ) AND name=?", view);
}

bool DatabaseConnectionSqlite::isTableOrViewAvailable(const std::string& name)
{
    return existenceQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='table' OR type='view' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::isTriggerAvailable(const std::string& trigger)
{
    return existenceQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='trigger' ) AND name=?", trigger);
}

std::string DatabaseConnectionSqlite::getCreateTableSchemaQuery(
    const std::string& table, const std::vector<ValueBase*>& columns)
{
    std::string sql = "CREATE TABLE " + table + " (";
    std::vector<std::string> primaryKeys;
    for (ValueBase* column : columns)
        if (column->isPrimaryKey())
            primaryKeys.push_back(column->getColumnName());
    std::vector<std::string> tableConstraints;
    std::vector<std::string> tupleColumnsSeen;
    std::vector<std::string> uniqueOrder;
    std::unordered_map<std::string, std::vector<std::string>> uniqueGroups;
    bool first = true;
    for (ValueBase* column : columns) {
        const std::string& name = column->getColumnName();
        sql += first ? " [" : ", [";
        first = false;
        sql += name + "] " + _kValueToStringHelper.getTypeName(column->getValueType());
        if (column->isNotNull())
            sql += " NOT NULL ";
        if (column->hasDefaultValue()) {
            const std::string text = column->getDefaultValueAsString();
            sql += " DEFAULT " + (text.empty() ? std::string("''") : text);
        }
        if (column->isForeignKey()) {
            if (!column->isForeignKeyTuple()) {
                tableConstraints.push_back(column->getConstraintClause());
            } else if (std::find(tupleColumnsSeen.begin(), tupleColumnsSeen.end(), name) == tupleColumnsSeen.end()) {
                for (const auto& pair : column->getForeignKeyColumnPairs())
                    tupleColumnsSeen.push_back(pair.first);
                tableConstraints.push_back(column->getConstraintClause());
            }
        }
        for (const std::string& unique : column->getUniqueConstraintNames()) {
            if (!uniqueGroups.count(unique))
                uniqueOrder.push_back(unique);
            uniqueGroups[unique].push_back(name);
        }
        if (column->isAutoincrement() && primaryKeys.size() == 1) {
            sql += " " + column->getConstraintClause();
            primaryKeys.clear();
        }
    }
    if (!primaryKeys.empty()) {
        sql += ", PRIMARY KEY (";
        for (size_t i = 0; i < primaryKeys.size(); ++i)
            sql += (i ? "," : "") + std::string(" [") + primaryKeys[i] + "]";
        sql += " ) ";
    }
    for (const std::string& unique : uniqueOrder) {
        sql += ", CONSTRAINT " + unique + " UNIQUE (";
        const auto& members = uniqueGroups[unique];
        for (size_t i = 0; i < members.size(); ++i)
            sql += (i ? "," : "") + std::string("[") + members[i] + "]";
        sql += ")";
    }
    for (const std::string& constraint : tableConstraints)
        sql += ", " + constraint;
    sql += ")";
    return sql;
}

EErrorCode DatabaseConnectionSqlite::createTableWithColumnsAndIndexes(
    const std::string& table, const std::vector<ValueBase*>& columns)
{
    if (!isPlainSqlName(table))
        return PrepareFailed;
    for (ValueBase* column : columns)
        if (!isPlainSqlName(column->getColumnName()))
            return PrepareFailed;
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = prepareStatement(getCreateTableSchemaQuery(table, columns), statement);
    if (code != Success)
        return code;
    code = statement->executeForNoResult();
    if (code != Success)
        return code;
    return createIndexesForColumns(columns);
}

EErrorCode DatabaseConnectionSqlite::createIndexesForColumns(const std::vector<ValueBase*>& columns)
{
    if (!isUsable())
        return NotConnected;
    for (ValueBase* column : columns) {
        if (!column->isIndexed())
            continue;
        const std::string& table = column->getTableName();
        const std::string& name = column->getColumnName();
        if (!isPlainSqlName(table) || !isPlainSqlName(name))
            continue;
        std::shared_ptr<StatementInterface> statement;
        if (prepareStatement(
                "CREATE INDEX IF NOT EXISTS index_" + table + "_" + name + " ON " + table + " ( " + name + " )",
                statement)
            != Success)
            continue;
        if (statement->executeForNoResult() != Success)
            return IndexCreationFailed;
    }
    return Success;
}

bool DatabaseConnectionSqlite::isColumnAvailableInTable(const std::string& table, ValueBase& column)
{
    if (!isPlainSqlName(table))
        return false;
    std::shared_ptr<StatementInterface> statement;
    if (prepareStatement("PRAGMA table_info(" + table + ")", statement) != Success)
        return false;
    while (statement->executeForNextResult() == Success) {
        std::string name;
        if (statement->getResult(1, name) != Success)
            return false;
        if (name == column.getColumnName())
            return true;
    }
    return false;
}

EErrorCode DatabaseConnectionSqlite::createColumnInTable(const std::string& table, ValueBase& column)
{
    if (!isUsable())
        return NotConnected;
    if (!isPlainSqlName(table) || !isPlainSqlName(column.getColumnName()))
        return PrepareFailed;
    const std::string& q = kStringForQuoting;
    return executeSimple("ALTER TABLE " + q + table + q + " ADD COLUMN " + q + column.getColumnName() + q + " "
        + _kValueToStringHelper.getTypeName(column.getValueType()) + " " + column.getConstraintClause());
}

EErrorCode DatabaseConnectionSqlite::executeQueryWithBindingsNoResult(
    const std::string& sql, const std::vector<SqlValue>& values)
{
    if (!isUsable())
        return NotConnected;
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = prepareStatement(sql, statement);
    if (code != Success)
        return code;
    code = statement->bindValues(values);
    if (code != Success)
        return code;
    return statement->executeForNoResult();
}

long long DatabaseConnectionSqlite::retrieveLastInsertedId()
{
    if (!isUsable() || !_handle)
        throw exception(NotConnected, "");
    return sqlite3_last_insert_rowid(_handle);
}

EErrorCode DatabaseConnectionSqlite::retrieveLastInsertedId(SqlValue& id)
{
    if (!_handle)
        return NotConnected;
    id = static_cast<long long>(sqlite3_last_insert_rowid(_handle));
    return Success;
}

std::string DatabaseConnectionSqlite::getPathToDatabase()
{
    return _path;
}

std::shared_ptr<Database> DatabaseConnectionSqlite::getDatabase()
{
    std::shared_ptr<Database> database = _database.lock();
    if (!database)
        throw exception(DatabaseUnavailable, "");
    return database;
}

std::shared_ptr<Librarian> DatabaseConnectionSqlite::getLibrarian()
{
    std::shared_ptr<Database> database = _database.lock();
    return database ? database->getLibrarian() : nullptr;
}

bool DatabaseConnectionSqlite::isTemporaryDatabase() const
{
    return _temporary;
}
std::string DatabaseConnectionSqlite::getStringForQueryStringQuoting() const
{
    return kStringForQuoting;
}
std::string DatabaseConnectionSqlite::getStringForColumnNameQuotingOpening() const
{
    return kStringForColumnNameQuotingOpening;
}
std::string DatabaseConnectionSqlite::getStringForColumnNameQuotingClosing() const
{
    return kStringForColumnNameQuotingClosing;
}
std::string DatabaseConnectionSqlite::getStringForDefaultValueQuotingOpening() const
{
    return kStringForDefaultValueQuotingOpening;
}
std::string DatabaseConnectionSqlite::getStringForDefaultValueQuotingClosing() const
{
    return kStringForDefaultValueQuotingClosing;
}

std::string DatabaseConnectionSqlite::escapeWildcardsForLike(const std::string& text, char& escapeCharacter) const
{
    return escapeSqlite(text, escapeCharacter);
}

std::string DatabaseConnectionSqlite::escapeSqlite(const std::string& text, char& escapeCharacter)
{
    if (text.find_first_of("%_") == std::string::npos) {
        escapeCharacter = 0;
        return text;
    }
    bool everyCandidateUsed = true;
    for (char candidate : kPossibleEscapingCharacters) {
        if (text.find(candidate) == std::string::npos) {
            escapeCharacter = candidate;
            everyCandidateUsed = false;
            break;
        }
    }
    if (everyCandidateUsed)
        escapeCharacter = kPossibleEscapingCharacters.back();
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '%' || c == '_' || (everyCandidateUsed && c == escapeCharacter))
            escaped.push_back(escapeCharacter);
        escaped.push_back(c);
    }
    return escaped;
}

std::shared_ptr<StatementInterface> DatabaseConnectionSqlite::setStatementFor(
    const std::string& key, EStatementType type, const std::shared_ptr<StatementInterface>& statement)
{
    std::lock_guard<std::mutex> lock(_statementCacheMutex);
    auto& entry = _statementCache[{ key, static_cast<int>(type) }];
    entry = statement;
    return entry;
}

std::shared_ptr<StatementInterface> DatabaseConnectionSqlite::getStatementFor(
    const std::string& key, EStatementType type)
{
    std::lock_guard<std::mutex> lock(_statementCacheMutex);
    return _statementCache[{ key, static_cast<int>(type) }];
}

bool DatabaseConnectionSqlite::isInTransaction()
{
    return _handle && sqlite3_get_autocommit(_handle) == 0;
}

bool DatabaseConnectionSqlite::isReadOnly()
{
    return _handle && sqlite3_db_readonly(_handle, "main") == 1;
}

const std::string& DatabaseConnectionSqlite::getDateFormatString() const
{
    std::shared_ptr<Database> database = _database.lock();
    std::shared_ptr<Librarian> owner = database ? database->getLibrarian() : nullptr;
    return owner ? owner->getDateFormatString() : Librarian::kDefaultDateFormatString;
}

const std::string& DatabaseConnectionSqlite::getDateFormatStringForSorting() const
{
    return kDefaultFormatingStringForDateSorting;
}

const std::string& DatabaseConnectionSqlite::getTimeFormatString() const
{
    std::shared_ptr<Database> database = _database.lock();
    std::shared_ptr<Librarian> owner = database ? database->getLibrarian() : nullptr;
    return owner ? owner->getTimeAndDateFormatString() : Librarian::kDefaultTimeAndDateFormatString;
}

const std::string& DatabaseConnectionSqlite::getTimeFormatStringForSorting() const
{
    return kDefaultFormatingStringForDateTimeSorting;
}

std::string DatabaseConnectionSqlite::getQueryStringForDateFormatingForSortingOpening() const
{
    const std::string q = getStringForQueryStringQuoting();
    return "strftime(" + q + getDateFormatStringForSorting() + q + ", datetime(";
}

std::string DatabaseConnectionSqlite::getQueryStringForDateFormatingForSortingClosing() const
{
    const std::string q = getStringForQueryStringQuoting();
    return ", " + q + "unixepoch" + q + ", " + q + "localtime" + q + "))";
}

std::string DatabaseConnectionSqlite::getQueryStringForDateTimeFormatingForSortingOpening() const
{
    const std::string q = getStringForQueryStringQuoting();
    return "strftime(" + q + getTimeFormatStringForSorting() + q + ", datetime(";
}

std::string DatabaseConnectionSqlite::getQueryStringForDateTimeFormatingForSortingClosing() const
{
    return getQueryStringForDateFormatingForSortingClosing();
}

void DatabaseConnectionSqlite::setUuid(const std::string& uuid)
{
    _uuid = uuid;
}
std::string DatabaseConnectionSqlite::getUuid() const
{
    return _uuid;
}

EErrorCode DatabaseConnectionSqlite::setDatabaseVersion(const DatabaseVersion& version)
{
    auto update = NewDatabaseSchema::informationAccess().updateVersion;
    if (!update)
        return NoMoreRows;
    return static_cast<EErrorCode>(
        update(1, version.getVersionMajor(), version.getVersionMinor(), version.getVersionPatch(), *this));
}

DatabaseVersion DatabaseConnectionSqlite::getVersion()
{
    DatabaseVersion version;
    auto read = NewDatabaseSchema::informationAccess().getDatabaseVersion;
    const int code = read ? read(1, *this, version) : NoMoreRows;
    if (code != Success) {
        version.reset(-1, -1, -1);
        log(Warning,
            "Failed to retrieve database version from database:" + getPathToDatabase()
                + "Error code:" + std::to_string(code));
    }
    return version;
}

void DatabaseConnectionSqlite::dataWasRemoved()
{
    _dataWasRemoved = true;
}

EErrorCode DatabaseConnectionSqlite::cleanupIfDataWasRemoved()
{
    if (!isUsable())
        return NotConnected;
    if (!_dataWasRemoved)
        return Success;
    const EErrorCode code = cleanup();
    if (code == Success)
        _dataWasRemoved = false;
    return code;
}

void DatabaseConnectionSqlite::cleanupTemporaryTable()
{
    if (!isUsable())
        throw exception(NotConnected, "");
    prepareStatement(std::string("PRAGMA temp_store = 1"))->executeAndReset();
    prepareStatement(std::string("PRAGMA temp_store = 2"))->executeAndReset();
}

EErrorCode DatabaseConnectionSqlite::cleanup()
{
    if (!isUsable())
        return NotConnected;
    if (Librarian::isNetworkPath(_path))
        return Success;
    return executeSimple("VACUUM");
}

EErrorCode DatabaseConnectionSqlite::clear()
{
    if (!isUsable())
        return NotConnected;
    const EErrorCode code = executeSimple("DELETE FROM Track");
    if (code == Success)
        dataWasRemoved();
    return code;
}

std::string DatabaseConnectionSqlite::generateTransformationFromSizetToDateWithoutTimeStringQuery(
    const std::string& expression) const
{
    const std::string q = getStringForQueryStringQuoting();
    return "strftime(" + q + getDateFormatString() + q + ", datetime(" + expression + ", " + q + "unixepoch" + q + ", "
        + q + "localtime" + q + "))";
}

std::string DatabaseConnectionSqlite::generateTransformationFromSizetToDateWithTimeStringQuery(
    const std::string& expression) const
{
    const std::string q = getStringForQueryStringQuoting();
    return "strftime(" + q + getTimeFormatString() + q + ", datetime(" + expression + ", " + q + "unixepoch" + q + ", "
        + q + "localtime" + q + "))";
}

EErrorCode DatabaseConnectionSqlite::transformSizeTToDateWithTimeString(unsigned int seconds, std::string& text)
{
    if (!isUsable())
        return NotConnected;
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = prepareStatement(
        "SELECT " + generateTransformationFromSizetToDateWithTimeStringQuery(std::to_string(seconds)), statement);
    if (code != Success)
        return code;
    return readFirstResultText(*statement, text);
}

std::string DatabaseConnectionSqlite::getWildcardString()
{
    return "%";
}

std::shared_ptr<DatabaseConnectionInterface> DatabaseConnectionSqlite::getAsSharedPointer()
{
    return weak_from_this().lock();
}

std::shared_ptr<const DatabaseConnectionInterface> DatabaseConnectionSqlite::getAsSharedPointer() const
{
    return weak_from_this().lock();
}

EErrorCode DatabaseConnectionSqlite::numberOfRowsAffected(int& rows)
{
    rows = _handle ? sqlite3_changes(_handle) : 0;
    return Success;
}

std::string DatabaseConnectionSqlite::concatenateStrings(const std::vector<std::string>& parts, bool quote) const
{
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            result += " " + kStringConcatenationString + " ";
        result += quote ? kStringForQuoting + parts[i] + kStringForQuoting : parts[i];
    }
    return result;
}

sqlite3* DatabaseConnectionSqlite::getConnection()
{
    return _handle;
}

} // namespace librarian
