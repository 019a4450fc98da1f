#pragma once

#include "Librarian/ConnectionDecorators.h"
#include "Librarian/StatementInterface.h"

#include <memory>
#include <mutex>
#include <vector>

namespace librarian {

// A cancellation token shared by value: interrupt() stops the statements running on every
// connection bound to it, and every later operation through a bound connection or statement
// answers Interrupted. Any thread.
class DatabaseInterruptor
{
public:
    DatabaseInterruptor();
    DatabaseInterruptor(const DatabaseInterruptor&) = default;
    DatabaseInterruptor(DatabaseInterruptor&&) noexcept = default;
    DatabaseInterruptor& operator=(const DatabaseInterruptor&) = default;
    DatabaseInterruptor& operator=(DatabaseInterruptor&&) noexcept = default;
    ~DatabaseInterruptor() = default;

    void interrupt();
    void add(const std::shared_ptr<DatabaseConnectionBase>& connection);
    void remove(const std::shared_ptr<DatabaseConnectionBase>& connection);
    bool wasInterrupted() const;
    explicit operator bool() const { return wasInterrupted(); }

    bool operator==(const DatabaseInterruptor& other) const { return _state == other._state; }
    bool operator!=(const DatabaseInterruptor& other) const { return _state != other._state; }

private:
    struct State
    {
        std::mutex mutex;
        bool interrupted = false;
        std::vector<std::shared_ptr<DatabaseConnectionBase>> connections;
    };
    State& state() const;

    std::shared_ptr<State> _state;
};

// A decorator that keeps the connection it decorates alive.
class SharedConnectionDecorator : public BaseConnectionDecorator
{
public:
    explicit SharedConnectionDecorator(const std::shared_ptr<DatabaseConnectionInterface>& connection)
        : BaseConnectionDecorator(*connection)
        , _sharedConnection(connection)
    { }
    using DatabaseConnectionBase::as;
    void* as(const std::type_info& type) override = 0;
    using BaseConnectionDecorator::prepareStatement;
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement) override = 0;

protected:
    std::shared_ptr<DatabaseConnectionInterface> _sharedConnection;
};

class InterruptableConnection : public SharedConnectionDecorator
{
public:
    InterruptableConnection(
        const std::shared_ptr<DatabaseConnectionInterface>& connection, DatabaseInterruptor interruptor);
    ~InterruptableConnection() override;

    const DatabaseInterruptor& interruptor() const { return _interruptor; }

    using DatabaseConnectionBase::as;
    using SharedConnectionDecorator::prepareStatement;
    void* as(const std::type_info& type) override;
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement) override;
    EErrorCode createTableWithColumnsAndIndexes(
        const std::string& table, const std::vector<ValueBase*>& columns) override;
    EErrorCode createIndexesForColumns(const std::vector<ValueBase*>& columns) override;
    EErrorCode createColumnInTable(const std::string& table, ValueBase& column) override;
    EErrorCode executeQueryWithBindingsNoResult(const std::string& sql, const std::vector<SqlValue>& values) override;
    std::shared_ptr<StatementInterface> setStatementFor(
        const std::string& key, EStatementType type, const std::shared_ptr<StatementInterface>& statement) override;
    std::shared_ptr<StatementInterface> getStatementFor(const std::string& key, EStatementType type) override;
    EErrorCode setDatabaseVersion(const DatabaseVersion& version) override;
    EErrorCode cleanupIfDataWasRemoved() override;
    EErrorCode cleanup() override;
    EErrorCode clear() override;
    EErrorCode transformSizeTToDateWithTimeString(unsigned int seconds, std::string& text) override;

private:
    DatabaseInterruptor _interruptor;
};

class SharedMultipleConnectionDecorator : public BaseMultipleConnectionDecorator
{
public:
    explicit SharedMultipleConnectionDecorator(const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection)
        : BaseMultipleConnectionDecorator(*connection)
        , _sharedConnection(connection)
    { }
    using DatabaseConnectionBase::as;
    void* as(const std::type_info& type) override = 0;
    std::shared_ptr<DatabaseConnectionInterface> getUnifiedDatabaseConnection(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override = 0;
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement,
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override = 0;

protected:
    std::shared_ptr<MultipleDatabaseConnectionInterface> _sharedConnection;
};

class InterruptableMultipleConnection : public SharedMultipleConnectionDecorator
{
public:
    InterruptableMultipleConnection(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, DatabaseInterruptor interruptor);
    ~InterruptableMultipleConnection() override;

    const DatabaseInterruptor& interruptor() const { return _interruptor; }

