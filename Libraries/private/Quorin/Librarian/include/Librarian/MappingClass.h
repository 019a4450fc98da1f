#pragma once

#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/QueryTypes.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Value.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace librarian {

std::string comparisonToSql(EComparison comparison);

template<class T> class MappingClass;

// Walks the column values of one row object in column order.
template<class T> class ValueIterator
{
public:
    ValueIterator(const MappingClass<T>* row, size_t position, size_t count)
        : _row(const_cast<MappingClass<T>*>(row))
        , _position(position)
        , _count(count)
    { }
    virtual ~ValueIterator() = default;

    bool atEnd() const { return _position >= MappingClass<T>::_offsets.size(); }
    ValueBase& operator*() const
    {
        return *reinterpret_cast<ValueBase*>(
            reinterpret_cast<char*>(static_cast<T*>(_row)) + MappingClass<T>::_offsets[_position]);
    }
    ValueBase* operator->() const { return &**this; }
    ValueIterator& operator++()
    {
        if (_position < _count)
            ++_position;
        return *this;
    }
    size_t position() const { return _position; }

private:
    MappingClass<T>* _row;
    size_t _position;
    size_t _count;
};

class MappingClassBase
{
public:
    virtual ~MappingClassBase() = default;
};

// Base of every row class T. T declares its column values in column order and fills _offsets
// once at start-up with their positions (offsetOfMember helps).
template<class T> class MappingClass : public MappingClassBase
{
public:
    using RowRange = typename std::vector<std::shared_ptr<T>>::iterator;

    virtual const std::string& getTableName() const = 0;
    virtual ValueIterator<T> getValues() { return ValueIterator<T>(this, 0, _offsets.size()); }
    virtual ValueIterator<T> getValues() const { return ValueIterator<T>(this, 0, _offsets.size()); }
    virtual EErrorCode save(DatabaseConnectionInterface& connection) { return defaultSave(connection); }

    bool isChanged() const
    {
        for (auto it = getValues(); !it.atEnd(); ++it)
            if (it->isChanged())
                return true;
        return false;
    }

    void resetChangedFlags()
    {
        for (auto it = getValues(); !it.atEnd(); ++it)
            it->resetChanged();
    }

    // The row's single primary-key column; null when it has none or several.
    ValueBase* primaryKeyValue() const
    {
        ValueBase* found = nullptr;
        for (auto it = getValues(); !it.atEnd(); ++it) {
            if (it->isPrimaryKey()) {
                if (found)
                    return nullptr;
                found = &*it;
            }
        }
        return found;
    }

    std::vector<ValueBase*> columnValues()
    {
        std::vector<ValueBase*> columns;
        for (auto it = getValues(); !it.atEnd(); ++it)
            columns.push_back(&*it);
        return columns;
    }

    // A single-row INSERT of this row, numbering its key when asked to.
    EErrorCode defaultSave(DatabaseConnectionInterface& connection);

    static EErrorCode insertRows(DatabaseConnectionInterface& connection, RowRange begin, RowRange end);

    // Rows of T's table whose columns equal the given column values (text compared without regard
    // to ASCII case, or as stored when `exact`); appended to `result`. A stored value a column
    // cannot take (NULL in a column without NULL) is left out of the row, or, when `strict`,
    // ends the find with its code.
    static EErrorCode findBy(const std::vector<std::reference_wrapper<ValueBase>>& conditions,
        DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<T>>& result, bool exact = false,
        bool strict = false);

    // The value is bound as it is. A Like condition whose text was escaped names the escape
    // character the connection chose (see likeLiteral); 0 adds no ESCAPE clause.
    struct Condition
    {
        std::reference_wrapper<ValueBase> column;
        EComparison comparison;
        SqlValue value;
        char escapeCharacter = 0;
    };
    // A Like condition that matches `text` literally, escaped in the connection's dialect.
    static Condition likeLiteral(
        const DatabaseConnectionInterface& connection, ValueBase& column, const std::string& text)
    {
        char escapeCharacter = 0;
        std::string escaped = connection.escapeWildcardsForLike(text, escapeCharacter);
        return Condition { column, Like, SqlValue(std::move(escaped)), escapeCharacter };
    }
    struct Ordering
    {
        std::reference_wrapper<ValueBase> column;
        EOrder order;
    };
    // Rows matching every condition, in the given order. `prefix` names an attached database
    // (its alias) or is empty.
    static EErrorCode findWhere(DatabaseConnectionInterface& connection, const std::vector<Condition>& conditions,
        const std::vector<Ordering>& order, std::vector<std::shared_ptr<T>>& result, const std::string& prefix = {});

    // Position of `member` inside `row`, for the row class's offsets function.
    static int offsetOfMember(const T& row, const ValueBase& member)
    {
        return static_cast<int>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&row));
    }

    // The positions of T's column values in column order, filled once by the row class's offsets
    // function (the row class's constructor does it the first time, under std::call_once).
    static inline std::vector<int> _offsets;

