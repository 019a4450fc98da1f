#include "Librarian/MultipleDatabaseConnectionPool.h"

#include "Contract.h"
#include "Librarian/Database.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"

#include <algorithm>

namespace librarian {

namespace {
constexpr const char* kSource = "Libraries/private/Quorin/Librarian/src/Database/MultipleDatabaseConnectionPool";

bool contains(const std::vector<std::shared_ptr<Database>>& list, const std::shared_ptr<Database>& database)
{
    return database && std::find(list.begin(), list.end(), database) != list.end();
}

// Runs `work` on `connection` while the caller has the pool's lock released, and takes the lock
// again however `work` ends. A connection that failed half way is closed before the failure goes on,
// so no half-attached connection is ever lent.
template<class Work>
void relockAfter(
    std::unique_lock<std::mutex>& lock, std::unique_ptr<MultipleDatabaseConnectionInterface>& connection, Work&& work)
{
    try {
        work();
    } catch (...) {
        connection.reset();
        lock.lock();
        throw;
    }
    lock.lock();
}
} // namespace

MultipleDatabaseConnectionPool::MultipleDatabaseConnectionPool(LoggingCallback callback)
    : ConnectionPoolBase<MultipleDatabaseConnectionInterface>(std::move(callback))
{ }

MultipleDatabaseConnectionPool::~MultipleDatabaseConnectionPool() = default;

void MultipleDatabaseConnectionPool::attach(const std::shared_ptr<Database>& database)
{
    if (!database)
        return;
    if (database->isReadOnly()) {
        std::shared_ptr<Librarian> owner = database->getLibrarian();
        if (!owner || !owner->isEmbedded())
            return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (_disposed)
        return;
    for (const auto& entry : _databases)
        if (sameDatabase(entry, database))
            return;
    _databases.push_back(database);
}

size_t MultipleDatabaseConnectionPool::numberOfDatabases() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _databases.size();
}

std::vector<std::shared_ptr<Database>> MultipleDatabaseConnectionPool::getDbs(
    const std::unique_lock<std::mutex>&, const std::variant<unsigned int, std::shared_ptr<Database>>& selector)
{
    size_t from = 0;
    std::shared_ptr<Database> excluded;
    if (const unsigned int* offset = std::get_if<unsigned int>(&selector)) {
        if (_databases.size() < *offset)
            contract::fail("_databases.size() >= offset", contract::kPrecondition, kSource, 93);
        from = *offset;
    } else {
        excluded = std::get<std::shared_ptr<Database>>(selector);
        if (!excluded)
            contract::fail("!maybeDatabase || databaseToExclude", contract::kPrecondition, kSource, 96);
    }
    std::vector<std::shared_ptr<Database>> result;
    std::vector<std::weak_ptr<Database>> kept(_databases.begin(), _databases.begin() + static_cast<ptrdiff_t>(from));
    for (size_t i = from; i < _databases.size(); ++i) {
        std::shared_ptr<Database> database = _databases[i].lock();
        if (!database || database == excluded)
            continue;
        result.push_back(database);
        kept.push_back(_databases[i]);
    }
    _databases.swap(kept);
    return result;
}

size_t MultipleDatabaseConnectionPool::attachedOverAllConnections() const
{
    size_t sum = 0;
    for (const auto& connection : _availableConnections)
        sum += connection->getNumberOfDatabases();
    for (const auto* connection : _connectionsInUse)
        sum += connection->getNumberOfDatabases();
    return sum;
}

bool MultipleDatabaseConnectionPool::isAbleToCreateNewConnection(const std::unique_lock<std::mutex>&) const
{
    return attachedOverAllConnections() < kMaxAttachedDatabases;
}

std::unique_ptr<MultipleDatabaseConnectionInterface> MultipleDatabaseConnectionPool::createConnection(
    std::unique_lock<std::mutex>& lock)
{
    if (!lock.owns_lock())
        contract::fail("lock", contract::kPrecondition, kSource, 126);
    if (!isAbleToCreateNewConnection(lock))
        return nullptr;
    std::vector<std::shared_ptr<Database>> databases = getDbs(lock, 0u);
    lock.unlock();
    if (databases.empty()) {
        lock.lock();
        throw exception(NoConnectionAvailable, "");
    }
    std::unique_ptr<MultipleDatabaseConnectionInterface> connection;
    relockAfter(lock, connection, [&] {
        connection = std::make_unique<MultipleDatabaseConnectionSqlite>(loggingCallback());
        for (const auto& database : databases)
            connection->attach(database);
    });
    return connection;
}

void MultipleDatabaseConnectionPool::prepare(
    std::unique_ptr<MultipleDatabaseConnectionInterface>& connection, std::unique_lock<std::mutex>& lock)
{
    if (!lock.owns_lock())
        contract::fail("lock", contract::kPrecondition, kSource, 157);
    if (_databases.empty())
        throw exception(NoConnectionAvailable, "");
    const std::vector<std::shared_ptr<Database>> wanted = getDbs(lock, 0u);
    const std::vector<std::shared_ptr<Database>> held = connection->getAllDatabases();

    // Compared by identity: a connection must see every database of the pool and nothing else.
    // Its first database cannot be detached; a connection whose first database left is closed.
    const bool firstStays = !held.empty() && contains(wanted, held.front());
    bool hasDead = false;
    std::vector<std::shared_ptr<Database>> leaving;
    for (const auto& database : held) {
        if (!database)
            hasDead = true;
        else if (!contains(wanted, database))
            leaving.push_back(database);
    }
    std::vector<std::shared_ptr<Database>> missing;
    for (const auto& database : wanted)
        if (!contains(held, database))
            missing.push_back(database);
    if (firstStays && !hasDead && leaving.empty() && missing.empty())
        return;

    lock.unlock();
    if (!firstStays) {
        connection.reset();
        lock.lock();
        return;
    }
    if (hasDead)
        connection->detach(nullptr);
    for (const auto& database : leaving)
        connection->detach(database);
    for (const auto& database : connection->getAllDatabases()) {
        if (!database || contains(leaving, database)) {
            // A database the connection could not let go of: do not lend it.
            connection.reset();
            lock.lock();
            return;
        }
    }
    relockAfter(lock, connection, [&] {
        for (const auto& database : missing)
            connection->attach(database);
    });
}

void MultipleDatabaseConnectionPool::detach(const std::shared_ptr<Database>& database)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (_disposed || !database)
        return;
    getDbs(lock, database);
    std::vector<MultipleDatabaseConnectionInterface*> inUse;
    std::vector<std::unique_ptr<MultipleDatabaseConnectionInterface>> available;
    inUse.swap(_connectionsInUse);
    available.swap(_availableConnections);
    lock.unlock();

    // Another thread may be running a statement on a connection in use: it is stopped and refused
    // further work, and closed when its lease gives it back.
    for (auto* connection : inUse)
        connection->retire();
    std::vector<std::unique_ptr<MultipleDatabaseConnectionInterface>> kept;
    for (auto& connection : available) {
        const std::vector<std::shared_ptr<Database>> held = connection->getAllDatabases();
        if (held.empty() || !held.front() || held.front() == database)
            continue; // its own database left: close it
        connection->detach(database);
        const std::vector<std::shared_ptr<Database>> after = connection->getAllDatabases();
        if (contains(after, database))
            continue; // DETACH failed: close it rather than keep the file open
        kept.push_back(std::move(connection));
    }
    available.clear();

    lock.lock();
    for (auto& connection : kept)
        _availableConnections.push_back(std::move(connection));
    _connectionAvailable.notify_all();
}

} // namespace librarian
