#pragma once

#include <memory>
#include <string>

namespace librarian {

class Database;
class DatabaseConnectionInterface;

// A transaction, or a savepoint when the connection is already inside one. Notifications held
// back for the connection are delivered after the outermost commit and dropped on a rollback.
class Transaction
{
public:
    // Ends the transaction or releases the savepoint; throws librarian::exception on failure. A
    // failed end of a transaction rolls it back before the exception leaves.
    void commit();

protected:
    Transaction() = default;
    ~Transaction() = default;

    std::shared_ptr<DatabaseConnectionInterface> _connection;
    std::string _savepointName;
};

// Opens the transaction in its constructor and rolls it back in its destructor unless committed.
class RollbackTransaction : public Transaction
{
public:
    explicit RollbackTransaction(const std::shared_ptr<DatabaseConnectionInterface>& connection);
    ~RollbackTransaction();
    RollbackTransaction(const RollbackTransaction&) = delete;
    RollbackTransaction& operator=(const RollbackTransaction&) = delete;

    void rollback();
};

// While it lives, every connection the database hands out on this thread is one and the same.
class ConnectionThreadLock
{
public:
    explicit ConnectionThreadLock(const std::shared_ptr<Database>& database);
    ~ConnectionThreadLock();
    ConnectionThreadLock(const ConnectionThreadLock&) = delete;
    ConnectionThreadLock& operator=(const ConnectionThreadLock&) = delete;

private:
    std::shared_ptr<Database> _database;
};

} // namespace librarian
