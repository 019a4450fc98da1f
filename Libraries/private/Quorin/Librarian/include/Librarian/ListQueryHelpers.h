#pragma once

// Query-building helpers of the list queries: cached statements built on first use, the walk of
// a linked list of rows in list order, alias-qualified names and a log rendering of a statement.

#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/SqlValue.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

class StatementInterface;
class ValueBase;

using SqlBuilder = std::function<void(std::stringstream&)>;

// The statement cached under (key, kind); built by `builder`, prepared and cached when missing.
// Returns the preparation's code; a failed preparation caches nothing.
EErrorCode getStatement(std::shared_ptr<DatabaseConnectionInterface> connection, const std::string& key,
    DatabaseConnectionInterface::EStatementType kind, std::shared_ptr<StatementInterface>& statement,
    const SqlBuilder& builder);

// Writes a statement that walks linked rows in list order: from the last row (link column =
// `terminal`) backwards, Position 1 at the last row. With `listColumn` the walk is one list's,
// whose value is the statement's one bound parameter. The walk never takes more steps than the
// table has rows, so a loop on a damaged file ends. With `withPosition` the rows come head first;
// with `withRowNumber` a 1-based "trackNumber" column counts from the head. With `withVisibility`
// only lists visible in one of `aliases` are returned.
void linkedIdCteSqlBuilder(std::stringstream& sql, const std::string& table, const std::string& idColumn,
    const std::string& linkColumn, long long terminal, const std::vector<const ValueBase*>& columns,
    const std::string& listColumn, bool withRowNumber, const std::string& prefix, bool withPosition,
    bool withVisibility, const std::vector<std::string>& aliases);

// "prefix.name", or the name alone for an empty prefix.
std::string fullName(const std::string& prefix, const std::string& name);

// The statement with its values written in place of its placeholders, for log output only: the
// text of a value is not escaped, so the result is never run.
std::string debugOutputForSqlStr(const std::string& sql, const std::vector<SqlValue>& values);

bool less(const std::pair<int, int>& a, const std::pair<int, int>& b);
bool largerThan(int a, int b);

// Whether the rows of one list (`listColumn` = `listId`; all rows when `listColumn` is empty) form
// exactly one chain through `linkColumn` ending in 0: one tail, every row reached once.
bool isSoundChain(DatabaseConnectionInterface& connection, const std::string& table, const std::string& linkColumn,
    const std::string& listColumn, long long listId);
// As isSoundChain, throwing SelfReferencingEntity when the chain is broken.
void checkChain(DatabaseConnectionInterface& connection, const std::string& table, const std::string& linkColumn,
    const std::string& listColumn, long long listId);

} // namespace librarian
