#include "Librarian/MultipleDatabaseConnectionInterface.h"

#include "Contract.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/StatementSqlite.h"
#include "Sanitise.h"

#include <algorithm>

namespace librarian {

namespace {
bool attachable(const std::shared_ptr<Database>& database)
{
    if (!database->isReadOnly())
        return true;
    std::shared_ptr<Librarian> owner = database->getLibrarian();
    return owner && owner->isEmbedded();
}
} // namespace

// ---- interface ----

std::vector<std::shared_ptr<DatabaseConnectionInterface>>
MultipleDatabaseConnectionInterface::getDatabaseConnectionsOfDatabaseType(EDatabaseType type)
{
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections;
    for (const AttachedDabase& entry : getAttachedDbs()) {
        std::shared_ptr<Database> database = entry.database.lock();
        if (!database || !databaseTypeMatches(type, database->getDatabaseType()))
            continue;
        if (auto connection = database->getDatabaseConnectionMetaData())
            connections.push_back(std::move(connection));
    }
    return connections;
}

std::vector<std::string> MultipleDatabaseConnectionInterface::getDatabaseAliasesOfDatabaseType(EDatabaseType type)
{
    std::vector<std::string> aliases;
    for (const AttachedDabase& entry : getAttachedDbs()) {
        std::shared_ptr<Database> database = entry.database.lock();
        if (database && databaseTypeMatches(type, database->getDatabaseType()))
            aliases.push_back(entry.alias);
    }
    return aliases;
}

std::string MultipleDatabaseConnectionInterface::getDatabaseAliasForDatabase(unsigned int index) const
{
    return getAttachedDb(index).alias;
}

std::vector<std::string> MultipleDatabaseConnectionInterface::getAllDatabaseAlias() const
{
    std::vector<std::string> aliases;
    for (const AttachedDabase& entry : getAttachedDbs())
        aliases.push_back(entry.alias);
    return aliases;
}

std::shared_ptr<Database> MultipleDatabaseConnectionInterface::getAttachedDatabaseByIndex(unsigned int index) const
{
    return getAttachedDb(index).database.lock();
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>>
MultipleDatabaseConnectionInterface::getAllDatabaseConnections()
{
    return getDatabaseConnectionsOfDatabaseType(AllDatabases);
}

std::vector<std::shared_ptr<Database>> MultipleDatabaseConnectionInterface::getAllDatabases() const
{
    std::vector<std::shared_ptr<Database>> databases;
    for (const AttachedDabase& entry : getAttachedDbs())
        databases.push_back(entry.database.lock());
    return databases;
}

const std::string MultipleDatabaseConnectionSqlite::kStringForEscaping = "\\";

const std::string& MultipleDatabaseConnectionInterface::getEscapeCharacter()
{
    return MultipleDatabaseConnectionSqlite::kStringForEscaping;
}

std::string MultipleDatabaseConnectionInterface::escapeWildcardsForLike(const std::string& text, char& escapeCharacter)
{
    return DatabaseConnectionSqlite::escapeSqlite(text, escapeCharacter);
}

std::unique_ptr<MultipleDatabaseConnectionInterface> MultipleDatabaseConnectionInterface::createUnique(
    LoggingCallback callback)
{
    return std::make_unique<MultipleDatabaseConnectionSqlite>(std::move(callback));
}

std::shared_ptr<MultipleDatabaseConnectionInterface> MultipleDatabaseConnectionInterface::createShared(
    LoggingCallback callback)
{
    return std::make_shared<MultipleDatabaseConnectionSqlite>(std::move(callback));
}

// ---- SQLite ----

MultipleDatabaseConnectionSqlite::MultipleDatabaseConnectionSqlite(LoggingCallback callback)
    : MultipleDatabaseConnectionInterface(std::move(callback), std::string())
{ }

MultipleDatabaseConnectionSqlite::~MultipleDatabaseConnectionSqlite() = default;

bool MultipleDatabaseConnectionSqlite::wasReleased()
{
    return !_unifiedConnection || _unifiedConnection->wasReleased();
}

void MultipleDatabaseConnectionSqlite::dispose() noexcept
{
    {
        std::lock_guard<std::mutex> lock(_attachedDatabasesMutex);
        _attachedDatabases.clear();
    }
    if (_unifiedConnection)
        _unifiedConnection->dispose();
    // A close that fails leaves the connection open; that is logged by the connection and must
    // not end the program from here.
    if (!wasReleased())
        log(Critical, "Multiple-database connection still open after dispose");
}

void MultipleDatabaseConnectionSqlite::retire()
{
    if (_unifiedConnection)
        _unifiedConnection->retire();
}

EErrorCode MultipleDatabaseConnectionSqlite::interruptStatmentExecution()
{
    return _unifiedConnection ? _unifiedConnection->interruptStatmentExecution() : NotConnected;
}

EErrorCode MultipleDatabaseConnectionSqlite::clearInterrupts()
{
    return _unifiedConnection ? _unifiedConnection->clearInterrupts() : NotConnected;
}

void* MultipleDatabaseConnectionSqlite::as(const std::type_info& type)
{
    return type == typeid(MultipleDatabaseConnectionSqlite) ? this : nullptr;
}

void MultipleDatabaseConnectionSqlite::addDatabaseToInternalTracking(
    const std::shared_ptr<Database>& database, const std::string& alias)
{
    std::lock_guard<std::mutex> lock(_attachedDatabasesMutex);
    _attachedDatabases.push_back({ database, alias });
}

void MultipleDatabaseConnectionSqlite::attach(const std::shared_ptr<Database>& database)
{
    if (!database)
        throw exception(IncompatibleDatabase, "Incompatible database for attach");
    if (!attachable(database))
        return;
    std::shared_ptr<DatabaseConnectionInterface> own = database->getConnection();
    if (!_unifiedConnection) {
        _unifiedConnection = DatabaseConnectionSqlite::create(database, own->isTemporaryDatabase());
        if (!_unifiedConnection || _unifiedConnection->wasReleased()) {
            _unifiedConnection.reset();
            throw exception(UnifiedConnectionFailed, "Failed to create unified database connection");
        }
        addDatabaseToInternalTracking(database, "");
        return;
    }
    if (auto* sqlite = _unifiedConnection->as<DatabaseConnectionSqlite>())
        sqlite->clearStatementCache();
    const std::string alias = "db" + std::to_string(_nextAliasNumber++);
    // The file name comes from a drive: it is bound, never written into the SQL text.
    std::shared_ptr<StatementInterface> attachStatement
        = _unifiedConnection->prepareStatement("ATTACH DATABASE ? AS " + alias);
    attachStatement->executeAndReset({ SqlValue(own->getPathToDatabase()) });
    _unifiedConnection->prepareStatement("PRAGMA " + alias + ".journal_mode = PERSIST")->executeAndReset();
    addDatabaseToInternalTracking(database, alias);
}

bool MultipleDatabaseConnectionSqlite::detachAlias(const std::string& alias, const std::string& databaseName)
{
    if (auto* sqlite = _unifiedConnection->as<DatabaseConnectionSqlite>())
        sqlite->clearStatementCache();
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = _unifiedConnection->prepareStatement("DETACH DATABASE ?", statement);
    if (code == Success) {
        code = statement->executeForNoResultWithValues({ SqlValue(alias) });
        if (code == DatabaseBusy) {
            _unifiedConnection->interruptStatmentExecution();
            code = statement->executeForNoResultWithValues({ SqlValue(alias) });
        }
        statement->reset();
    }
    if (code != Success) {
        log(Warning, std::to_string(code) + " error while detaching " + databaseName);
        return false;
    }
    return true;
}

void MultipleDatabaseConnectionSqlite::detach(const std::shared_ptr<Database>& database)
{
    std::vector<AttachedDabase> leaving;
    {
        std::lock_guard<std::mutex> lock(_attachedDatabasesMutex);
        for (auto it = _attachedDatabases.begin(); it != _attachedDatabases.end();) {
            const bool match = database ? sameDatabase(it->database, database) : it->database.expired();
            if (match && !it->alias.empty()) {
                leaving.push_back(*it);
                it = _attachedDatabases.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (leaving.empty() || !_unifiedConnection)
        return;
    for (const AttachedDabase& entry : leaving) {
        std::shared_ptr<Database> db = entry.database.lock();
        const std::string name = db ? sanitise(db->getAbsoluteDbPath()) : entry.alias;
        // A database that stays attached stays listed, so its owner can see it and close the
        // connection instead of leaving a removed drive's file open.
        if (!detachAlias(entry.alias, name)) {
            std::lock_guard<std::mutex> lock(_attachedDatabasesMutex);
            _attachedDatabases.push_back(entry);
        }
    }
}

MultipleDatabaseConnectionInterface::AttachedDabase MultipleDatabaseConnectionSqlite::getAttachedDb(
    unsigned int index) const
{
    std::lock_guard<std::mutex> lock(_attachedDatabasesMutex);
    if (index >= _attachedDatabases.size())
        return {};
    return _attachedDatabases[index];
}

std::vector<MultipleDatabaseConnectionInterface::AttachedDabase>
MultipleDatabaseConnectionSqlite::getAttachedDbs() const
{
    std::lock_guard<std::mutex> lock(_attachedDatabasesMutex);
    return _attachedDatabases;
}

size_t MultipleDatabaseConnectionSqlite::getNumberOfDatabases() const
{
    std::lock_guard<std::mutex> lock(_attachedDatabasesMutex);
    return _attachedDatabases.size();
}

std::shared_ptr<DatabaseConnectionInterface> MultipleDatabaseConnectionSqlite::getUnifiedDatabaseConnection(
    const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
{
    std::shared_ptr<MultipleDatabaseConnectionInterface> keeper = owner;
    if (!keeper)
        keeper = shared_from_this();
    return std::shared_ptr<DatabaseConnectionInterface>(keeper, _unifiedConnection.get());
}

EErrorCode MultipleDatabaseConnectionSqlite::prepareStatement(const std::string& sql,
    std::shared_ptr<StatementInterface>& statement, const std::shared_ptr<MultipleDatabaseConnectionInterface>& owner)
{
    try {
        MultipleDatabaseConnectionInterface& on
            = owner ? *owner : static_cast<MultipleDatabaseConnectionInterface&>(*this);
        statement = std::make_shared<StatementSqlite>(on, sql);
        return Success;
    } catch (const exception& e) {
        return static_cast<EErrorCode>(e.code);
    } catch (...) {
        return PrepareFailed;
    }
}

} // namespace librarian