private:
    // Every remaining result row of the bound `statement`, appended to `result`.
    static EErrorCode readRows(
        StatementInterface& statement, std::vector<std::shared_ptr<T>>& result, bool strict = false);
};

namespace detail {
EErrorCode bindKeyRule(ValueBase& value, bool rowHasOnePrimaryKey, bool& bindNull, bool& generate);
} // namespace detail

template<class T> EErrorCode MappingClass<T>::defaultSave(DatabaseConnectionInterface& connection)
{
    std::map<ValueBase*, SqlValue> generatedKeys;
    SqlValue previousKeyQuery = boost::blank();
    const bool onePrimaryKey = primaryKeyValue() != nullptr;
    for (;;) {
        std::vector<SqlValue> bindings;
        for (auto it = getValues(); !it.atEnd(); ++it) {
            ValueBase& v = *it;
            bool bindNull = false;
            bool generate = false;
            EErrorCode code = detail::bindKeyRule(v, onePrimaryKey, bindNull, generate);
            if (code != Success)
                return code;
            if (bindNull) {
                bindings.emplace_back(boost::blank());
            } else if (generate) {
                SqlValue k = 0;
                code = detail::largestUsedKey(v, connection, k);
                if (code != Success)
                    return code;
                if (isNull(k))
                    return NotNumeric;
                if (previousKeyQuery.which() == k.which() && previousKeyQuery == k)
                    return ConstraintViolation;
                previousKeyQuery = k;
                code = incrementSqlValue(k);
                if (code != Success)
                    return code;
                bindings.push_back(k);
                generatedKeys[&v] = k;
            } else {
                bindings.push_back(v.getSqlValue());
            }
        }

        const std::string& table = getTableName();
        std::shared_ptr<StatementInterface> statement
            = connection.getStatementFor(table, DatabaseConnectionInterface::DefaultSave);
        if (!statement) {
            if (!isPlainSqlName(table))
                return PrepareFailed;
            std::string sql = "INSERT INTO " + table + " ( ";
            std::string placeholders = " ( ";
            bool first = true;
            for (auto it = getValues(); !it.atEnd(); ++it) {
                if (!isPlainSqlName(it->getColumnName()))
                    return PrepareFailed;
                sql += (first ? "" : ", ") + it->getColumnName();
                placeholders += first ? "?" : ", ?";
                first = false;
            }
            sql += " ) VALUES " + placeholders + " )";
            const EErrorCode code = connection.prepareStatement(sql, statement);
            if (code != Success)
                return code;
            connection.setStatementFor(table, DatabaseConnectionInterface::DefaultSave, statement);
        }

        EErrorCode result;
        {
            std::lock_guard<StatementInterface> lock(*statement);
            result = statement->bindValues(bindings);
            if (result == Success)
                result = statement->executeForNoResult();
        }
        if (result == ConstraintViolation && !generatedKeys.empty())
            continue;
        if (result != Success)
            return result;

        ValueBase* key = primaryKeyValue();
        if (key && key->isAutoincrement()) {
            const EErrorCode code = key->setFromSqlValue(SqlValue(connection.retrieveLastInsertedId()));
            if (code != Success)
                return code;
        } else {
            for (auto& [column, value] : generatedKeys)
                column->setFromSqlValue(value);
        }
        resetChangedFlags();
        return Success;
    }
}

