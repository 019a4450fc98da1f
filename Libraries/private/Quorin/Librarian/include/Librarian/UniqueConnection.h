#pragma once

#include "Librarian/ConnectionDecorators.h"
#include "Librarian/ConnectionPoolBase.h"
#include "Librarian/ErrorCode.h"
#include "Librarian/Exception.h"
#include "Librarian/MultipleDatabaseConnectionPool.h"

#include <memory>

namespace librarian {

// A lease of a pooled connection that is itself a connection: it takes a connection from the pool
// when built and gives it back when destroyed. It never keeps the pool alive; when the pool is
// gone it closes the connection itself.
template<class Decorator, class Pool>
class UniqueConnection : public Decorator, public std::enable_shared_from_this<UniqueConnection<Decorator, Pool>>
{
public:
    using Connection = typename Pool::Connection;

    explicit UniqueConnection(const std::shared_ptr<Pool>& pool)
        : UniqueConnection(lease(pool), pool)
    { }

    UniqueConnection(std::unique_ptr<Connection> connection, const std::shared_ptr<Pool>& pool)
        : Decorator(*connection)
        , _pool(pool)
        , _connection(std::move(connection))
    { }

    ~UniqueConnection() override
    {
        try {
            if (std::shared_ptr<Pool> pool = _pool.lock())
                pool->push(std::move(_connection));
        } catch (...) { }
        _connection.reset();
    }

    using DatabaseConnectionBase::as;

    void* as(const std::type_info& type) override
    {
        if (type == typeid(*this))
            return this;
        return _connection ? _connection->as(type) : nullptr;
    }

    std::shared_ptr<DatabaseConnectionInterface> getUnifiedDatabaseConnection(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
    {
        return _connection->getUnifiedDatabaseConnection(owner ? owner : selfAsOwner());
    }

    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement,
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
    {
        return _connection->prepareStatement(sql, statement, owner ? owner : selfAsOwner());
    }

    using Decorator::prepareStatement;

private:
    std::shared_ptr<MultipleDatabaseConnectionInterface> selfAsOwner()
    {
        return std::shared_ptr<MultipleDatabaseConnectionInterface>(this->shared_from_this());
    }

    static std::unique_ptr<Connection> lease(const std::shared_ptr<Pool>& pool)
    {
        if (!pool)
            throw exception(PoolUnavailable, "pool is nullptr");
        std::unique_ptr<Connection> connection = pool->pop();
        if (!connection)
            throw exception(PoolUnavailable, "pool is disposed");
        return connection;
    }

    std::weak_ptr<Pool> _pool;
    std::unique_ptr<Connection> _connection;
};

using DatabaseConnectionHandle = UniqueConnection<BaseConnectionDecorator, DatabaseConnectionPool>;
using MultipleDatabaseConnectionHandle
    = UniqueConnection<BaseMultipleConnectionDecorator, MultipleDatabaseConnectionPool>;

} // namespace librarian
