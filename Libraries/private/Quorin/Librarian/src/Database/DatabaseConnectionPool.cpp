#include "Librarian/ConnectionPoolBase.h"

#include "Contract.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/UniqueConnection.h"

namespace librarian {

namespace detail {
void poolContractViolation(const char* expression, const char* kind, const char* source, int line)
{
    contract::fail(expression, kind, source, line);
}
} // namespace detail

DatabaseConnectionPool::DatabaseConnectionPool(Database& database)
    : ConnectionPoolBase<DatabaseConnectionInterface>(database.loggingCallback())
    , _database(database)
{ }

DatabaseConnectionPool::~DatabaseConnectionPool() = default;

bool DatabaseConnectionPool::isAbleToCreateNewConnection(const std::unique_lock<std::mutex>&) const
{
    return _availableConnections.size() + _connectionsInUse.size() < kMaxConnections;
}

std::unique_ptr<DatabaseConnectionInterface> DatabaseConnectionPool::createConnection(
    std::unique_lock<std::mutex>& lock)
{
    if (!lock.owns_lock())
        contract::fail("lock", contract::kPrecondition,
            "Libraries/private/Quorin/Librarian/src/Database/DatabaseConnectionPool", 20);
    if (!isAbleToCreateNewConnection(lock))
        return nullptr;
    // Opening is slow: other threads lease and return meanwhile.
    lock.unlock();
    std::unique_ptr<DatabaseConnectionInterface> connection;
    try {
        std::shared_ptr<Database> database = _database.shared_from_this();
        connection = DatabaseConnectionSqlite::create(database, false);
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
    return connection;
}

// ---- Database: the parts the access layer owns ----

Database::Database(LoggingCallback callback, std::string name)
    : LoggingObject(std::move(callback), std::move(name))
    , _connectionPool(std::make_shared<DatabaseConnectionPool>(*this))
{ }

Database::~Database()
{
    std::map<std::thread::id, std::shared_ptr<DatabaseConnectionInterface>> bound;
    {
        std::unique_lock<std::shared_mutex> lock(_threadConnectionsMutex);
        bound.swap(_threadConnections);
    }
}

std::shared_ptr<DatabaseConnectionInterface> Database::getConnection() const
{
    {
        std::shared_lock<std::shared_mutex> lock(_threadConnectionsMutex);
        auto found = _threadConnections.find(std::this_thread::get_id());
        if (found != _threadConnections.end())
            return found->second;
    }
    return std::make_shared<DatabaseConnectionHandle>(_connectionPool);
}

std::shared_ptr<DatabaseConnectionInterface> Database::getDatabaseConnectionMetaData() const
{
    try {
        return getConnection();
    } catch (const exception& e) {
        log(Warning, std::string("Failed to get MetaData database connection:") + e.what());
        return nullptr;
    }
}

bool Database::isReadOnly() const
{
    std::shared_ptr<DatabaseConnectionInterface> connection = getDatabaseConnectionMetaData();
    return connection ? connection->isReadOnly() : true;
}

bool Database::lockThisThreadToOneConnection()
{
    {
        std::shared_lock<std::shared_mutex> lock(_threadConnectionsMutex);
        if (_threadConnections.count(std::this_thread::get_id()))
            return false;
    }
    // Leasing may open a connection: not under the write lock.
    std::shared_ptr<DatabaseConnectionInterface> connection = getDatabaseConnectionMetaData();
    std::unique_lock<std::shared_mutex> lock(_threadConnectionsMutex);
    return _threadConnections.emplace(std::this_thread::get_id(), std::move(connection)).second;
}

void Database::unlockThisThread()
{
    std::shared_ptr<DatabaseConnectionInterface> released;
    std::unique_lock<std::shared_mutex> lock(_threadConnectionsMutex);
    auto found = _threadConnections.find(std::this_thread::get_id());
    if (found == _threadConnections.end())
        return;
    released = std::move(found->second);
    _threadConnections.erase(found);
    lock.unlock();
}

void Database::dispose()
{
    _connectionPool->dispose();
}

void Database::closeAllOpenedConnections()
{
    _connectionPool->closeAllOpenedConnections();
}

} // namespace librarian
