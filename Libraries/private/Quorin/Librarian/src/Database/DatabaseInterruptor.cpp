#include "Librarian/DatabaseInterruptor.h"

#include "Contract.h"
#include "Librarian/Exception.h"

#include <algorithm>
#include <system_error>

namespace librarian {

namespace {
const char* kTwoTokens = "There is nonsence to bound connection to more than one interruptor at a time";
}

DatabaseInterruptor::DatabaseInterruptor()
    : _state(std::make_shared<State>())
{ }

DatabaseInterruptor::State& DatabaseInterruptor::state() const
{
    if (!_state)
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
    return *_state;
}

void DatabaseInterruptor::interrupt()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.interrupted)
        return;
    s.interrupted = true;
    for (const auto& connection : s.connections)
        connection->interruptStatmentExecution();
    s.connections.clear();
}

void DatabaseInterruptor::add(const std::shared_ptr<DatabaseConnectionBase>& connection)
{
    if (!connection)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.interrupted) {
        connection->interruptStatmentExecution();
        return;
    }
    if (std::find(s.connections.begin(), s.connections.end(), connection) == s.connections.end())
        s.connections.push_back(connection);
}

void DatabaseInterruptor::remove(const std::shared_ptr<DatabaseConnectionBase>& connection)
{
    if (!connection)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.interrupted)
        return;
    auto found = std::find(s.connections.begin(), s.connections.end(), connection);
    if (found != s.connections.end())
        s.connections.erase(found);
}

bool DatabaseInterruptor::wasInterrupted() const
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.interrupted;
}

// ---- InterruptableConnection ----

InterruptableConnection::InterruptableConnection(
    const std::shared_ptr<DatabaseConnectionInterface>& connection, DatabaseInterruptor interruptor)
    : SharedConnectionDecorator(connection)
    , _interruptor(std::move(interruptor))
{ }

InterruptableConnection::~InterruptableConnection()
{
    try {
        _interruptor.remove(_sharedConnection);
    } catch (...) { }
}

void* InterruptableConnection::as(const std::type_info& type)
{
    return type == typeid(InterruptableConnection) ? this : _decoratedConnection->as(type);
}

#define LIBRARIAN_CHECK_INTERRUPT()                                                                                    \
    if (_interruptor.wasInterrupted())                                                                                 \
        return Interrupted;

EErrorCode InterruptableConnection::prepareStatement(
    const std::string& sql, std::shared_ptr<StatementInterface>& statement)
{
    LIBRARIAN_CHECK_INTERRUPT();
    const EErrorCode code = _decoratedConnection->prepareStatement(sql, statement);
    statement = statement + _interruptor;
    return code;
}

EErrorCode InterruptableConnection::createTableWithColumnsAndIndexes(
    const std::string& table, const std::vector<ValueBase*>& columns)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->createTableWithColumnsAndIndexes(table, columns);
}

EErrorCode InterruptableConnection::createIndexesForColumns(const std::vector<ValueBase*>& columns)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->createIndexesForColumns(columns);
}

EErrorCode InterruptableConnection::createColumnInTable(const std::string& table, ValueBase& column)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->createColumnInTable(table, column);
}

EErrorCode InterruptableConnection::executeQueryWithBindingsNoResult(
    const std::string& sql, const std::vector<SqlValue>& values)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->executeQueryWithBindingsNoResult(sql, values);
}

std::shared_ptr<StatementInterface> InterruptableConnection::setStatementFor(
    const std::string& key, EStatementType type, const std::shared_ptr<StatementInterface>& statement)
{
    // The cache below never holds decorators.
    std::shared_ptr<StatementInterface> plain = statement;
    if (statement)
        if (auto* bound = static_cast<InterruptableStatement*>(statement->as(typeid(InterruptableStatement))))
            plain = bound->decoratedStatement();
    return _decoratedConnection->setStatementFor(key, type, plain);
}

std::shared_ptr<StatementInterface> InterruptableConnection::getStatementFor(
    const std::string& key, EStatementType type)
{
    return _decoratedConnection->getStatementFor(key, type) + _interruptor;
}

EErrorCode InterruptableConnection::setDatabaseVersion(const DatabaseVersion& version)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->setDatabaseVersion(version);
}

EErrorCode InterruptableConnection::cleanupIfDataWasRemoved()
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->cleanupIfDataWasRemoved();
}

EErrorCode InterruptableConnection::cleanup()
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->cleanup();
}

EErrorCode InterruptableConnection::clear()
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->clear();
}

EErrorCode InterruptableConnection::transformSizeTToDateWithTimeString(unsigned int seconds, std::string& text)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return _decoratedConnection->transformSizeTToDateWithTimeString(seconds, text);
}

// ---- InterruptableMultipleConnection ----

InterruptableMultipleConnection::InterruptableMultipleConnection(
    const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, DatabaseInterruptor interruptor)
    : SharedMultipleConnectionDecorator(connection)
    , _interruptor(std::move(interruptor))
{ }