namespace detail {
// The multi-row INSERT (or INSERT OR REPLACE) of `rows` rows of T, prepared once per connection
// and kept in its statement cache under the table, the row class, the row count and the kind.
template<class T>
EErrorCode insertStatement(DatabaseConnectionInterface& connection, MappingClass<T>& sample, size_t rows,
    bool orReplace, std::shared_ptr<StatementInterface>& statement)
{
    const std::string& table = sample.getTableName();
    std::string key = table;
    key.push_back('\0');
    key += typeid(T).name();
    key.push_back('\0');
    key += std::to_string(rows);
    key += orReplace ? "R" : "I";
    statement = connection.getStatementFor(key, DatabaseConnectionInterface::DefaultSave);
    if (statement)
        return Success;
    if (!isPlainSqlName(table))
        return PrepareFailed;
    std::string sql = std::string("INSERT ") + (orReplace ? "OR REPLACE " : "") + "INTO " + table + " (";
    size_t columnCount = 0;
    const std::string quote = connection.getStringForQueryStringQuoting();
    for (auto it = sample.getValues(); !it.atEnd(); ++it, ++columnCount) {
        if (!isPlainSqlName(it->getColumnName()))
            return PrepareFailed;
        sql += (columnCount ? "," : "") + quote + it->getColumnName() + quote;
    }
    sql += ") VALUES  ";
    for (size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ", (";
        for (size_t c = 0; c < columnCount; ++c)
            sql += c ? ", ?" : " ?";
        sql += ")";
    }
    sql += ";";
    const EErrorCode code = connection.prepareStatement(sql, statement);
    if (code != Success)
        return code;
    connection.setStatementFor(key, DatabaseConnectionInterface::DefaultSave, statement);
    return Success;
}
} // namespace detail

