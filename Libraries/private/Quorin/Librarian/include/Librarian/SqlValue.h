#pragma once

#include "Librarian/ErrorCode.h"

#include <boost/blank.hpp>
#include <boost/variant.hpp>
#include <string>
#include <vector>

namespace librarian {

using Blob = std::vector<unsigned char>;

// The one dynamically typed SQL value. The order of the alternatives is fixed: the type codes are
// the alternative index plus one, and ordered containers sort by it. No function converts
// between alternatives.
using SqlValue = boost::variant<int, long long, std::string, double, float, bool, Blob, boost::blank>;

enum class ValueType : int
{
    Undefined = 0,
    Int = 1,
    LongLong = 2,
    String = 3,
    Double = 4,
    Float = 5,
    Bool = 6,
    Blob = 7,
    Null = 8,
    Date = 9,
    DateTime = 10,
};

inline bool isNull(const SqlValue& v)
{
    return v.which() == 7;
}
inline ValueType valueTypeOf(const SqlValue& v)
{
    return static_cast<ValueType>(v.which() + 1);
}

// Exactly T's alternative gives Success; NULL gives NullValue and keeps `out`; any other
// alternative gives TypeMismatch and resets `out` to T's empty value.
template<typename T> EErrorCode getValueFromSqlValue(const SqlValue& value, T& out)
{
    if (const T* held = boost::get<T>(&value)) {
        out = *held;
        return Success;
    }
    if (isNull(value))
        return NullValue;
    T().swap(out);
    return TypeMismatch;
}
template<> EErrorCode getValueFromSqlValue<int>(const SqlValue& value, int& out);
template<> EErrorCode getValueFromSqlValue<long long>(const SqlValue& value, long long& out);
template<> EErrorCode getValueFromSqlValue<double>(const SqlValue& value, double& out);
template<> EErrorCode getValueFromSqlValue<float>(const SqlValue& value, float& out);
template<> EErrorCode getValueFromSqlValue<bool>(const SqlValue& value, bool& out);

// Adds one to an int, long long, double or float in place; NotNumeric for anything else.
EErrorCode incrementSqlValue(SqlValue& value);

// The value as text for `type`; empty when the value does not hold the alternative `type` names.
std::string sqlValueToString(ValueType type, const SqlValue& value);

class ValueToStringHelperInterface
{
public:
    virtual ~ValueToStringHelperInterface() = default;
    virtual const std::string& getTypeName(const ValueType& type) const = 0;
};

// SQL type names of SQLite table definitions.
class ValueToStringHelperSqLite : public ValueToStringHelperInterface
{
public:
    static const std::string TYPE_NAME_UNDEFINED;
    static const std::string TYPE_NAME_INTEGER;
    static const std::string TYPE_NAME_TEXT;
    static const std::string TYPE_NAME_NONE;
    static const std::string TYPE_NAME_REAL;
    static const std::string TYPE_NAME_NUMERIC;
    static const std::string TYPE_NAME_BLOB;
    static const std::string TYPE_NAME_DATE;
    static const std::string TYPE_NAME_BOOLEAN;
    static const std::string TYPE_NAME_DATETIME;

    const std::string& getTypeName(const ValueType& type) const override;
};

} // namespace librarian