InterruptableMultipleConnection::~InterruptableMultipleConnection()
{
    try {
        _interruptor.remove(_sharedConnection);
    } catch (...) { }
}

void* InterruptableMultipleConnection::as(const std::type_info& type)
{
    return type == typeid(InterruptableMultipleConnection) ? this : _decoratedConnection->as(type);
}

std::shared_ptr<DatabaseConnectionInterface> InterruptableMultipleConnection::getUnifiedDatabaseConnection(
    const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
{
    return _decoratedConnection->getUnifiedDatabaseConnection(owner) + _interruptor;
}

EErrorCode InterruptableMultipleConnection::prepareStatement(const std::string& sql,
    std::shared_ptr<StatementInterface>& statement, const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
{
    LIBRARIAN_CHECK_INTERRUPT();
    const EErrorCode code = _decoratedConnection->prepareStatement(sql, statement, owner);
    statement = statement + _interruptor;
    return code;
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>>
InterruptableMultipleConnection::getDatabaseConnectionsOfDatabaseType(EDatabaseType type)
{
    auto connections = _decoratedConnection->getDatabaseConnectionsOfDatabaseType(type);
    for (auto& connection : connections)
        connection = connection + _interruptor;
    return connections;
}

// ---- InterruptableStatement ----

InterruptableStatement::InterruptableStatement(
    std::shared_ptr<StatementInterface> statement, DatabaseInterruptor interruptor)
    : StatementDecorator(std::move(statement))
    , _interruptor(std::move(interruptor))
{ }

EErrorCode InterruptableStatement::bindValue(const SqlValue& value, int index)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::bindValue(value, index);
}
EErrorCode InterruptableStatement::bindValues(const std::vector<SqlValue>& values)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::bindValues(values);
}
EErrorCode InterruptableStatement::executeForNoResult()
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::executeForNoResult();
}
EErrorCode InterruptableStatement::executeForNextResult()
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::executeForNextResult();
}
EErrorCode InterruptableStatement::executeForNoResultWithValues(const std::vector<SqlValue>& values)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::executeForNoResultWithValues(values);
}
EErrorCode InterruptableStatement::getResult(ValueType type, int column, SqlValue& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(type, column, value);
}
EErrorCode InterruptableStatement::getResult(int column, int& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(column, value);
}
EErrorCode InterruptableStatement::getResult(int column, long long& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(column, value);
}
EErrorCode InterruptableStatement::getResult(int column, std::string& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(column, value);
}
EErrorCode InterruptableStatement::getResult(int column, double& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(column, value);
}
EErrorCode InterruptableStatement::getResult(int column, float& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(column, value);
}
EErrorCode InterruptableStatement::getResult(int column, bool& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(column, value);
}
EErrorCode InterruptableStatement::getResult(int column, Blob& value)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResult(column, value);
}
EErrorCode InterruptableStatement::getResultAndWriteToValueBase(ValueType type, int column, ValueBase& target)
{
    LIBRARIAN_CHECK_INTERRUPT();
    return StatementDecorator::getResultAndWriteToValueBase(type, column, target);
}

void* InterruptableStatement::as(const std::type_info& type)
{
    return type == typeid(InterruptableStatement) ? this : _decoratedStatement->as(type);
}

// ---- binding ----

std::shared_ptr<DatabaseConnectionInterface> operator+(
    const std::shared_ptr<DatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor)
{
    if (!connection)
        return nullptr;
    if (auto* bound = connection->as<InterruptableConnection>()) {
        if (bound->interruptor() == interruptor)
            return connection;
        throw exception(LogicError, std::string("Logic error. ") + kTwoTokens);
    }
    auto decorated = std::make_shared<InterruptableConnection>(connection, interruptor);
    DatabaseInterruptor(interruptor).add(connection);
    return decorated;
}

std::shared_ptr<MultipleDatabaseConnectionInterface> operator+(
    const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor)
{
    if (!connection)
        return nullptr;
    if (auto* bound = connection->as<InterruptableMultipleConnection>()) {
        if (bound->interruptor() == interruptor)
            return connection;
        contract::fail("interruptableConnection->interruptor() == interruptor", contract::kPostcondition,
            "Libraries/private/Quorin/Librarian/src/Database/MultipleDatabaseConnectionInterface", 118, kTwoTokens);
    }
    auto decorated = std::make_shared<InterruptableMultipleConnection>(connection, interruptor);
    DatabaseInterruptor(interruptor).add(connection);
    return decorated;
}

std::shared_ptr<StatementInterface> operator+(
    const std::shared_ptr<StatementInterface>& statement, const DatabaseInterruptor& interruptor)
{
    if (!statement)
        return nullptr;
    if (auto* bound = static_cast<InterruptableStatement*>(statement->as(typeid(InterruptableStatement)))) {
        if (bound->interruptor() == interruptor)
            return statement;
        throw exception(LogicError, std::string("Logic error. ") + kTwoTokens);
    }
    return std::make_shared<InterruptableStatement>(statement, interruptor);
}

} // namespace librarian
