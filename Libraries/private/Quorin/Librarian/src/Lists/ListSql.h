#pragma once

// Small statement helpers of the list tables: table prefixes from database aliases, statements run
// once, and one-value reads. Everything throws librarian::exception with the statement's code.

#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian::lists {

// Aliases are written into SQL text, so only the shapes the multiple-database connection hands out
// are accepted: empty, "main" or "db" followed by digits. Anything else is refused with LogicError.
bool isValidAlias(const std::string& alias);
void checkAlias(const std::string& alias);
// The alias followed by ".", or nothing for the empty alias.
std::string prefixOf(const std::string& alias);
// As prefixOf, but "main." for the empty alias.
std::string mainPrefixOf(const std::string& alias);

// A title is one step of a ";"-joined list path: an empty title or one holding ";" would make two
// lists share a path, so such titles are refused with InvalidListPath.
bool isValidTitle(const std::string& title);
void checkTitle(const std::string& title);

// Prepares `sql` anew and runs it with `values` bound from 1.
void run(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<SqlValue>& values = {});
// Runs the statement cached under (key, kind).
void runCached(DatabaseConnectionInterface& connection, const std::string& key,
    DatabaseConnectionInterface::EStatementType kind, const std::string& sql, const std::vector<SqlValue>& values);

// Column 0 of the first row as a 64-bit integer; `fallback` without a row or for NULL.
long long queryInteger(DatabaseConnectionInterface& connection, const std::string& sql,
    const std::vector<SqlValue>& values = {}, long long fallback = 0);
// Column 0 of every row, NULLs left out.
std::vector<long long> queryIntegers(
    DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<SqlValue>& values = {});

// Reads column `column` of the current row; NULL gives false and leaves `value` alone; any other
// failure throws.
bool readColumn(StatementInterface& statement, int column, long long& value);
bool readColumn(StatementInterface& statement, int column, int& value);
bool readColumn(StatementInterface& statement, int column, std::string& value);
bool readColumn(StatementInterface& statement, int column, bool& value);

// Walks of the list tree with `p` the table prefix, bounded by the number of lists so that a parent
// loop on a damaged file ends; each takes the list id as its one bound value. "Down(id, n)" holds
// the list's descendants (and the list itself at n = 0 with `withSelf`), "Up(id, n)" its ancestors
// from the parent (n = 1) up, the root marker 0 included.
std::string descendantsCte(const std::string& p, bool withSelf);
std::string ancestorsCte(const std::string& p);

// The stored path and parent views walk parents without a bound: before they are used, a parent
// loop (possible on a damaged drive file) is refused with SelfReferencingEntity.
void checkParentsReachRoot(DatabaseConnectionInterface& connection, const std::string& p);

// Whether the connection's database has a type bit of `typeMask`; DatabaseUnavailable thrown when
// the connection has no database.
bool databaseHasType(DatabaseConnectionInterface& connection, int typeMask);

// Number of rows the connection's last statement changed.
int rowsChanged(DatabaseConnectionInterface& connection);

} // namespace librarian::lists
