#pragma once

#include "Librarian/DatabaseVersion.h"
#include "Librarian/ErrorCode.h"
#include "Librarian/LoggingObject.h"
#include "Librarian/SqlValue.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

struct sqlite3;

namespace librarian {

class Database;
class Librarian;
class StatementInterface;
class ValueBase;

// What single- and multiple-database connections share.
class DatabaseConnectionBase : public LoggingObject
{
public:
    using LoggingObject::LoggingObject;
    ~DatabaseConnectionBase() override = default;

    // Any thread: true once the connection is closed.
    virtual bool wasReleased() = 0;
    virtual void dispose() = 0;
    // Any thread, also while another thread uses the connection: from now on it counts as
    // released and refuses new work, and the statement running on it is stopped. Nothing is freed:
    // the connection is closed when its user gives it back.
    virtual void retire() { interruptStatmentExecution(); }
    // Any thread: stops the statement that runs on this connection right now.
    virtual EErrorCode interruptStatmentExecution() = 0;
    virtual EErrorCode clearInterrupts() = 0;
    // The object itself when its dynamic type is exactly `type`; decorators ask what they wrap.
    virtual void* as(const std::type_info& type) = 0;

    template<typename T> T* as() { return static_cast<T*>(as(typeid(T))); }
};

// A connection to one library database. Used by one thread at a time; the exceptions are
// interruptStatmentExecution, wasReleased and the statement cache.
class DatabaseConnectionInterface : public DatabaseConnectionBase
{
public:
    // The kind under which a statement is cached together with a key text. Each user of the cache
    // owns its values; other subsystems use further numbers.
    enum EStatementType : int
    {
        DefaultSave = 0,
        FindBy = 1,
        FindWhere = 2,
        BeginTransactionStatement = 40,
        EndTransactionStatement = 41,
        RollbackTransactionStatement = 42,
        SelectMaxOfColumn = 47,
        ConnectionCheck = 52,
    };

    using DatabaseConnectionBase::DatabaseConnectionBase;
    ~DatabaseConnectionInterface() override = default;

    virtual const ValueToStringHelperInterface* getValueToStringHelper() const = 0;
    virtual EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement) = 0;
    virtual bool isTableAvailable(const std::string& table) = 0;
    virtual bool isViewAvailable(const std::string& view) = 0;
    virtual bool isTableOrViewAvailable(const std::string& name) = 0;
    virtual bool isTriggerAvailable(const std::string& trigger) = 0;
    virtual std::string getCreateTableSchemaQuery(const std::string& table, const std::vector<ValueBase*>& columns) = 0;
    virtual EErrorCode createTableWithColumnsAndIndexes(
        const std::string& table, const std::vector<ValueBase*>& columns)
        = 0;
    virtual EErrorCode createIndexesForColumns(const std::vector<ValueBase*>& columns) = 0;
    virtual bool isColumnAvailableInTable(const std::string& table, ValueBase& column) = 0;
    virtual EErrorCode createColumnInTable(const std::string& table, ValueBase& column) = 0;
    virtual EErrorCode executeQueryWithBindingsNoResult(const std::string& sql, const std::vector<SqlValue>& values)
        = 0;
    virtual long long retrieveLastInsertedId() = 0;
    virtual EErrorCode retrieveLastInsertedId(SqlValue& id) = 0;
    virtual std::string getPathToDatabase() = 0;
    virtual std::shared_ptr<Database> getDatabase() = 0;
    virtual std::shared_ptr<Librarian> getLibrarian() = 0;
    virtual bool isTemporaryDatabase() const = 0;
    virtual std::string getStringForQueryStringQuoting() const = 0;
    virtual std::string getStringForColumnNameQuotingOpening() const = 0;
    virtual std::string getStringForColumnNameQuotingClosing() const = 0;
    virtual std::string getStringForDefaultValueQuotingOpening() const = 0;
    virtual std::string getStringForDefaultValueQuotingClosing() const = 0;
    virtual std::string escapeWildcardsForLike(const std::string& text, char& escapeCharacter) const = 0;
    virtual std::shared_ptr<StatementInterface> setStatementFor(
        const std::string& key, EStatementType type, const std::shared_ptr<StatementInterface>& statement)
        = 0;
    virtual std::shared_ptr<StatementInterface> getStatementFor(const std::string& key, EStatementType type) = 0;
    virtual bool isInTransaction() = 0;
    virtual bool isReadOnly() = 0;
    virtual const std::string& getDateFormatString() const = 0;
    virtual const std::string& getDateFormatStringForSorting() const = 0;
    virtual const std::string& getTimeFormatString() const = 0;
    virtual const std::string& getTimeFormatStringForSorting() const = 0;
    virtual std::string getQueryStringForDateFormatingForSortingOpening() const = 0;
    virtual std::string getQueryStringForDateFormatingForSortingClosing() const = 0;
    virtual std::string getQueryStringForDateTimeFormatingForSortingOpening() const = 0;
    virtual std::string getQueryStringForDateTimeFormatingForSortingClosing() const = 0;
    virtual void setUuid(const std::string& uuid) = 0;
    virtual std::string getUuid() const = 0;
    virtual EErrorCode setDatabaseVersion(const DatabaseVersion& version) = 0;
    virtual DatabaseVersion getVersion() = 0;
    virtual void dataWasRemoved() = 0;
    virtual EErrorCode cleanupIfDataWasRemoved() = 0;
    virtual void cleanupTemporaryTable() = 0;
    virtual EErrorCode cleanup() = 0;
    virtual EErrorCode clear() = 0;
    virtual std::string generateTransformationFromSizetToDateWithoutTimeStringQuery(
        const std::string& expression) const = 0;
    virtual std::string generateTransformationFromSizetToDateWithTimeStringQuery(
        const std::string& expression) const = 0;
    virtual EErrorCode transformSizeTToDateWithTimeString(unsigned int seconds, std::string& text) = 0;
    virtual std::string getWildcardString() = 0;
    virtual std::shared_ptr<DatabaseConnectionInterface> getAsSharedPointer() = 0;
    virtual std::shared_ptr<const DatabaseConnectionInterface> getAsSharedPointer() const = 0;
    virtual EErrorCode numberOfRowsAffected(int& rows) = 0;
    virtual std::string concatenateStrings(const std::vector<std::string>& parts, bool quote) const = 0;
    virtual sqlite3* getConnection() = 0;

    // Throwing forms: a non-zero code becomes librarian::exception with that code.
    std::shared_ptr<StatementInterface> prepareStatement(const std::string& sql);
    std::shared_ptr<StatementInterface> prepareStatement(const char* sql);
    std::shared_ptr<StatementInterface> prepareStatement(std::string_view sql);
    std::shared_ptr<StatementInterface> getOrCreateCachedStatement(
        const std::string& key, EStatementType type, const std::string& sql);
};

// True for names that may be written into SQL text unquoted: letters, digits and '_', not
// starting with a digit. Every table, column, alias and savepoint name built into SQL is checked.
bool isPlainSqlName(const std::string& name);

// Format text with two "%s" conversions filled from the two texts; std::invalid_argument when
// formatting fails.
std::string formatString(const char* format, const char* const& first, const char* const& second);

} // namespace librarian
