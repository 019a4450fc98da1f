#include "Librarian/SqlValue.h"

#include <locale>
#include <sstream>

namespace librarian {

namespace {
template<typename T> EErrorCode getScalar(const SqlValue& value, T& out)
{
    if (const T* held = boost::get<T>(&value)) {
        out = *held;
        return Success;
    }
    if (isNull(value))
        return NullValue;
    out = T();
    return TypeMismatch;
}
} // namespace

template<> EErrorCode getValueFromSqlValue<int>(const SqlValue& value, int& out)
{
    return getScalar(value, out);
}
template<> EErrorCode getValueFromSqlValue<long long>(const SqlValue& value, long long& out)
{
    return getScalar(value, out);
}
template<> EErrorCode getValueFromSqlValue<double>(const SqlValue& value, double& out)
{
    return getScalar(value, out);
}
template<> EErrorCode getValueFromSqlValue<float>(const SqlValue& value, float& out)
{
    return getScalar(value, out);
}
template<> EErrorCode getValueFromSqlValue<bool>(const SqlValue& value, bool& out)
{
    return getScalar(value, out);
}

EErrorCode incrementSqlValue(SqlValue& value)
{
    switch (value.which()) {
    case 0:
        boost::get<int>(value) += 1;
        return Success;
    case 1:
        boost::get<long long>(value) += 1;
        return Success;
    case 3:
        boost::get<double>(value) += 1.0;
        return Success;
    case 4:
        boost::get<float>(value) += 1.0f;
        return Success;
    default:
        return NotNumeric;
    }
}

std::string sqlValueToString(ValueType type, const SqlValue& value)
{
    std::stringstream stream;
    stream.imbue(std::locale::classic());
    switch (type) {
    case ValueType::Int:
        if (const int* v = boost::get<int>(&value))
            stream << *v;
        break;
    case ValueType::LongLong:
        if (const long long* v = boost::get<long long>(&value))
            stream << *v;
        break;
    case ValueType::String:
        if (const std::string* v = boost::get<std::string>(&value))
            return *v;
        break;
    case ValueType::Double:
        if (const double* v = boost::get<double>(&value))
            stream << *v;
        break;
    case ValueType::Float:
        if (const float* v = boost::get<float>(&value))
            stream << static_cast<double>(*v);
        break;
    case ValueType::Bool:
        if (const bool* v = boost::get<bool>(&value))
            stream << *v;
        break;
    case ValueType::Blob:
        if (const Blob* v = boost::get<Blob>(&value))
            for (unsigned char c : *v)
                stream << static_cast<char>(c);
        break;
    default:
        break;
    }
    return stream.str();
}

const std::string ValueToStringHelperSqLite::TYPE_NAME_UNDEFINED = "undefined";
const std::string ValueToStringHelperSqLite::TYPE_NAME_INTEGER = "INTEGER";
const std::string ValueToStringHelperSqLite::TYPE_NAME_TEXT = "TEXT";
const std::string ValueToStringHelperSqLite::TYPE_NAME_NONE = "NONE";
const std::string ValueToStringHelperSqLite::TYPE_NAME_REAL = "REAL";
const std::string ValueToStringHelperSqLite::TYPE_NAME_NUMERIC = "NUMERIC";
const std::string ValueToStringHelperSqLite::TYPE_NAME_BLOB = "BLOB";
const std::string ValueToStringHelperSqLite::TYPE_NAME_DATE = "TIMESTAMP";
const std::string ValueToStringHelperSqLite::TYPE_NAME_BOOLEAN = "BOOLEAN";
const std::string ValueToStringHelperSqLite::TYPE_NAME_DATETIME = "DATETIME";

const std::string& ValueToStringHelperSqLite::getTypeName(const ValueType& type) const
{
    switch (type) {
    case ValueType::Int:
    case ValueType::LongLong:
        return TYPE_NAME_INTEGER;
    case ValueType::String:
        return TYPE_NAME_TEXT;
    case ValueType::Double:
    case ValueType::Float:
        return TYPE_NAME_REAL;
    case ValueType::Bool:
        return TYPE_NAME_BOOLEAN;
    case ValueType::Blob:
        return TYPE_NAME_BLOB;
    case ValueType::Date:
    case ValueType::DateTime:
        return TYPE_NAME_DATETIME;
    default:
        return TYPE_NAME_UNDEFINED;
    }
}

} // namespace librarian
