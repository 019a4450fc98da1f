#pragma once

#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/SchemaBase.h"
#include "Librarian/SqlValue.h"
#include "Librarian/StatementInterface.h"

#include <locale>
#include <mutex>
#include <sstream>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace librarian {

// One column value of a row object. Generic code (SQL builders, statements, row operations) works
// on columns only through this interface. Not synchronised: a row object belongs to one thread at
// a time.
class ValueBase
{
public:
    virtual ~ValueBase() = default;

    virtual EErrorCode setFromSqlValue(const SqlValue& value) = 0;
    virtual SqlValue getSqlValue() const = 0;
    virtual std::string toString() const = 0;
    virtual bool isPrimaryKey() const = 0;
    virtual bool isAutoincrementPrimaryKey() const = 0;
    virtual bool isForeignKey() const = 0;
    virtual std::vector<std::string> getUniqueConstraintNames() const = 0;
    virtual bool usesAutoincrement() const = 0;
    virtual bool isNull() const = 0;
    virtual bool isNullable() const = 0;
    virtual bool isNumeric() const = 0;
    virtual bool isExactMatch() const = 0;
    virtual bool isDate() const = 0;
    virtual bool isDateTime() const = 0;
    virtual std::string getConstraintClause() const = 0;
    virtual std::string getReferencedTableName() const = 0;
    virtual std::string getReferencedColumnName() const = 0;
    virtual const std::string& getTableName() const = 0;
    virtual const std::string& getColumnName() const = 0;
    virtual ValueType getValueType() const = 0;
    virtual bool isIndexed() const = 0;
    virtual bool isChanged() const = 0;
    virtual void setChanged(bool changed) = 0;
    virtual void resetChanged() = 0;
    virtual EErrorCode selectMax(DatabaseConnectionInterface& connection, SqlValue& result) = 0;
    virtual bool isForeignKeyTuple() const = 0;
    virtual const ForeignKeyColumnPairs& getForeignKeyColumnPairs() const = 0;
    virtual bool isSearchable() const = 0;
    virtual bool hasDefaultValue() const = 0;
    virtual std::string getDefaultValueAsString() const = 0;
    virtual void resetToDefaultValue() = 0;
    virtual bool isNotNull() const = 0;
    virtual std::pair<std::type_index, int> getColumnKey() const = 0;

    // The database numbers this key itself.
    bool isAutoincrement() const { return usesAutoincrement() && !isForeignKey(); }

    // Binds the value as getSqlValue gives it, texts and blobs without a copy (they must stay
    // unchanged until the statement is reset). A column value that overrides getSqlValue
    // overrides this too.
    virtual EErrorCode bindTo(StatementInterface& statement, int index) const
    {
        return statement.bindValue(getSqlValue(), index);
    }
    // Reads result column `column`, read as `type`, into the value as setFromSqlValue would take
    // it: a failed read gives its code, else the code setFromSqlValue gives (NullValue or
    // TypeMismatch when the value cannot take what was read). A column value that overrides
    // setFromSqlValue overrides this too.
    virtual EErrorCode readFrom(StatementInterface& statement, ValueType type, int column)
    {
        SqlValue value = 0;
        const EErrorCode code = statement.getResult(type, column, value);
        if (code != Success)
            return code;
        return setFromSqlValue(value);
    }
};

namespace detail {
template<typename T> constexpr ValueType valueTypeOfType()
{
    if constexpr (std::is_same_v<T, int>)
        return ValueType::Int;
    else if constexpr (std::is_same_v<T, long long>)
        return ValueType::LongLong;
    else if constexpr (std::is_same_v<T, std::string>)
        return ValueType::String;
    else if constexpr (std::is_same_v<T, double>)
        return ValueType::Double;
    else if constexpr (std::is_same_v<T, float>)
        return ValueType::Float;
    else if constexpr (std::is_same_v<T, bool>)
        return ValueType::Bool;
    else if constexpr (std::is_same_v<T, Blob>)
        return ValueType::Blob;
    else
        return ValueType::Undefined;
}

// selectMax of one column: SELECT MAX("column") FROM "table", cached per connection and column.
EErrorCode selectMaxOfColumn(const ValueBase& column, DatabaseConnectionInterface& connection, SqlValue& result);
// The largest key `column` ever had in its table: selectMax, and for an AUTOINCREMENT key also
// SQLite's sequence of the table, so that keys of deleted rows are never given out again.
EErrorCode largestUsedKey(ValueBase& column, DatabaseConnectionInterface& connection, SqlValue& result);
} // namespace detail

