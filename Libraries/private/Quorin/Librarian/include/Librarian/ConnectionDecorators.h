#pragma once

#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/MultipleDatabaseConnectionInterface.h"

namespace librarian {

// Passes every operation unchanged to the connection it decorates (not owned).
class BaseConnectionDecorator : public DatabaseConnectionInterface
{
public:
    explicit BaseConnectionDecorator(DatabaseConnectionInterface& decorated)
        : DatabaseConnectionInterface(decorated.loggingCallback(), decorated.loggerName())
        , _decoratedConnection(&decorated)
    { }
    ~BaseConnectionDecorator() override = default;

    using DatabaseConnectionInterface::prepareStatement;

    bool wasReleased() override { return _decoratedConnection->wasReleased(); }
    void dispose() override { _decoratedConnection->dispose(); }
    void retire() override { _decoratedConnection->retire(); }
    EErrorCode interruptStatmentExecution() override { return _decoratedConnection->interruptStatmentExecution(); }
    EErrorCode clearInterrupts() override { return _decoratedConnection->clearInterrupts(); }
    using DatabaseConnectionBase::as;
    void* as(const std::type_info& type) override
    {
        return type == typeid(*this) ? this : _decoratedConnection->as(type);
    }
    const ValueToStringHelperInterface* getValueToStringHelper() const override
    {
        return _decoratedConnection->getValueToStringHelper();
    }
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement) override
    {
        return _decoratedConnection->prepareStatement(sql, statement);
    }
    bool isTableAvailable(const std::string& table) override { return _decoratedConnection->isTableAvailable(table); }
    bool isViewAvailable(const std::string& view) override { return _decoratedConnection->isViewAvailable(view); }
    bool isTableOrViewAvailable(const std::string& name) override
    {
        return _decoratedConnection->isTableOrViewAvailable(name);
    }
    bool isTriggerAvailable(const std::string& trigger) override
    {
        return _decoratedConnection->isTriggerAvailable(trigger);
    }
    std::string getCreateTableSchemaQuery(const std::string& table, const std::vector<ValueBase*>& columns) override
    {
        return _decoratedConnection->getCreateTableSchemaQuery(table, columns);
    }
    EErrorCode createTableWithColumnsAndIndexes(
        const std::string& table, const std::vector<ValueBase*>& columns) override
    {
        return _decoratedConnection->createTableWithColumnsAndIndexes(table, columns);
    }
    EErrorCode createIndexesForColumns(const std::vector<ValueBase*>& columns) override
    {
        return _decoratedConnection->createIndexesForColumns(columns);
    }
    bool isColumnAvailableInTable(const std::string& table, ValueBase& column) override
    {
        return _decoratedConnection->isColumnAvailableInTable(table, column);
    }
    EErrorCode createColumnInTable(const std::string& table, ValueBase& column) override
    {
        return _decoratedConnection->createColumnInTable(table, column);
    }
    EErrorCode executeQueryWithBindingsNoResult(const std::string& sql, const std::vector<SqlValue>& values) override
    {
        return _decoratedConnection->executeQueryWithBindingsNoResult(sql, values);
    }
    long long retrieveLastInsertedId() override { return _decoratedConnection->retrieveLastInsertedId(); }
    EErrorCode retrieveLastInsertedId(SqlValue& id) override
    {
        return _decoratedConnection->retrieveLastInsertedId(id);
    }
    std::string getPathToDatabase() override { return _decoratedConnection->getPathToDatabase(); }
    std::shared_ptr<Database> getDatabase() override { return _decoratedConnection->getDatabase(); }
    std::shared_ptr<Librarian> getLibrarian() override { return _decoratedConnection->getLibrarian(); }
    bool isTemporaryDatabase() const override { return _decoratedConnection->isTemporaryDatabase(); }
    std::string getStringForQueryStringQuoting() const override
    {
        return _decoratedConnection->getStringForQueryStringQuoting();
    }
    std::string getStringForColumnNameQuotingOpening() const override
    {
        return _decoratedConnection->getStringForColumnNameQuotingOpening();
    }
    std::string getStringForColumnNameQuotingClosing() const override
    {
        return _decoratedConnection->getStringForColumnNameQuotingClosing();
    }
    std::string getStringForDefaultValueQuotingOpening() const override
    {
        return _decoratedConnection->getStringForDefaultValueQuotingOpening();
    }
    std::string getStringForDefaultValueQuotingClosing() const override
    {
        return _decoratedConnection->getStringForDefaultValueQuotingClosing();
    }
    std::string escapeWildcardsForLike(const std::string& text, char& escapeCharacter) const override
    {
        return _decoratedConnection->escapeWildcardsForLike(text, escapeCharacter);
    }
    std::shared_ptr<StatementInterface> setStatementFor(
        const std::string& key, EStatementType type, const std::shared_ptr<StatementInterface>& statement) override
    {
        return _decoratedConnection->setStatementFor(key, type, statement);
    }
    std::shared_ptr<StatementInterface> getStatementFor(const std::string& key, EStatementType type) override
    {
        return _decoratedConnection->getStatementFor(key, type);
    }
    bool isInTransaction() override { return _decoratedConnection->isInTransaction(); }
    bool isReadOnly() override { return _decoratedConnection->isReadOnly(); }
    const std::string& getDateFormatString() const override { return _decoratedConnection->getDateFormatString(); }
    const std::string& getDateFormatStringForSorting() const override
    {
        return _decoratedConnection->getDateFormatStringForSorting();
    }
    const std::string& getTimeFormatString() const override { return _decoratedConnection->getTimeFormatString(); }
    const std::string& getTimeFormatStringForSorting() const override
    {
        return _decoratedConnection->getTimeFormatStringForSorting();
    }
    std::string getQueryStringForDateFormatingForSortingOpening() const override
    {
        return _decoratedConnection->getQueryStringForDateFormatingForSortingOpening();
    }
    std::string getQueryStringForDateFormatingForSortingClosing() const override
    {
        return _decoratedConnection->getQueryStringForDateFormatingForSortingClosing();
    }
    std::string getQueryStringForDateTimeFormatingForSortingOpening() const override
    {
        return _decoratedConnection->getQueryStringForDateTimeFormatingForSortingOpening();
    }
    std::string getQueryStringForDateTimeFormatingForSortingClosing() const override
    {
        return _decoratedConnection->getQueryStringForDateTimeFormatingForSortingClosing();
    }
    void setUuid(const std::string& uuid) override { _decoratedConnection->setUuid(uuid); }
    std::string getUuid() const override { return _decoratedConnection->getUuid(); }
    EErrorCode setDatabaseVersion(const DatabaseVersion& version) override
    {
        return _decoratedConnection->setDatabaseVersion(version);
    }
    DatabaseVersion getVersion() override { return _decoratedConnection->getVersion(); }
    void dataWasRemoved() override { _decoratedConnection->dataWasRemoved(); }
    EErrorCode cleanupIfDataWasRemoved() override { return _decoratedConnection->cleanupIfDataWasRemoved(); }
    void cleanupTemporaryTable() override { _decoratedConnection->cleanupTemporaryTable(); }
    EErrorCode cleanup() override { return _decoratedConnection->cleanup(); }
    EErrorCode clear() override { return _decoratedConnection->clear(); }
    std::string generateTransformationFromSizetToDateWithoutTimeStringQuery(
        const std::string& expression) const override
    {
        return _decoratedConnection->generateTransformationFromSizetToDateWithoutTimeStringQuery(expression);
    }
    std::string generateTransformationFromSizetToDateWithTimeStringQuery(const std::string& expression) const override
    {
        return _decoratedConnection->generateTransformationFromSizetToDateWithTimeStringQuery(expression);
    }
    EErrorCode transformSizeTToDateWithTimeString(unsigned int seconds, std::string& text) override
    {
        return _decoratedConnection->transformSizeTToDateWithTimeString(seconds, text);
    }
    std::string getWildcardString() override { return _decoratedConnection->getWildcardString(); }
    std::shared_ptr<DatabaseConnectionInterface> getAsSharedPointer() override
    {
        return _decoratedConnection->getAsSharedPointer();
    }
    std::shared_ptr<const DatabaseConnectionInterface> getAsSharedPointer() const override
    {
        return _decoratedConnection->getAsSharedPointer();
    }
    EErrorCode numberOfRowsAffected(int& rows) override { return _decoratedConnection->numberOfRowsAffected(rows); }
    std::string concatenateStrings(const std::vector<std::string>& parts, bool quote) const override
    {
        return _decoratedConnection->concatenateStrings(parts, quote);
    }
    sqlite3* getConnection() override { return _decoratedConnection->getConnection(); }

protected:
    DatabaseConnectionInterface* _decoratedConnection;
};

