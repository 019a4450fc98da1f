#include "Librarian/Value.h"

#include <mutex>

namespace librarian {

namespace {
const char* actionWord(EForeignKeyAction action)
{
    switch (action) {
    case EForeignKeyAction::Restrict:
        return "RESTRICT";
    case EForeignKeyAction::SetNull:
        return "SET NULL";
    case EForeignKeyAction::SetDefault:
        return "SET DEFAULT";
    case EForeignKeyAction::Cascade:
        return "CASCADE";
    default:
        return "";
    }
}
} // namespace

std::string foreignKeyActionClause(const EForeignKeyAction& onDelete, const EForeignKeyAction& onUpdate)
{
    std::string text;
    if (onDelete != EForeignKeyAction::None)
        text += std::string(" ON DELETE ") + actionWord(onDelete);
    if (onUpdate != EForeignKeyAction::None)
        text += std::string(" ON UPDATE ") + actionWord(onUpdate);
    return text;
}

std::string foreignKeyClause(const std::string& columnName, const std::string& referencedTableName,
    const std::string& referencedColumnName, const ForeignKeyColumnPairs& furtherPairs,
    const EForeignKeyAction& onDelete, const EForeignKeyAction& onUpdate)
{
    std::string text = "FOREIGN KEY ( [" + columnName;
    for (const auto& pair : furtherPairs)
        text += "], [" + pair.first;
    text += "] ) REFERENCES " + referencedTableName + " ( [" + referencedColumnName;
    for (const auto& pair : furtherPairs)
        text += "], [" + pair.second;
    text += "] ) " + foreignKeyActionClause(onDelete, onUpdate);
    return text;
}

namespace detail {

EErrorCode selectMaxOfColumn(const ValueBase& column, DatabaseConnectionInterface& connection, SqlValue& result)
{
    const std::string& table = column.getTableName();
    const std::string& name = column.getColumnName();
    if (!isPlainSqlName(table) || !isPlainSqlName(name))
        return PrepareFailed;
    // Table and column both belong to the key: a table may have several key columns.
    const std::string key = table + "." + name;
    std::shared_ptr<StatementInterface> statement
        = connection.getStatementFor(key, DatabaseConnectionInterface::SelectMaxOfColumn);
    if (!statement) {
        const std::string q = connection.getStringForQueryStringQuoting();
        const std::string sql = "SELECT MAX(" + q + name + q + ") FROM " + q + table + q;
        const EErrorCode code = connection.prepareStatement(sql, statement);
        if (code != Success)
            return code;
        connection.setStatementFor(key, DatabaseConnectionInterface::SelectMaxOfColumn, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    EErrorCode code = statement->executeForNextResult();
    if (code != Success)
        return code;
    code = statement->getResult(column.getValueType(), 0, result);
    if (code != Success)
        return code;
    if (isNull(result))
        result = 0LL;
    return Success;
}

EErrorCode largestUsedKey(ValueBase& column, DatabaseConnectionInterface& connection, SqlValue& result)
{
    EErrorCode code = column.selectMax(connection, result);
    if (code != Success || !column.isAutoincrementPrimaryKey())
        return code;
    const bool intKey = result.which() == 0;
    if (!intKey && result.which() != 1)
        return Success;
    // SQLite keeps the largest key an AUTOINCREMENT table ever had; its table exists from the
    // first such table on.
    if (!connection.isTableAvailable("sqlite_sequence"))
        return Success;
    std::shared_ptr<StatementInterface> statement
        = connection.getStatementFor("sqlite_sequence", DatabaseConnectionInterface::SelectMaxOfColumn);
    if (!statement) {
        code = connection.prepareStatement("SELECT seq FROM sqlite_sequence WHERE name = ?", statement);
        if (code != Success)
            return code;
        connection.setStatementFor("sqlite_sequence", DatabaseConnectionInterface::SelectMaxOfColumn, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValue(SqlValue(column.getTableName()), 1);
    if (code == Success)
        code = statement->executeForNextResult();
    if (code == NoMoreRows)
        return Success;
    long long sequence = 0;
    if (code == Success)
        code = statement->getResult(0, sequence);
    if (code == NullValue)
        return Success;
    if (code != Success)
        return code;
    const long long largest = intKey ? boost::get<int>(result) : boost::get<long long>(result);
    if (sequence > largest)
        result = intKey ? SqlValue(static_cast<int>(sequence)) : SqlValue(sequence);
    return Success;
}

} // namespace detail
} // namespace librarian

#include "Librarian/MappingClass.h"

namespace librarian {

std::string comparisonToSql(EComparison comparison)
{
    switch (comparison) {
    case Less:
        return "<";
    case LessOrEqual:
        return "<=";
    case Equal:
        return "=";
    case NotEqual:
        return "!=";
    case Greater:
        return ">";
    case GreaterOrEqual:
        return ">=";
    case Like:
        return "LIKE";
    default:
        return {};
    }
}

namespace detail {

EErrorCode bindKeyRule(ValueBase& value, bool databaseMayNumber, bool& bindNull, bool& generate)
{
    bindNull = false;
    generate = false;
    if (!(value.isPrimaryKey() && value.isNull()))
        return Success;
    if (!value.usesAutoincrement())
        return PrimaryKeyMissing;
    if (value.isAutoincrement() && databaseMayNumber)
        bindNull = true;
    else
        generate = true;
    return Success;
}

} // namespace detail
} // namespace librarian