// The column-bound layer: the schema questions answered from the registry, and the changed flag.
template<class Schema, typename Schema::ColumnIdType Column> class AbstractValue : public ValueBase
{
public:
    // Looked up once: descriptions never change or move once a column has been asked about.
    static const ColumnData& columnData()
    {
        static const ColumnData& data = Schema::lookup(Column);
        return data;
    }

    bool isPrimaryKey() const override { return false; }
    bool isAutoincrementPrimaryKey() const override { return columnData().autoincrement; }
    bool isForeignKey() const override { return false; }
    std::vector<std::string> getUniqueConstraintNames() const override { return columnData().uniqueConstraintNames; }
    bool usesAutoincrement() const override { return false; }
    bool isNull() const override { return false; }
    bool isNullable() const override { return false; }
    bool isNumeric() const override { return false; }
    bool isExactMatch() const override { return columnData().exactMatch; }
    bool isDate() const override { return columnData().isDate; }
    bool isDateTime() const override { return columnData().isDateTime; }
    std::string getConstraintClause() const override { return columnData().constraintClause; }
    std::string getReferencedTableName() const override { return columnData().referencedTableName; }
    std::string getReferencedColumnName() const override { return columnData().referencedColumnName; }
    const std::string& getTableName() const override { return columnData().tableName; }
    const std::string& getColumnName() const override { return columnData().columnName; }
    bool isIndexed() const override { return columnData().indexed; }
    bool isChanged() const override { return _changed; }
    void setChanged(bool changed) override { _changed = changed; }
    void resetChanged() override { _changed = false; }
    EErrorCode selectMax(DatabaseConnectionInterface& connection, SqlValue& result) override
    {
        return detail::selectMaxOfColumn(*this, connection, result);
    }
    bool isForeignKeyTuple() const override { return false; }
    const ForeignKeyColumnPairs& getForeignKeyColumnPairs() const override
    {
        return columnData().foreignKeyColumnPairs;
    }
    bool isSearchable() const override { return false; }
    bool hasDefaultValue() const override { return columnData().hasDefault; }
    std::string getDefaultValueAsString() const override
    {
        if (!hasDefaultValue())
            return {};
        const SqlValue value = columnData().defaultValue;
        return sqlValueToString(valueTypeOf(value), value);
    }
    void resetToDefaultValue() override
    {
        if (!columnData().hasDefault)
            return;
        const SqlValue value = columnData().defaultValue;
        setFromSqlValue(value);
    }
    bool isNotNull() const override { return columnData().notNull; }
    std::pair<std::type_index, int> getColumnKey() const override
    {
        return { std::type_index(typeid(Schema)), static_cast<int>(Column) };
    }

protected:
    bool _changed = false;
};

// A column that cannot hold NULL.
template<typename T, class Schema, typename Schema::ColumnIdType Column>
class Value : public AbstractValue<Schema, Column>
{
public:
    using ValueTypeT = T;

    Value() = default;
    explicit Value(const T& initial)
        : _value(initial)
    { }

    const T& getValue() const { return _value; }
    void setValue(const T& value)
    {
        if (!(_value == value)) {
            _value = value;
            this->_changed = true;
        }
    }

    EErrorCode setFromSqlValue(const SqlValue& value) override { return getValueFromSqlValue(value, _value); }
    SqlValue getSqlValue() const override { return SqlValue(_value); }
    EErrorCode bindTo(StatementInterface& statement, int index) const override
    {
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Blob>)
            return statement.bindReference(_value, index);
        else
            return statement.bindValue(SqlValue(_value), index);
    }
    EErrorCode readFrom(StatementInterface& statement, ValueType type, int column) override
    {
        if (type != detail::valueTypeOfType<T>())
            return ValueBase::readFrom(statement, type, column);
        // NULL leaves a column without NULL as it was and gives NullValue, as setFromSqlValue does.
        return statement.getResult(column, _value);
    }
    std::string toString() const override
    {
        if constexpr (std::is_same_v<T, Blob>) {
            return {};
        } else if constexpr (std::is_same_v<T, std::string>) {
            return _value;
        } else {
            std::stringstream stream;
            stream.imbue(std::locale::classic());
            stream << _value;
            return stream.str();
        }
    }
    bool isNumeric() const override
    {
        return std::is_same_v<T,
                   int> || std::is_same_v<T, long long> || std::is_same_v<T, double> || std::is_same_v<T, bool>;
    }
    ValueType getValueType() const override
    {
        if constexpr (std::is_same_v<T, Blob>) {
            return ValueType::Blob;
        } else {
            const ColumnData& data = this->columnData();
            if (data.isDate)
                return ValueType::Date;
            if (data.isDateTime)
                return ValueType::DateTime;
            return detail::valueTypeOfType<T>();
        }
    }

protected:
    T _value {};
};

// A column that may hold NULL: a null value holds T's empty value and shows NULL as SQL value.
template<typename T, class Schema, typename Schema::ColumnIdType Column>
class ValueNullableBase : public Value<T, Schema, Column>
{
public:
    ValueNullableBase() = default;
    explicit ValueNullableBase(const T& initial)
        : Value<T, Schema, Column>(initial)
        , _null(false)
    { }

    void setValue(const T& value)
    {
        if (_null) {
            _null = false;
            this->_changed = true;
        }
        Value<T, Schema, Column>::setValue(value);
        if constexpr (std::is_same_v<T, std::string>)
            if (_nullWhenEmpty)
                _null = this->_value.empty();
    }