    using DatabaseConnectionBase::as;

    void* as(const std::type_info& type) override;
    std::shared_ptr<DatabaseConnectionInterface> getUnifiedDatabaseConnection(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override;
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement,
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override;
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> getDatabaseConnectionsOfDatabaseType(
        EDatabaseType type) override;

private:
    DatabaseInterruptor _interruptor;
};

// Passes every operation unchanged to the statement it decorates (shared).
class StatementDecorator : public StatementInterface
{
public:
    explicit StatementDecorator(std::shared_ptr<StatementInterface> statement)
        : _decoratedStatement(std::move(statement))
    { }

    EErrorCode bindValue(const SqlValue& value, int index) override
    {
        return _decoratedStatement->bindValue(value, index);
    }
    EErrorCode bindValues(const std::vector<SqlValue>& values) override
    {
        return _decoratedStatement->bindValues(values);
    }
    EErrorCode executeForNoResult() override { return _decoratedStatement->executeForNoResult(); }
    EErrorCode executeForNextResult() override { return _decoratedStatement->executeForNextResult(); }
    EErrorCode executeForNoResultWithValues(const std::vector<SqlValue>& values) override
    {
        return _decoratedStatement->executeForNoResultWithValues(values);
    }
    EErrorCode clearBoundValues() override { return _decoratedStatement->clearBoundValues(); }
    EErrorCode getResult(ValueType type, int column, SqlValue& value) override
    {
        return _decoratedStatement->getResult(type, column, value);
    }
    EErrorCode getResult(int column, int& value) override { return _decoratedStatement->getResult(column, value); }
    EErrorCode getResult(int column, long long& value) override
    {
        return _decoratedStatement->getResult(column, value);
    }
    EErrorCode getResult(int column, std::string& value) override
    {
        return _decoratedStatement->getResult(column, value);
    }
    EErrorCode getResult(int column, double& value) override { return _decoratedStatement->getResult(column, value); }
    EErrorCode getResult(int column, float& value) override { return _decoratedStatement->getResult(column, value); }
    EErrorCode getResult(int column, bool& value) override { return _decoratedStatement->getResult(column, value); }
    EErrorCode getResult(int column, Blob& value) override { return _decoratedStatement->getResult(column, value); }
    EErrorCode getResultAndWriteToValueBase(ValueType type, int column, ValueBase& target) override
    {
        return _decoratedStatement->getResultAndWriteToValueBase(type, column, target);
    }
    int reset() override { return _decoratedStatement->reset(); }
    void lock() override { _decoratedStatement->lock(); }
    void unlock() override { _decoratedStatement->unlock(); }
    bool try_lock() override { return _decoratedStatement->try_lock(); }
    void* as(const std::type_info& type) override { return _decoratedStatement->as(type); }

    const std::shared_ptr<StatementInterface>& decoratedStatement() const { return _decoratedStatement; }

protected:
    std::shared_ptr<StatementInterface> _decoratedStatement;
};

class InterruptableStatement : public StatementDecorator
{
public:
    InterruptableStatement(std::shared_ptr<StatementInterface> statement, DatabaseInterruptor interruptor);

    const DatabaseInterruptor& interruptor() const { return _interruptor; }

    EErrorCode bindValue(const SqlValue& value, int index) override;
    EErrorCode bindValues(const std::vector<SqlValue>& values) override;
    EErrorCode executeForNoResult() override;
    EErrorCode executeForNextResult() override;
    EErrorCode executeForNoResultWithValues(const std::vector<SqlValue>& values) override;
    EErrorCode getResult(ValueType type, int column, SqlValue& value) override;
    EErrorCode getResult(int column, int& value) override;
    EErrorCode getResult(int column, long long& value) override;
    EErrorCode getResult(int column, std::string& value) override;
    EErrorCode getResult(int column, double& value) override;
    EErrorCode getResult(int column, float& value) override;
    EErrorCode getResult(int column, bool& value) override;
    EErrorCode getResult(int column, Blob& value) override;
    EErrorCode getResultAndWriteToValueBase(ValueType type, int column, ValueBase& target) override;
    void* as(const std::type_info& type) override;

private:
    DatabaseInterruptor _interruptor;
};

std::shared_ptr<DatabaseConnectionInterface> operator+(
    const std::shared_ptr<DatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor);
std::shared_ptr<MultipleDatabaseConnectionInterface> operator+(
    const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor);
std::shared_ptr<StatementInterface> operator+(
    const std::shared_ptr<StatementInterface>& statement, const DatabaseInterruptor& interruptor);

} // namespace librarian
