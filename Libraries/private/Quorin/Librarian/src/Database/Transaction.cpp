#include "Librarian/Transaction.h"

#include "Contract.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/StatementInterface.h"

#include <atomic>

namespace librarian {

namespace {
constexpr const char* kSource = "Libraries/private/Quorin/Librarian/src/Database/Transaction";
std::atomic<unsigned long long> savepointCounter { 0 };

unsigned long long queueIdOf(const DatabaseConnectionInterface* connection)
{
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(connection));
}
} // namespace

RollbackTransaction::RollbackTransaction(const std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    if (!connection)
        contract::fail("_connection", contract::kPrecondition, kSource, 33);
    _connection = connection;
    if (connection->isInTransaction()) {
        _savepointName = "trn" + std::to_string(savepointCounter.fetch_add(1));
        connection->prepareStatement("SAVEPOINT " + _savepointName)->executeAndReset();
    } else {
        connection
            ->getOrCreateCachedStatement(
                "", DatabaseConnectionInterface::BeginTransactionStatement, "BEGIN IMMEDIATE TRANSACTION")
            ->executeAndReset();
    }
}

void Transaction::commit()
{
    if (!_connection)
        contract::fail("_connection", contract::kPrecondition, kSource, 98,
            "commiting transaction/releasing savepoint more than once is a bug");
    std::shared_ptr<DatabaseConnectionInterface> connection = std::move(_connection);
    _connection.reset();
    if (!_savepointName.empty()) {
        connection->prepareStatement("RELEASE " + _savepointName)->executeAndReset();
        return;
    }
    std::shared_ptr<Librarian> owner = connection->getLibrarian();
    const unsigned long long queueId = queueIdOf(connection.get());
    try {
        connection
            ->getOrCreateCachedStatement("", DatabaseConnectionInterface::EndTransactionStatement, "END TRANSACTION")
            ->executeAndReset();
    } catch (...) {
        if (owner)
            owner->cancelNotificationQueue(queueId);
        // SQLite keeps a transaction open when END fails. Left open, the next user's work would
        // land in it and vanish when the connection goes back to its pool; roll it back now so
        // the failure is the only thing the caller has to deal with.
        try {
            if (connection->isInTransaction())
                connection
                    ->getOrCreateCachedStatement(
                        "", DatabaseConnectionInterface::RollbackTransactionStatement, "ROLLBACK TRANSACTION")
                    ->executeAndReset();
        } catch (const exception& e) {
            if (const auto& callback = connection->loggingCallback())
                callback(LoggingObject::Critical, connection->loggerName(),
                    std::string("Rollback after failed commit failed: ") + e.what());
        }
        throw;
    }
    if (owner)
        owner->runNotificationQueue(queueId);
}

void RollbackTransaction::rollback()
{
    std::shared_ptr<DatabaseConnectionInterface> connection = std::move(_connection);
    _connection.reset();
    if (!connection)
        return;
    if (!_savepointName.empty()) {
        connection->prepareStatement("ROLLBACK TO " + _savepointName)->executeAndReset();
        return;
    }
    if (std::shared_ptr<Librarian> owner = connection->getLibrarian())
        owner->cancelNotificationQueue(queueIdOf(connection.get()));
    connection
        ->getOrCreateCachedStatement(
            "", DatabaseConnectionInterface::RollbackTransactionStatement, "ROLLBACK TRANSACTION")
        ->executeAndReset();
}

RollbackTransaction::~RollbackTransaction()
{
    std::shared_ptr<DatabaseConnectionInterface> keepAlive = _connection;
    try {
        rollback();
    } catch (const exception& e) {
        if (keepAlive && keepAlive->loggingCallback())
            keepAlive->loggingCallback()(LoggingObject::Warning, keepAlive->loggerName(), e.what());
    } catch (...) { }
}

ConnectionThreadLock::ConnectionThreadLock(const std::shared_ptr<Database>& database)
{
    if (!database)
        contract::fail("database", contract::kPrecondition, kSource, 14);
    if (database->lockThisThreadToOneConnection())
        _database = database;
}

ConnectionThreadLock::~ConnectionThreadLock()
{
    if (_database)
        _database->unlockThisThread();
    _database.reset();
}

} // namespace librarian
