#include "ListSql.h"

#include "Librarian/Database.h"

#include <mutex>

namespace librarian::lists {

bool isValidAlias(const std::string& alias)
{
    if (alias.empty() || alias == "main")
        return true;
    if (alias.size() < 3 || alias.compare(0, 2, "db") != 0)
        return false;
    for (size_t i = 2; i < alias.size(); ++i)
        if (alias[i] < '0' || alias[i] > '9')
            return false;
    return true;
}

void checkAlias(const std::string& alias)
{
    if (!isValidAlias(alias))
        throw exception(LogicError, "Refused database alias");
}

std::string prefixOf(const std::string& alias)
{
    checkAlias(alias);
    return alias.empty() ? std::string() : alias + ".";
}

std::string mainPrefixOf(const std::string& alias)
{
    checkAlias(alias);
    return alias.empty() ? std::string("main.") : alias + ".";
}

bool isValidTitle(const std::string& title)
{
    return !title.empty() && title.find(';') == std::string::npos;
}

void checkTitle(const std::string& title)
{
    if (!isValidTitle(title))
        throw exception(InvalidListPath, "A list title is empty or holds \";\"");
}

void run(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<SqlValue>& values)
{
    connection.prepareStatement(sql)->executeAndReset(values);
}

void runCached(DatabaseConnectionInterface& connection, const std::string& key,
    DatabaseConnectionInterface::EStatementType kind, const std::string& sql, const std::vector<SqlValue>& values)
{
    connection.getOrCreateCachedStatement(key, kind, sql)->executeAndReset(values);
}

long long queryInteger(DatabaseConnectionInterface& connection, const std::string& sql,
    const std::vector<SqlValue>& values, long long fallback)
{
    auto statement = connection.prepareStatement(sql);
    std::lock_guard<StatementInterface> lock(*statement);
    statement->bind(values, 1);
    long long value = fallback;
    if (statement->step())
        readColumn(*statement, 0, value);
    return value;
}

std::vector<long long> queryIntegers(
    DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<SqlValue>& values)
{
    auto statement = connection.prepareStatement(sql);
    std::lock_guard<StatementInterface> lock(*statement);
    statement->bind(values, 1);
    std::vector<long long> result;
    while (statement->step()) {
        long long value = 0;
        if (readColumn(*statement, 0, value))
            result.push_back(value);
    }
    return result;
}

namespace {
template<typename T> bool readAny(StatementInterface& statement, int column, T& value)
{
    T read {};
    const EErrorCode code = statement.getResult(column, read);
    if (code == NullValue)
        return false;
    if (code != Success)
        throw exception(code, "");
    value = read;
    return true;
}
} // namespace

bool readColumn(StatementInterface& statement, int column, long long& value)
{
    return readAny(statement, column, value);
}
bool readColumn(StatementInterface& statement, int column, int& value)
{
    return readAny(statement, column, value);
}
bool readColumn(StatementInterface& statement, int column, std::string& value)
{
    return readAny(statement, column, value);
}
bool readColumn(StatementInterface& statement, int column, bool& value)
{
    return readAny(statement, column, value);
}

std::string descendantsCte(const std::string& p, bool withSelf)
{
    return std::string("WITH RECURSIVE Down(id, n) AS (")
        + (withSelf ? "SELECT ?, 0" : "SELECT id, 1 FROM " + p + "Playlist WHERE parentListId = ?")
        + " UNION SELECT l.id, d.n + 1 FROM " + p + "Playlist l JOIN Down d ON l.parentListId = d.id WHERE d.n < (SELECT COUNT(*) FROM "
        + p + "Playlist)) ";
}

std::string ancestorsCte(const std::string& p)
{
    return "WITH RECURSIVE Up(id, n) AS (SELECT parentListId, 1 FROM " + p
        + "Playlist WHERE id = ? UNION SELECT l.parentListId, u.n + 1 FROM " + p
        + "Playlist l JOIN Up u ON l.id = u.id WHERE u.n < (SELECT COUNT(*) FROM " + p + "Playlist)) ";
}

void checkParentsReachRoot(DatabaseConnectionInterface& connection, const std::string& p)
{
    // No list of a tree has as many ancestors as the table has rows.
    const std::string count = "(SELECT COUNT(*) FROM " + p + "Playlist)";
    if (queryInteger(connection,
            "WITH RECURSIVE U(parent, n) AS (SELECT parentListId, 0 FROM " + p
                + "Playlist UNION ALL SELECT l.parentListId, u.n + 1 FROM U u JOIN " + p
                + "Playlist l ON l.id = u.parent WHERE u.n < " + count + ") SELECT EXISTS (SELECT 1 FROM U WHERE n = "
                + count + " AND parent <> 0)")
        != 0)
        throw exception(SelfReferencingEntity, "Lists whose parents form a loop");
}

bool databaseHasType(DatabaseConnectionInterface& connection, int typeMask)
{
    const std::shared_ptr<Database> database = connection.getDatabase();
    if (!database)
        throw exception(DatabaseUnavailable, "");
    return (database->getDatabaseType() & typeMask) != 0;
}

int rowsChanged(DatabaseConnectionInterface& connection)
{
    int rows = 0;
    connection.numberOfRowsAffected(rows);
    return rows;
}

} // namespace librarian::lists