    EErrorCode setFromSqlValue(const SqlValue& value) override
    {
        if (librarian::isNull(value)) {
            _null = true;
            this->_value = T();
            return Success;
        }
        _null = false;
        return getValueFromSqlValue(value, this->_value);
    }
    SqlValue getSqlValue() const override
    {
        if (_null)
            return SqlValue(boost::blank());
        return SqlValue(this->_value);
    }
    EErrorCode bindTo(StatementInterface& statement, int index) const override
    {
        if (_null)
            return statement.bindValue(SqlValue(boost::blank()), index);
        return Value<T, Schema, Column>::bindTo(statement, index);
    }
    EErrorCode readFrom(StatementInterface& statement, ValueType type, int column) override
    {
        if (type != detail::valueTypeOfType<T>())
            return ValueBase::readFrom(statement, type, column);
        const EErrorCode code = statement.getResult(column, this->_value);
        if (code == NullValue) {
            _null = true;
            this->_value = T();
            return Success;
        }
        if (code == Success)
            _null = false;
        return code;
    }
    bool isNull() const override { return _null; }
    bool isNullable() const override { return true; }

protected:
    bool _null = true;
    // Nullable text columns (ValueNullable and below) hold an empty text as NULL.
    bool _nullWhenEmpty = false;
};

template<typename T, class Schema, typename Schema::ColumnIdType Column>
class ValueNullable : public ValueNullableBase<T, Schema, Column>
{
public:
    ValueNullable() { this->_nullWhenEmpty = true; }
    explicit ValueNullable(const T& initial)
        : ValueNullableBase<T, Schema, Column>(initial)
    {
        this->_nullWhenEmpty = true;
        if constexpr (std::is_same_v<T, std::string>)
            this->_null = initial.empty();
    }

    EErrorCode setFromSqlValue(const SqlValue& value) override
    {
        const EErrorCode code = ValueNullableBase<T, Schema, Column>::setFromSqlValue(value);
        if constexpr (std::is_same_v<T, std::string>)
            this->_null = this->_value.empty();
        return code;
    }
    EErrorCode readFrom(StatementInterface& statement, ValueType type, int column) override
    {
        const EErrorCode code = ValueNullableBase<T, Schema, Column>::readFrom(statement, type, column);
        if constexpr (std::is_same_v<T, std::string>)
            this->_null = this->_value.empty();
        return code;
    }
};

// The table's primary key. While its autoincrement flag is set the database numbers the row.
template<typename T, class Schema, typename Schema::ColumnIdType Column>
class ValuePrimaryKey : public Value<T, Schema, Column>
{
public:
    ValuePrimaryKey() = default;

    EErrorCode setFromSqlValue(const SqlValue& value) override
    {
        _autoincrement = false;
        if (const T* held = boost::get<T>(&value)) {
            _null = false;
            this->_value = *held;
            return Success;
        }
        if (librarian::isNull(value)) {
            _autoincrement = true;
            _null = true;
            return NullValue;
        }
        this->_value = T();
        return TypeMismatch;
    }
    EErrorCode readFrom(StatementInterface& statement, ValueType type, int column) override
    {
        if (type != detail::valueTypeOfType<T>())
            return ValueBase::readFrom(statement, type, column);
        const EErrorCode code = statement.getResult(column, this->_value);
        if (code != Success && code != NullValue)
            return code;
        _null = code == NullValue;
        _autoincrement = _null;
        return code;
    }
    bool isPrimaryKey() const override { return true; }
    bool usesAutoincrement() const override { return _autoincrement; }
    bool isNull() const override { return _null; }

protected:
    bool _autoincrement = true;
    bool _null = true;
};

// A column that refers to a row of another table; Target is a compile-time tag only.
template<typename T, class Target, class Schema, typename Schema::ColumnIdType Column>
class ValueForeignKey : public ValueNullable<T, Schema, Column>
{
public:
    using ValueNullable<T, Schema, Column>::ValueNullable;
    bool isForeignKey() const override { return true; }
};

// One column of a foreign key over several columns.
template<typename T, class Target, class Schema, typename Schema::ColumnIdType Column>
class ValueForeignKeyTuple : public ValueForeignKey<T, Target, Schema, Column>
{
public:
    using ValueForeignKey<T, Target, Schema, Column>::ValueForeignKey;
    bool isForeignKeyTuple() const override { return true; }
};

// A primary key that is also a foreign key: nullable, never numbered by the database.
template<typename T, class Target, class Schema, typename Schema::ColumnIdType Column>
class ValuePrimaryKeyForeignKey : public ValueForeignKey<T, Target, Schema, Column>
{
public:
    using ValueForeignKey<T, Target, Schema, Column>::ValueForeignKey;
    bool isPrimaryKey() const override { return true; }
    virtual void setValue(const T& value) { ValueNullableBase<T, Schema, Column>::setValue(value); }
    virtual void assignFrom(const ValuePrimaryKeyForeignKey& other)
    {
        this->_changed = other._changed;
        this->_value = other._value;
        this->_null = other._null;
    }
};

// A column that the library's text search reads.
template<class V> class SearchableValue : public V
{
public:
    using V::V;
    bool isSearchable() const override { return true; }
};

} // namespace librarian