// One INSERT (or INSERT OR REPLACE) statement for the rows of the range; keys the rows need are
// numbered from the table's largest key. The database numbers the keys only when every row of the
// range leaves its key to it: then the rows are numbered consecutively up to the last inserted id.
// In a range where some rows bring their keys, the others are numbered here, above every key of
// the table and of the range and above every key an AUTOINCREMENT table ever gave out, so that
// every row learns its own key and no key is used twice.
template<class T>
EErrorCode insertEntities(DatabaseConnectionInterface& connection, typename MappingClass<T>::RowRange begin,
    typename MappingClass<T>::RowRange end, bool orReplace)
{
    if (begin == end)
        return Success;
    const size_t rowCount = static_cast<size_t>(end - begin);
    size_t askingDatabase = 0;
    SqlValue largestBroughtKey = boost::blank();
    for (auto row = begin; row != end; ++row) {
        ValueBase* key = (*row)->primaryKeyValue();
        if (!key)
            continue;
        if (key->isNull() && key->isAutoincrement())
            ++askingDatabase;
        else if (!key->isNull()) {
            const SqlValue value = key->getSqlValue();
            if (isNull(largestBroughtKey) || largestBroughtKey < value)
                largestBroughtKey = value;
        }
    }
    const bool databaseNumbers = askingDatabase == rowCount;
    std::map<ValueBase*, SqlValue> generatedKeys;
    std::vector<ValueBase*> numberedByDatabase;
    for (;;) {
        numberedByDatabase.clear();
        std::shared_ptr<StatementInterface> statement;
        EErrorCode code = detail::insertStatement<T>(connection, **begin, rowCount, orReplace, statement);
        if (code != Success)
            return code;

        {
            // Texts and blobs are bound straight from the rows; leaving the scope resets the
            // statement and clears the bindings before the rows can change.
            std::lock_guard<StatementInterface> lock(*statement);
            int index = 1;
            SqlValue runningKey = 0;
            bool numbered = false;
            for (auto row = begin; row != end; ++row) {
                const bool onePrimaryKey = (*row)->primaryKeyValue() != nullptr;
                for (auto it = (*row)->getValues(); !it.atEnd(); ++it) {
                    ValueBase& v = *it;
                    bool bindNull = false;
                    bool generate = false;
                    code = detail::bindKeyRule(v, onePrimaryKey && databaseNumbers, bindNull, generate);
                    if (code != Success)
                        return code;
                    if (bindNull) {
                        code = statement->bindValue(SqlValue(boost::blank()), index);
                        numberedByDatabase.push_back(&v);
                    } else if (generate) {
                        if (!numbered) {
                            code = detail::largestUsedKey(v, connection, runningKey);
                            if (code != Success)
                                return code;
                            if (!isNull(largestBroughtKey) && largestBroughtKey.which() == runningKey.which()
                                && runningKey < largestBroughtKey)
                                runningKey = largestBroughtKey;
                            code = incrementSqlValue(runningKey);
                            if (code != Success)
                                return code;
                        }
                        code = statement->bindValue(runningKey, index);
                        auto previous = generatedKeys.find(&v);
                        if (previous != generatedKeys.end() && previous->second == runningKey)
                            return ConstraintViolation;
                        generatedKeys[&v] = runningKey;
                        numbered = true;
                        const EErrorCode increment = incrementSqlValue(runningKey);
                        if (increment != Success)
                            return increment;
                    } else {
                        code = v.bindTo(*statement, index);
                    }
                    if (code != Success)
                        return code;
                    ++index;
                }
            }
            code = statement->executeForNoResult();
        }
        if (code == ConstraintViolation && !generatedKeys.empty())
            continue;
        if (code != Success)
            return code;

        if (!numberedByDatabase.empty()) {
            const long long last = connection.retrieveLastInsertedId();
            const long long n = static_cast<long long>(numberedByDatabase.size());
            if (last - n < 0)
                return InvalidLastInsertedId;
            long long p = 0;
            for (ValueBase* key : numberedByDatabase) {
                code = key->setFromSqlValue(SqlValue(last - n + 1 + p++));
                if (code != Success)
                    return code;
            }
        }
        for (auto& [column, value] : generatedKeys) {
            code = column->setFromSqlValue(value);
            if (code != Success)
                return code;
        }
        for (auto row = begin; row != end; ++row)
            (*row)->resetChangedFlags();
        return Success;
    }
}

template<class T>
EErrorCode MappingClass<T>::insertRows(DatabaseConnectionInterface& connection, RowRange begin, RowRange end)
{
    size_t withKey = 0;
    for (auto row = begin; row != end; ++row)
        for (auto it = (*row)->getValues(); !it.atEnd(); ++it)
            if (it->isPrimaryKey() && !it->isNull())
                ++withKey;
    const bool orReplace = withKey == static_cast<size_t>(end - begin);
    if (begin == end)
        return Success;
    size_t columns = 0;
    for (auto it = (*begin)->getValues(); !it.atEnd(); ++it)
        ++columns;
    if (columns == 0)
        return insertEntities<T>(connection, begin, end, orReplace);
    const ptrdiff_t chunk = static_cast<ptrdiff_t>(std::max<size_t>(1, 800 / columns));
    auto from = begin;
    while (end - from > chunk) {
        const EErrorCode code = insertEntities<T>(connection, from, from + chunk, orReplace);
        if (code != Success)
            return code;
        from += chunk;
    }
    return insertEntities<T>(connection, from, end, orReplace);
}

