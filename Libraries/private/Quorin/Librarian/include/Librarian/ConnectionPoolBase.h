#pragma once

#include "Librarian/LoggingObject.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace librarian {

namespace detail {
[[noreturn]] void poolContractViolation(const char* expression, const char* kind, const char* source, int line);
}

// A pool of connections of type T. Any thread. Connections are lent for exclusive use (pop) and
// given back (push); reuse is most-recent-first. Opening, checking and closing connections happen
// without the pool's lock. A parameter of type std::unique_lock proves the caller holds _mutex.
template<class T> class ConnectionPoolBase : public LoggingObject
{
public:
    using Connection = T;

    explicit ConnectionPoolBase(LoggingCallback callback)
        : LoggingObject(std::move(callback), std::string())
    { }
    ~ConnectionPoolBase() override = default;

    void push(std::unique_ptr<T> connection)
    {
        if (!connection)
            detail::poolContractViolation("connection", "Precondition failed",
                "Libraries/private/Quorin/Librarian/src/Database/ConnectionPoolBase", 25);
        // Giving a connection back always stops what might still run on it, rolls back a
        // transaction left open and clears the interrupt state.
        const bool reusable = !connection->wasReleased() && connection->interruptStatmentExecution() == 0
            && connection->clearInterrupts() == 0;
        std::unique_lock<std::mutex> lock(_mutex);
        auto found = std::find(_connectionsInUse.begin(), _connectionsInUse.end(), connection.get());
        if (found == _connectionsInUse.end()) {
            // Forgotten by closeAllOpenedConnections or a detach while it was lent: its user is
            // done with it now, so it is closed at once (outside the lock), not kept open on a
            // drive that may be gone.
            lock.unlock();
            connection.reset();
            return;
        }
        *found = _connectionsInUse.back();
        _connectionsInUse.pop_back();
        if (reusable)
            _availableConnections.push_back(std::move(connection));
        _connectionAvailable.notify_one();
        lock.unlock();
        // A refused connection is closed here, outside the lock.
        connection.reset();
    }

    // May block while the pool is at its limit; empty once the pool is disposed.
    std::unique_ptr<T> pop()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_disposed)
            return nullptr;
        for (;;) {
            if (!_availableConnections.empty()) {
                std::unique_ptr<T> connection = std::move(_availableConnections.back());
                _availableConnections.pop_back();
                try {
                    prepare(connection, lock);
                } catch (...) {
                    if (lock.owns_lock())
                        lock.unlock();
                    throw;
                }
                if (!lock.owns_lock())
                    detail::poolContractViolation("lock", "Invariant failed",
                        "Libraries/private/Quorin/Librarian/src/Database/ConnectionPoolBase", 71);
                if (_disposed) {
                    lock.unlock();
                    return nullptr;
                }
                if (!connection) // prepare found it unusable
                    continue;
                _connectionsInUse.push_back(connection.get());
                return connection;
            }
            std::unique_ptr<T> created = createConnection(lock);
            if (!lock.owns_lock())
                detail::poolContractViolation("lock", "Invariant failed",
                    "Libraries/private/Quorin/Librarian/src/Database/ConnectionPoolBase", 83);
            if (_disposed) {
                lock.unlock();
                return nullptr;
            }
            if (created) {
                _connectionsInUse.push_back(created.get());
                return created;
            }
            _connectionAvailable.wait(lock);
            if (_disposed)
                return nullptr;
        }
    }

    void closeAllOpenedConnections()
    {
        std::vector<T*> inUse;
        std::vector<std::unique_ptr<T>> available;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            inUse.swap(_connectionsInUse);
            available.swap(_availableConnections);
        }
        // A connection in use belongs to the thread that leased it, which may be running a
        // statement on it right now: freeing its handle here would pull it from under that thread.
        // It is stopped and refused further work instead, and closed when it is given back.
        for (T* connection : inUse)
            connection->retire();
        available.clear();
        _connectionAvailable.notify_all();
    }

    void dispose()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_disposed)
                return;
            _disposed = true;
        }
        _connectionAvailable.notify_all();
        closeAllOpenedConnections();
    }

    bool isDisposed() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _disposed;
    }

protected:
    // Called on a connection taken from the available list before it is lent; may release the
    // lock and must return with it held. It may empty `connection` to drop it.
    virtual void prepare(std::unique_ptr<T>& connection, std::unique_lock<std::mutex>& lock) { }
    // A new connection, or empty when the pool may not grow.
    virtual std::unique_ptr<T> createConnection(std::unique_lock<std::mutex>& lock) = 0;

    bool _disposed = false;
    std::vector<std::unique_ptr<T>> _availableConnections;
    std::vector<T*> _connectionsInUse;
    mutable std::mutex _mutex;
    std::condition_variable _connectionAvailable;
};

class Database;
class DatabaseConnectionInterface;

// The pool of one database's connections: at most 100 at a time.
class DatabaseConnectionPool : public ConnectionPoolBase<DatabaseConnectionInterface>
{
public:
    static constexpr size_t kMaxConnections = 100;

    explicit DatabaseConnectionPool(Database& database);
    ~DatabaseConnectionPool() override;

    bool isAbleToCreateNewConnection(const std::unique_lock<std::mutex>& lock) const;

protected:
    std::unique_ptr<DatabaseConnectionInterface> createConnection(std::unique_lock<std::mutex>& lock) override;

private:
    Database& _database;
};

} // namespace librarian
