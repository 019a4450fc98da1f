#include "StateMap/Int64ArrayTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/Saturating.h"
#include "StateMap/StateTypes.h"

#include <QJsonArray>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

int64_t readInt64(const char* data, int offset)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[offset + i]);
    }
    return static_cast<int64_t>(value);
}

void putInt64(char* data, int offset, int64_t value)
{
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        data[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xff);
    }
}

} // namespace

Int64ArrayTranslator::Int64ArrayTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

Int64ArrayTranslator::Int64ArrayTranslator()
    : Translator()
{ }

State Int64ArrayTranslator::createInitialState()
{
    return StateTypes::int64Array();
}

void Int64ArrayTranslator::onStateChanged()
{
    emit arrayChanged();
    Translator::onStateChanged();
}

QVector<qint64> Int64ArrayTranslator::getArrayFromState(const State& state)
{
    if (state.type() != StateTypes::Int64Array) {
        qCDebug(log_vyx_statemap_translator) << "Int64Array: Wrong Type";
    }
    QVector<qint64> array;
    if (!state.data()) {
        return array;
    }
    const int count = state.size() / 8;
    array.reserve(count);
    for (int i = 0; i < count; ++i) {
        array.append(readInt64(state.data(), 8 * i));
    }
    return array;
}

QVector<qint64> Int64ArrayTranslator::getArray()
{
    return getArrayFromState(propertyState());
}

void Int64ArrayTranslator::setArray(const QVector<qint64>& array)
{
    if (propertyState().type() != StateTypes::Int64Array) {
        qCDebug(log_vyx_statemap_translator) << "Int64Array: Wrong Type";
        return;
    }
    if (array.size() > INT32_MAX / 8) {
        return;
    }
    char* d = nullptr;
    State state(StateTypes::Int64Array, array.size() * 8, &d);
    for (int i = 0; i < array.size(); ++i) {
        putInt64(d, 8 * i, array.at(i));
    }
    sendStateReplace(state);
}

void Int64ArrayTranslator::toJson(QJsonObject& json, State state)
{
    QJsonArray data;
    const int count = state.data() ? state.size() / 8 : 0;
    for (int i = 0; i < count; ++i) {
        data.append(static_cast<double>(readInt64(state.data(), 8 * i)));
    }
    json.insert(QStringLiteral("data"), data);
}

void Int64ArrayTranslator::fromJson(QJsonObject json)
{
    const QJsonArray data = json.value(QStringLiteral("data")).toArray();
    QVector<qint64> array;
    array.reserve(data.size());
    for (const QJsonValue& element : data) {
        array.append(saturating::truncateToInt64(element.toDouble(0.0)));
    }
    setArray(array);
}