namespace detail {
template<typename V> EErrorCode readOptional(StatementInterface& statement, int column, std::optional<V>& out)
{
    V value {};
    const EErrorCode code = statement.getResult(column, value);
    if (code == Success)
        out = std::move(value);
    else if (code != NullValue)
        return code;
    return Success;
}

template<typename... Ts, size_t... I>
void readRow(StatementInterface& statement, std::tuple<std::optional<Ts>...>& row, std::index_sequence<I...>)
{
    EErrorCode code = Success;
    ((code = code == Success ? readOptional(statement, static_cast<int>(I), std::get<I>(row)) : code), ...);
    if (code != Success)
        throw exception(code, "");
}
} // namespace detail

// Runs a prepared statement with the values and returns every row; NULL is an empty optional.
// Failures throw librarian::exception. The statement is reset and unbound afterwards.
template<typename... Ts>
std::vector<std::tuple<std::optional<Ts>...>> fetchRows(
    StatementInterface& statement, const std::vector<SqlValue>& values)
{
    std::vector<std::tuple<std::optional<Ts>...>> result;
    std::lock_guard<StatementInterface> lock(statement);
    statement.bind(values, 1);
    while (statement.step()) {
        std::tuple<std::optional<Ts>...> row;
        detail::readRow<Ts...>(statement, row, std::index_sequence_for<Ts...>());
        result.push_back(std::move(row));
    }
    return result;
}

