#pragma once

#include "Librarian/LoggingObject.h"
#include "Librarian/StatementInterface.h"

#include <atomic>
#include <memory>
#include <ostream>

struct sqlite3_stmt;

namespace librarian {

class DatabaseConnectionInterface;
class MultipleDatabaseConnectionInterface;

// One prepared SQLite statement of one connection. One that outlives its connection (or the
// connection's close) answers NotConnected and touches neither.
class StatementSqlite : public LoggingObject, public StatementInterface
{
public:
    StatementSqlite(LoggingCallback callback, std::string name);
    StatementSqlite(DatabaseConnectionInterface& connection, const std::string& sql);
    StatementSqlite(MultipleDatabaseConnectionInterface& connection, const std::string& sql);
    ~StatementSqlite() override;

    // Prepares `sql`, retrying while SQLite answers busy; throws librarian::exception on failure.
    int initialize(DatabaseConnectionInterface& connection, const std::string& sql);

    EErrorCode bindValue(const SqlValue& value, int index) override;
    EErrorCode bindValues(const std::vector<SqlValue>& values) override;
    EErrorCode bindReference(const std::string& text, int index) override;
    EErrorCode bindReference(const Blob& blob, int index) override;
    EErrorCode executeForNoResult() override;
    EErrorCode executeForNextResult() override;
    EErrorCode executeForNoResultWithValues(const std::vector<SqlValue>& values) override;
    EErrorCode clearBoundValues() override;
    EErrorCode getResult(ValueType type, int column, SqlValue& value) override;
    EErrorCode getResult(int column, int& value) override;
    EErrorCode getResult(int column, long long& value) override;
    EErrorCode getResult(int column, std::string& value) override;
    EErrorCode getResult(int column, double& value) override;
    EErrorCode getResult(int column, float& value) override;
    EErrorCode getResult(int column, bool& value) override;
    EErrorCode getResult(int column, Blob& value) override;
    EErrorCode getResultAndWriteToValueBase(ValueType type, int column, ValueBase& target) override;
    int reset() override;
    void lock() override;
    void unlock() override;
    bool try_lock() override;
    void* as(const std::type_info& type) override;

    int reinitialize();
    void handleCorruptDB();
    void outputShortInfo(std::ostream& out);
    void outputDebugInfo(std::ostream& out);

    // Tests pause preparation retries through this (milliseconds per retry).
    static int prepareRetryPauseMilliseconds;

private:
    // Success when a statement is there and its connection still is; else why not.
    EErrorCode usable() const;
    // Success when a row is there to read and `column` is not NULL; NullValue when it is.
    EErrorCode readable(int column) const;
    void outputInfo(std::ostream& out, bool full);
    // Logs a failed prepare or step of this statement and, for a corrupted database, reports it.
    void reportFailure(const char* operation, Level level, EErrorCode code);

    DatabaseConnectionInterface* _connection = nullptr;
    // Shared with the connection when it is an SQLite connection; empty for other kinds.
    std::shared_ptr<const std::atomic<bool>> _connectionMayRun;
    sqlite3_stmt* _statement = nullptr;
    bool _hasRow = false;
    int _executeCount = 0;
    std::string _query;
    std::string _databaseName;
};

LoggingObject::DebugStream& operator<<(LoggingObject::DebugStream& stream, StatementSqlite& statement);

// The standard name of an SQLite result code ("SQLITE_IOERR_READ"), or "SQLITE_UNKNOWN(<code>)".
const char* sqlite3ErrName(int code);

} // namespace librarian