class BaseMultipleConnectionDecorator : public MultipleDatabaseConnectionInterface
{
public:
    explicit BaseMultipleConnectionDecorator(MultipleDatabaseConnectionInterface& decorated)
        : MultipleDatabaseConnectionInterface(decorated.loggingCallback(), decorated.loggerName())
        , _decoratedConnection(&decorated)
    { }
    ~BaseMultipleConnectionDecorator() override = default;

    bool wasReleased() override { return _decoratedConnection->wasReleased(); }
    void dispose() override { _decoratedConnection->dispose(); }
    void retire() override { _decoratedConnection->retire(); }
    EErrorCode interruptStatmentExecution() override { return _decoratedConnection->interruptStatmentExecution(); }
    EErrorCode clearInterrupts() override { return _decoratedConnection->clearInterrupts(); }
    using DatabaseConnectionBase::as;
    void* as(const std::type_info& type) override
    {
        return type == typeid(*this) ? this : _decoratedConnection->as(type);
    }
    void detach(const std::shared_ptr<Database>& database) override { _decoratedConnection->detach(database); }
    AttachedDabase getAttachedDb(unsigned int index) const override
    {
        return _decoratedConnection->getAttachedDb(index);
    }
    std::vector<AttachedDabase> getAttachedDbs() const override { return _decoratedConnection->getAttachedDbs(); }
    size_t getNumberOfDatabases() const override { return _decoratedConnection->getNumberOfDatabases(); }
    std::shared_ptr<DatabaseConnectionInterface> getUnifiedDatabaseConnection(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override
    {
        return _decoratedConnection->getUnifiedDatabaseConnection(owner);
    }
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement,
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override
    {
        return _decoratedConnection->prepareStatement(sql, statement, owner);
    }
    void attach(const std::shared_ptr<Database>& database) override { _decoratedConnection->attach(database); }

protected:
    MultipleDatabaseConnectionInterface* _decoratedConnection;
};

} // namespace librarian
