#pragma once

#include "Librarian/ConnectionPoolBase.h"
#include "Librarian/MultipleDatabaseConnectionInterface.h"

#include <variant>

namespace librarian {

// The pool of multiple-database connections over the databases attached to it. Every connection
// it lends sees exactly the pool's current databases: connections are brought up to date when they
// are lent, and a database that leaves is detached from idle connections (or they are closed).
class MultipleDatabaseConnectionPool : public ConnectionPoolBase<MultipleDatabaseConnectionInterface>
{
public:
    static constexpr size_t kMaxAttachedDatabases = 100;

    explicit MultipleDatabaseConnectionPool(LoggingCallback callback);
    ~MultipleDatabaseConnectionPool() override;

    void attach(const std::shared_ptr<Database>& database);
    void detach(const std::shared_ptr<Database>& database);

    // The live databases from an offset on, or all but one (which also leaves the list); dead
    // entries are dropped from the list.
    std::vector<std::shared_ptr<Database>> getDbs(const std::unique_lock<std::mutex>& lock,
        const std::variant<unsigned int, std::shared_ptr<Database>>& selector);
    bool isAbleToCreateNewConnection(const std::unique_lock<std::mutex>& lock) const;
    size_t numberOfDatabases() const;

protected:
    void prepare(
        std::unique_ptr<MultipleDatabaseConnectionInterface>& connection, std::unique_lock<std::mutex>& lock) override;
    std::unique_ptr<MultipleDatabaseConnectionInterface> createConnection(std::unique_lock<std::mutex>& lock) override;

private:
    size_t attachedOverAllConnections() const;

    std::vector<std::weak_ptr<Database>> _databases;
};

} // namespace librarian
