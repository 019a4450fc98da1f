#pragma once

#include "Librarian/DatabaseConnectionInterface.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace librarian {

// The SQLite connection to one library database file (or to an in-memory database).
class DatabaseConnectionSqlite : public DatabaseConnectionInterface,
                                 public std::enable_shared_from_this<DatabaseConnectionSqlite>
{
public:
    static const int kMaxNumberOfRetriesOnBusyDatabase;
    static const std::string kStatementKey;

    static const std::string kStringForQuoting;
    static const std::string kStringForColumnNameQuotingOpening;
    static const std::string kStringForColumnNameQuotingClosing;
    static const std::string kStringForDefaultValueQuotingOpening;
    static const std::string kStringForDefaultValueQuotingClosing;
    static const std::string kDefaultFormatingStringForDateSorting;
    static const std::string kDefaultFormatingStringForDateTimeSorting;
    static const char kLikeQuerySpecialCharacterPercent;
    static const char kLikeQuerySpecialCharacterUnderScore;
    static const std::string kPossibleEscapingCharacters;
    static const std::string kStringConcatenationString;

    DatabaseConnectionSqlite(const std::shared_ptr<Database>& database, bool temporary);
    ~DatabaseConnectionSqlite() override;

    // A new open connection. Throws librarian::exception when the database cannot be opened or a
    // new database's schema cannot be made; nothing stays behind then.
    static std::unique_ptr<DatabaseConnectionSqlite> create(const std::shared_ptr<Database>& database, bool temporary);

    void openDatabaseConnection();
    std::string createInMemoryDatabaseNameFromPath(const std::string& path);
    // "file:" and the path with every character outside [A-Za-z0-9-._~/] percent-encoded.
    static std::string convertPathToUri(const std::string& path);
    EErrorCode setGlobalDatabaseSettings();
    EErrorCode getJournalMode(std::string& mode);
    EErrorCode setJournalMode(const std::string& mode);
    EErrorCode setJournalSize(int size);
    bool initializedDatabaseInfo();
    void clearStatementCache();

    // The LIKE escaping of this dialect: the text with '%' and '_' escaped and the escape
    // character chosen (0 when nothing needed escaping).
    static std::string escapeSqlite(const std::string& text, char& escapeCharacter);

    enum class Integrity
    {
        Healthy,
        Corrupt, // SQLite's integrity check confirms the damage
        Unreadable, // missing, busy or an I/O error: says nothing about the file's contents
    };
    // Opens the file read-only on its own connection (through the VFS of that name, when given)
    // and runs SQLite's integrity check. Only Corrupt may lead to a database being removed.
    static Integrity checkIntegrity(
        const std::string& path, const std::string& vfsName = {}, std::string* detail = nullptr);

    // Milliseconds the busy handler sleeps at its `count`th call.
    static int busyHandlerSleepMilliseconds(int count);
    // The busy handler's pause; tests count the waits through it.
    static void (*busyPause)(int milliseconds);
    static int busyHandler(void* connection, int count);

    // Any thread: false once the handle is closed or the connection destroyed. Statements ask it
    // before they touch the handle or the connection, so one that outlives either fails cleanly.
    std::shared_ptr<const std::atomic<bool>> statementsMayRun() const { return _statementsMayRun; }

    // DatabaseConnectionBase
    bool wasReleased() override;
    void dispose() override;
    void retire() override;
    EErrorCode interruptStatmentExecution() override;
    EErrorCode clearInterrupts() override;
    using DatabaseConnectionBase::as;
    void* as(const std::type_info& type) override;

    // DatabaseConnectionInterface
    using DatabaseConnectionInterface::prepareStatement;
    const ValueToStringHelperInterface* getValueToStringHelper() const override;
    EErrorCode prepareStatement(const std::string& sql, std::shared_ptr<StatementInterface>& statement) override;
    bool isTableAvailable(const std::string& table) override;
    bool isViewAvailable(const std::string& view) override;
    bool isTableOrViewAvailable(const std::string& name) override;
    bool isTriggerAvailable(const std::string& trigger) override;
    std::string getCreateTableSchemaQuery(const std::string& table, const std::vector<ValueBase*>& columns) override;
    EErrorCode createTableWithColumnsAndIndexes(
        const std::string& table, const std::vector<ValueBase*>& columns) override;
    EErrorCode createIndexesForColumns(const std::vector<ValueBase*>& columns) override;
    bool isColumnAvailableInTable(const std::string& table, ValueBase& column) override;
    EErrorCode createColumnInTable(const std::string& table, ValueBase& column) override;
    EErrorCode executeQueryWithBindingsNoResult(const std::string& sql, const std::vector<SqlValue>& values) override;
    long long retrieveLastInsertedId() override;
    EErrorCode retrieveLastInsertedId(SqlValue& id) override;
    std::string getPathToDatabase() override;
    std::shared_ptr<Database> getDatabase() override;
    std::shared_ptr<Librarian> getLibrarian() override;
    bool isTemporaryDatabase() const override;
    std::string getStringForQueryStringQuoting() const override;
    std::string getStringForColumnNameQuotingOpening() const override;
    std::string getStringForColumnNameQuotingClosing() const override;
    std::string getStringForDefaultValueQuotingOpening() const override;
    std::string getStringForDefaultValueQuotingClosing() const override;
    std::string escapeWildcardsForLike(const std::string& text, char& escapeCharacter) const override;
    std::shared_ptr<StatementInterface> setStatementFor(
        const std::string& key, EStatementType type, const std::shared_ptr<StatementInterface>& statement) override;
    std::shared_ptr<StatementInterface> getStatementFor(const std::string& key, EStatementType type) override;
    bool isInTransaction() override;
    bool isReadOnly() override;
    const std::string& getDateFormatString() const override;
    const std::string& getDateFormatStringForSorting() const override;
    const std::string& getTimeFormatString() const override;
    const std::string& getTimeFormatStringForSorting() const override;
    std::string getQueryStringForDateFormatingForSortingOpening() const override;
    std::string getQueryStringForDateFormatingForSortingClosing() const override;
    std::string getQueryStringForDateTimeFormatingForSortingOpening() const override;
    std::string getQueryStringForDateTimeFormatingForSortingClosing() const override;
    void setUuid(const std::string& uuid) override;
    std::string getUuid() const override;
    EErrorCode setDatabaseVersion(const DatabaseVersion& version) override;
    DatabaseVersion getVersion() override;
    void dataWasRemoved() override;
    EErrorCode cleanupIfDataWasRemoved() override;
    void cleanupTemporaryTable() override;
    EErrorCode cleanup() override;
    EErrorCode clear() override;
    std::string generateTransformationFromSizetToDateWithoutTimeStringQuery(
        const std::string& expression) const override;
    std::string generateTransformationFromSizetToDateWithTimeStringQuery(const std::string& expression) const override;
    EErrorCode transformSizeTToDateWithTimeString(unsigned int seconds, std::string& text) override;
    std::string getWildcardString() override;
    std::shared_ptr<DatabaseConnectionInterface> getAsSharedPointer() override;
    std::shared_ptr<const DatabaseConnectionInterface> getAsSharedPointer() const override;
    EErrorCode numberOfRowsAffected(int& rows) override;
    std::string concatenateStrings(const std::vector<std::string>& parts, bool quote) const override;
    sqlite3* getConnection() override;

    static const ValueToStringHelperSqLite _kValueToStringHelper;

private:
    EErrorCode executeSimple(const std::string& sql);
    bool existenceQuery(const char* sql, const std::string& name);
    void createSchemaOfNewDatabase(bool fileExistedBefore);
    void closeAndRemoveNewFile();

    bool isUsable() const;

    sqlite3* _handle = nullptr;
    std::atomic<bool> _open { false };
    std::atomic<bool> _retired { false };
    std::shared_ptr<std::atomic<bool>> _statementsMayRun = std::make_shared<std::atomic<bool>>(true);
    std::mutex _connectionMutex;
    std::string _path;
    std::weak_ptr<Database> _database;
    bool _temporary = false;
    std::map<std::pair<std::string, int>, std::shared_ptr<StatementInterface>> _statementCache;
    std::mutex _statementCacheMutex;
    std::string _uuid;
    bool _dataWasRemoved = false;

    static int _memoryDatabaseNumber;
    static std::mutex _memoryDatabaseNumberMutex;
};

} // namespace librarian
