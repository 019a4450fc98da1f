#pragma once

#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/DatabaseType.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace librarian {

// A connection that reaches several databases at once: the first is its own, the others are
// attached under aliases ("db1", "db2", ...); SQL names their tables as alias.table.
class MultipleDatabaseConnectionInterface : public DatabaseConnectionBase
{
public:
    struct AttachedDabase
    {
        std::weak_ptr<Database> database;
        std::string alias;
    };

    using DatabaseConnectionBase::DatabaseConnectionBase;
    ~MultipleDatabaseConnectionInterface() override = default;

    // Detaches the database; an empty pointer detaches every database that no longer exists.
    virtual void detach(const std::shared_ptr<Database>& database) = 0;
    virtual AttachedDabase getAttachedDb(unsigned int index) const = 0;
    virtual std::vector<AttachedDabase> getAttachedDbs() const = 0;
    virtual size_t getNumberOfDatabases() const = 0;
    virtual std::shared_ptr<DatabaseConnectionInterface> getUnifiedDatabaseConnection(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
        = 0;
    virtual EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement,
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
        = 0;
    virtual std::vector<std::shared_ptr<DatabaseConnectionInterface>> getDatabaseConnectionsOfDatabaseType(
        EDatabaseType type);
    virtual std::vector<std::string> getDatabaseAliasesOfDatabaseType(EDatabaseType type);
    virtual void attach(const std::shared_ptr<Database>& database) = 0;

    std::string getDatabaseAliasForDatabase(unsigned int index) const;
    std::vector<std::string> getAllDatabaseAlias() const;
    std::shared_ptr<Database> getAttachedDatabaseByIndex(unsigned int index) const;
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> getAllDatabaseConnections();
    std::vector<std::shared_ptr<Database>> getAllDatabases() const;

    static const std::string& getEscapeCharacter();
    static std::string escapeWildcardsForLike(const std::string& text, char& escapeCharacter);
    static std::unique_ptr<MultipleDatabaseConnectionInterface> createUnique(LoggingCallback callback);
    static std::shared_ptr<MultipleDatabaseConnectionInterface> createShared(LoggingCallback callback);
};

// The SQLite multiple-database connection: one private SQLite connection opened on the first
// database, every further database ATTACHed to it.
class MultipleDatabaseConnectionSqlite : public MultipleDatabaseConnectionInterface,
                                         public std::enable_shared_from_this<MultipleDatabaseConnectionSqlite>
{
public:
    static const std::string kStringForEscaping;

    explicit MultipleDatabaseConnectionSqlite(LoggingCallback callback);
    ~MultipleDatabaseConnectionSqlite() override;

    bool wasReleased() override;
    void dispose() noexcept override;
    void retire() override;
    EErrorCode interruptStatmentExecution() override;
    EErrorCode clearInterrupts() override;
    using DatabaseConnectionBase::as;
    void* as(const std::type_info& type) override;

    void detach(const std::shared_ptr<Database>& database) override;
    AttachedDabase getAttachedDb(unsigned int index) const override;
    std::vector<AttachedDabase> getAttachedDbs() const override;
    size_t getNumberOfDatabases() const override;
    std::shared_ptr<DatabaseConnectionInterface> getUnifiedDatabaseConnection(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override;
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement,
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner) override;
    void attach(const std::shared_ptr<Database>& database) override;

private:
    void addDatabaseToInternalTracking(const std::shared_ptr<Database>& database, const std::string& alias);
    bool detachAlias(const std::string& alias, const std::string& databaseName);

    std::unique_ptr<DatabaseConnectionInterface> _unifiedConnection;
    std::vector<AttachedDabase> _attachedDatabases;
    int _nextAliasNumber = 1;
    mutable std::mutex _attachedDatabasesMutex;
};

} // namespace librarian
