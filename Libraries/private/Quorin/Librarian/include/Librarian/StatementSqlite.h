#pragma once

#include "Librarian/LoggingObject.h"
#include "Librarian/StatementInterface.h"

#include <ostream>

struct sqlite3_stmt;

namespace librarian {

class DatabaseConnectionInterface;
class MultipleDatabaseConnectionInterface;

// One prepared SQLite statement of one connection. It must not outlive its connection.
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
    template<typename T> EErrorCode getTypedResult(int column, T& value, ValueType type);
    void outputInfo(std::ostream& out, bool full);
    // Logs a failed prepare or step of this statement and, for a corrupted database, reports it.
    void reportFailure(const char* operation, Level level, EErrorCode code);

    DatabaseConnectionInterface* _connection = nullptr;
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