template<class T>
EErrorCode MappingClass<T>::findBy(const std::vector<std::reference_wrapper<ValueBase>>& conditions,
    DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<T>>& result, bool exact, bool strict)
{
    if (conditions.empty())
        return Success;
    T sample;
    std::string key = conditions.front().get().getTableName();
    for (const ValueBase& condition : conditions)
        key += condition.getTableName() + condition.getColumnName();
    key.push_back(exact ? '\1' : '\0');
    std::shared_ptr<StatementInterface> statement
        = connection.getStatementFor(key, DatabaseConnectionInterface::FindBy);
    if (!statement) {
        const std::string& table = sample.getTableName();
        if (!isPlainSqlName(table))
            return PrepareFailed;
        std::string sql = "SELECT ";
        bool first = true;
        for (auto it = sample.getValues(); !it.atEnd(); ++it) {
            if (!isPlainSqlName(it->getColumnName()))
                return PrepareFailed;
            sql += (first ? "" : ", ") + it->getColumnName();
            first = false;
        }
        sql += " FROM " + table + " WHERE ";
        first = true;
        for (const ValueBase& condition : conditions) {
            if (!isPlainSqlName(condition.getColumnName()))
                return PrepareFailed;
            sql += first ? "" : " AND ";
            if (condition.getValueType() == ValueType::String && !exact)
                sql += "UPPER( " + condition.getColumnName() + " ) = UPPER( ? )";
            else
                sql += condition.getColumnName() + " = ?";
            first = false;
        }
        const EErrorCode code = connection.prepareStatement(sql, statement);
        if (code != Success)
            return code;
        connection.setStatementFor(key, DatabaseConnectionInterface::FindBy, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    std::vector<SqlValue> values;
    for (const ValueBase& condition : conditions)
        values.push_back(condition.getSqlValue());
    const EErrorCode code = statement->bindValues(values);
    if (code != Success)
        return code;
    return readRows(*statement, result, strict);
}

template<class T>
EErrorCode MappingClass<T>::readRows(
    StatementInterface& statement, std::vector<std::shared_ptr<T>>& result, bool strict)
{
    // The columns' types are asked once per query, not once per row. Rows are made in blocks
    // that share one allocation (growing to 256 rows): allocating each row costs more than
    // reading it. A block is freed when the last of its rows is.
    std::vector<ValueType> types;
    std::shared_ptr<T[]> block;
    size_t blockSize = 0;
    size_t used = 0;
    EErrorCode code;
    while ((code = statement.executeForNextResult()) == Success) {
        if (used == blockSize) {
            blockSize = std::min<size_t>(blockSize ? blockSize * 2 : 4, 256);
            block = std::shared_ptr<T[]>(new T[blockSize]);
            used = 0;
        }
        std::shared_ptr<T> row(block, &block[used++]);
        if (types.empty())
            for (auto it = row->getValues(); !it.atEnd(); ++it)
                types.push_back(it->getValueType());
        int column = 0;
        for (auto it = row->getValues(); !it.atEnd(); ++it, ++column) {
            const EErrorCode read = it->readFrom(statement, types[static_cast<size_t>(column)], column);
            const bool conversion = read == NullValue || read == TypeMismatch;
            if (read != Success && (strict || !conversion))
                return read;
            it->resetChanged();
        }
        result.push_back(std::move(row));
    }
    return code == NoMoreRows ? Success : code;
}

template<class T>
EErrorCode MappingClass<T>::findWhere(DatabaseConnectionInterface& connection, const std::vector<Condition>& conditions,
    const std::vector<Ordering>& order, std::vector<std::shared_ptr<T>>& result, const std::string& prefix)
{
    T sample;
    const std::string& table = sample.getTableName();
    if (!isPlainSqlName(table) || (!prefix.empty() && !isPlainSqlName(prefix)))
        return PrepareFailed;
    std::string key = table;
    // Without conditions the prefix would be missing from the key, and the statement of one
    // attached database would answer for another.
    if (conditions.empty() && !prefix.empty())
        key += prefix + ".";
    for (const Condition& condition : conditions) {
        key += prefix + condition.column.get().getTableName() + condition.column.get().getColumnName()
            + std::to_string(static_cast<int>(condition.comparison));
        if (condition.escapeCharacter)
            key += std::string("~") + condition.escapeCharacter;
    }
    key += "0";
    // The order is part of the statement text, so it is part of the key too.
    for (const Ordering& ordering : order)
        key += "|" + ordering.column.get().getColumnName() + (ordering.order == Ascending ? "+" : "-");
    std::shared_ptr<StatementInterface> statement
        = connection.getStatementFor(key, DatabaseConnectionInterface::FindWhere);
    if (!statement) {
        std::string sql = "SELECT ";
        bool first = true;
        for (auto it = sample.getValues(); !it.atEnd(); ++it) {
            if (!isPlainSqlName(it->getColumnName()))
                return PrepareFailed;
            sql += (first ? "t." : ", t.") + it->getColumnName();
            first = false;
        }
        sql += " FROM " + (prefix.empty() ? std::string() : prefix + ".") + table + " as t ";
        if (!conditions.empty()) {
            sql += " WHERE ";
            first = true;
            for (const Condition& condition : conditions) {
                const std::string& name = condition.column.get().getColumnName();
                const std::string op = comparisonToSql(condition.comparison);
                if (!isPlainSqlName(name) || op.empty())
                    return PrepareFailed;
                sql += (first ? "" : " AND ") + name + " " + op + " ?";
                if (condition.escapeCharacter) {
                    // The dialect picks the character from a fixed set without quotes.
                    if (condition.escapeCharacter == '\'')
                        return PrepareFailed;
                    sql += std::string(" ESCAPE '") + condition.escapeCharacter + "'";
                }
                first = false;
            }
        }
        if (!order.empty()) {
            sql += " ORDER BY ";
            first = true;
            for (const Ordering& ordering : order) {
                const std::string& name = ordering.column.get().getColumnName();
                if (!isPlainSqlName(name))
                    return PrepareFailed;
                sql += (first ? "" : ", ") + name + (ordering.order == Ascending ? " ASC" : " DESC");
                first = false;
            }
        }
        const EErrorCode code = connection.prepareStatement(sql, statement);
        if (code != Success)
            return code;
        connection.setStatementFor(key, DatabaseConnectionInterface::FindWhere, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    int index = 1;
    for (const Condition& condition : conditions) {
        const EErrorCode code = statement->bindValue(condition.value, index++);
        if (code == NoMoreRows)
            return Success;
        if (code != Success)
            return code;
    }
    return readRows(*statement, result);
}

} // namespace librarian
