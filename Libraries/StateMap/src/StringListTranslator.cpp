#include "StateMap/StringListTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/Saturating.h"
#include "StateMap/StateTypes.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace statebytes;

namespace {

constexpr int kHeader = 48;
constexpr int kCount = 24;
constexpr int kDefaultIndex = 28;
constexpr int kCurrentIndex = 32;
constexpr int kStoredIndex = 36;
constexpr int kWrap = 40;
constexpr int kTable = 44;

bool isListType(int type)
{
    return type == StateTypes::StringList || type == StateTypes::SelectableStringList || type == StateTypes::StringMap;
}

int truncatedSteps(float fraction, int count)
{
    const float clamped = std::min(std::max(fraction, 0.0f), 1.0f);
    return static_cast<int>(clamped * static_cast<float>(count - 1) + 0.1f);
}

void reportWrongType()
{
    qCDebug(log_vyx_statemap_translator) << "StringList: Wrong Type";
}

} // namespace

// ---- Layout readers ----------------------------------------------------------------------------

namespace StringListTranslatorUtils {

int tableOffset(const State& state)
{
    if (!state.hasBytes(0, kHeader)) {
        return -1;
    }
    const int32_t table = state.readInt32(kTable);
    return table >= kHeader && table <= state.size() ? table : -1;
}

int count(const State& state)
{
    const int table = tableOffset(state);
    if (table < 0) {
        return 0;
    }
    const int32_t declared = state.readInt32(kCount);
    const int fits = (state.size() - table) / 4;
    return std::max(0, std::min(declared, fits));
}

QByteArray entry(const State& state, int index)
{
    if (index < 0 || index >= count(state)) {
        return QByteArray();
    }
    const int32_t offset = state.readInt32(tableOffset(state) + 4 * index);
    if (offset < 0 || offset >= state.size()) {
        return QByteArray();
    }
    const char* start = state.data() + offset;
    const auto available = static_cast<size_t>(state.size() - offset);
    const void* zero = std::memchr(start, 0, available);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : available;
    return QByteArray(start, static_cast<int>(length));
}

bool packedSpans(const State& state, std::vector<Span>* spans)
{
    const int table = tableOffset(state);
    if (table < 0) {
        return false;
    }
    const int32_t declared = state.readInt32(kCount);
    if (declared < 0 || declared > (state.size() - table) / 4) {
        return false;
    }
    std::vector<Span> result;
    result.reserve(static_cast<size_t>(declared));
    int expected = table + 4 * declared;
    for (int i = 0; i < declared; ++i) {
        const int32_t offset = state.readInt32(table + 4 * i);
        if (offset != expected) {
            return false;
        }
        const int32_t end = i + 1 < declared ? state.readInt32(table + 4 * (i + 1)) : state.size();
        // Each string is followed by its zero byte, which ends right where the next one starts.
        if (end <= offset || end > state.size() || state.readByte(end - 1) != 0) {
            return false;
        }
        result.push_back(Span { offset, end - 1 - offset });
        expected = end;
    }
    if (spans) {
        *spans = std::move(result);
    }
    return true;
}

State rebuild(const State& source, const std::vector<QByteArray>& strings)
{
    const int table = std::max(tableOffset(source), kHeader);
    int64_t size = table + 4 * static_cast<int64_t>(strings.size());
    for (const QByteArray& text : strings) {
        size += text.size() + 1;
    }
    if (size > INT32_MAX) {
        return source;
    }
    char* d = nullptr;
    State next(source.type(), static_cast<int32_t>(size), &d);
    std::memcpy(d, source.data(), static_cast<size_t>(std::min(table, source.size())));
    putInt32(d, kTable, table);
    putInt32(d, kCount, static_cast<int32_t>(strings.size()));
    int offset = table + 4 * static_cast<int>(strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
        putInt32(d, table + 4 * static_cast<int>(i), offset);
        std::memcpy(d + offset, strings[i].constData(), static_cast<size_t>(strings[i].size()));
        offset += strings[i].size() + 1;
    }
    return next;
}

} // namespace StringListTranslatorUtils

namespace SLU = StringListTranslatorUtils;

// ---- Builders ----------------------------------------------------------------------------------

StringListTranslator::StringListTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

StringListTranslator::StringListTranslator()
    : Translator()
{ }

State StringListTranslator::createInitialState(
    int index, int defaultIndex, const std::vector<char>& strings, int extraSize, bool wrap, char** buffer)
{
    QStringList texts;
    size_t start = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (strings[i] == 0) {
            texts.append(QString::fromUtf8(strings.data() + start, static_cast<int>(i - start)));
            start = i + 1;
        }
    }
    if (start < strings.size()) {
        texts.append(QString::fromUtf8(strings.data() + start, static_cast<int>(strings.size() - start)));
    }
    return createInitialState(index, defaultIndex, texts, extraSize, wrap, buffer);
}

State StringListTranslator::createInitialState(
    int index, int defaultIndex, const QStringList& strings, int extraSize, bool wrap, char** buffer)
{
    return StateTypes::stringList(index, defaultIndex, strings, extraSize, wrap, buffer);
}

State StringListTranslator::createInitialStateCStr(
    int index, int defaultIndex, const std::vector<const char*>& strings, int extraSize, bool wrap, char** buffer)
{
    QStringList texts;
    for (const char* text : strings) {
        texts.append(text ? QString::fromUtf8(text) : QString());
    }
    return createInitialState(index, defaultIndex, texts, extraSize, wrap, buffer);
}

QString StringListTranslator::stringFromState(const State& state)
{
    if (!isListType(state.type())) {
        return QString();
    }
    return QString::fromUtf8(SLU::entry(state, state.readInt32(kCurrentIndex)));
}

int StringListTranslator::currentIndexFromState(const State& state)
{
    return state.readInt32(kCurrentIndex);
}

int StringListTranslator::string2int(const char* text, const State& state)
{
    if (!text) {
        return -1;
    }
    const QByteArray wanted(text);
    const int n = SLU::count(state);
    for (int i = 0; i < n; ++i) {
        if (SLU::entry(state, i) == wanted) {
            return i;
        }
    }
    return -1;
}

int StringListTranslator::value2int(float value, int count)
{
    if (count < 2) {
        return 0;
    }
    return static_cast<int>(std::fmaf(static_cast<float>(count - 1), value, 0.5f));
}

float StringListTranslator::value2float(int index, int count)
{
    if (count < 2) {
        return 0.0f;
    }
    return static_cast<float>(index) / static_cast<float>(count - 1);
}

void StringListTranslator::cleanSerializedState(State* state, char* bytes)
{
    if (state && bytes && state->size() >= 8) {
        std::memset(bytes, 0, 8);
    }
}

// ---- Modifies ----------------------------------------------------------------------------------

State StringListTranslator::modifyState(const State& current, const State& modification)
{
    if (!current.hasBytes(0, kHeader)) {
        return current;
    }
    const int32_t code = modification.type();
    const int needed = code == ModifyIndex ? 12 : code == ModifyStoredIndex ? 4 : code == ModifyEditable ? 1 : -1;
    if (needed < 0 || !modification.hasBytes(0, needed)) {
        return current;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    switch (code) {
    case ModifyIndex: {
        putInt32(d, kCurrentIndex, modification.readInt32(0));
        const int32_t takeOver = modification.readInt32(4);
        if (takeOver != -1) {
            putInt32(d, 4, takeOver);
            putInt32(d, 0, modification.readInt32(8));
        }
        break;
    }
    case ModifyStoredIndex:
        putInt32(d, kStoredIndex, modification.readInt32(0));
        break;
    case ModifyEditable:
        d[9] = static_cast<char>(modification.readByte(0));
        break;
    default:
        break;
    }
    return next;
}

// ---- Readers -----------------------------------------------------------------------------------

bool StringListTranslator::stateTypeAccepted(int type)
{
    return type == StateTypes::StringList;
}

State StringListTranslator::acceptedState(bool report)
{
    const State current = propertyState();
    if (!stateTypeAccepted(current.type())) {
        if (report) {
            reportWrongType();
        }
        return State();
    }
    return current;
}

int StringListTranslator::numStrings(const State& state)
{
    return SLU::count(state);
}

int StringListTranslator::numStrings()
{
    const State current = acceptedState(false);
    return current.data() ? numStrings(current) : 0;
}

int StringListTranslator::currentIdx()
{
    const State current = acceptedState(true);
    return current.hasBytes(0, kHeader) ? current.readInt32(kCurrentIndex) : -1;
}

int StringListTranslator::defaultIndex()
{
    const State current = acceptedState(true);
    return current.hasBytes(0, kHeader) ? current.readInt32(kDefaultIndex) : -1;
}

float StringListTranslator::value()
{
    const State current = acceptedState(true);
    if (!current.hasBytes(0, kHeader)) {
        return 0.0f;
    }
    return value2float(current.readInt32(kCurrentIndex), numStrings(current));
}

float StringListTranslator::defaultValue()
{
    const State current = acceptedState(true);
    if (!current.hasBytes(0, kHeader)) {
        return 0.0f;
    }
    return value2float(current.readInt32(kDefaultIndex), numStrings(current));
}

float StringListTranslator::unnormalized()
{
    const State current = acceptedState(true);
    return current.hasBytes(0, kHeader) ? static_cast<float>(current.readInt32(kCurrentIndex)) : 0.0f;
}

bool StringListTranslator::state()
{
    const State current = acceptedState(true);
    return current.hasBytes(0, kHeader) && current.readInt32(kCurrentIndex) != 0;
}

bool StringListTranslator::editable()
{
    const State current = acceptedState(true);
    return current.hasBytes(0, kHeader) ? current.readByte(9) != 0 : true;
}

int StringListTranslator::lastChangeType()
{
    const State current = acceptedState(true);
    return current.hasBytes(0, kHeader) ? current.readInt32(0) : 0;
}

QString StringListTranslator::string()
{
    const State current = acceptedState(false);
    if (!current.hasBytes(0, kHeader)) {
        return QString();
    }
    const int index = current.readInt32(kCurrentIndex);
    if (index < 0 || index >= numStrings(current)) {
        return QString();
    }
    return QString::fromUtf8(SLU::entry(current, index));
}

QStringList StringListTranslator::getQStringList()
{
    const State current = acceptedState(true);
    QStringList strings;
    const int n = SLU::count(current);
    for (int i = 0; i < n; ++i) {
        strings.append(QString::fromUtf8(SLU::entry(current, i)));
    }
    return strings;
}

QString StringListTranslator::getStringList()
{
    const State current = acceptedState(true);
    QStringList strings;
    const int n = current.data() ? numStrings(current) : 0;
    for (int i = 0; i < n; ++i) {
        strings.append(QString::fromUtf8(SLU::entry(current, i)));
    }
    return strings.join(QLatin1Char(','));
}

QStringList StringListTranslator::getTranslatedQStringList()
{
    const State current = acceptedState(true);
    QStringList translated;
    const int n = current.data() ? numStrings(current) : 0;
    for (int i = 0; i < n; ++i) {
        const QByteArray text = SLU::entry(current, i);
        translated.append(QCoreApplication::translate("StringListTranslator", "PropertyValue", text.constData(), 0));
    }
    return translated;
}

QString StringListTranslator::getTranslatedString()
{
    const QByteArray text = string().toUtf8();
    return QCoreApplication::translate("StringListTranslator", "StateTranslator", text.constData(), 0);
}

int StringListTranslator::indexOf(const char* text)
{
    const State current = acceptedState(true);
    return current.data() ? string2int(text, current) : -1;
}

// ---- Writers -----------------------------------------------------------------------------------

void StringListTranslator::sendIndex(int index, uint32_t takeOverType, int32_t changeType)
{
    char* d = nullptr;
    State modify(ModifyIndex, 12, &d);
    putInt32(d, 0, index);
    putUInt32(d, 4, takeOverType);
    putInt32(d, 8, changeType);
    sendStateModify(modify);
}

void StringListTranslator::setValue(float value, unsigned int takeOverType, unsigned int changeType)
{
    const State current = acceptedState(true);
    if (!current.hasBytes(0, kHeader)) {
        return;
    }
    const int n = numStrings(current);
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    sendIndex(value2int(clamped, n), takeOverType, static_cast<int32_t>(changeType));
}

void StringListTranslator::toggle(bool on)
{
    setValue(on ? 1.0f : 0.0f, 0, 0);
}

void StringListTranslator::incValue(float, float limit, float lowLimit, bool roundRobin, bool, double)
{
    const State current = acceptedState(true);
    if (!current.hasBytes(0, kHeader)) {
        return;
    }
    const int n = numStrings(current);
    // 64-bit: a peer's index may sit at the end of the int range.
    int64_t next = static_cast<int64_t>(current.readInt32(kCurrentIndex)) + 1;
    const int upper = truncatedSteps(limit, n);
    if (roundRobin && current.readByte(kWrap) != 0) {
        if (next > upper) {
            next = truncatedSteps(lowLimit, n);
        }
    } else {
        next = std::min<int64_t>(next, upper);
    }
    const float position = std::min(std::max(value2float(saturating::toInt32(next), n), 0.0f), 1.0f);
    sendIndex(value2int(position, n), 0, 1);
}

void StringListTranslator::decValue(float, float limit, float highLimit, bool roundRobin, bool, double)
{
    const State current = acceptedState(true);
    if (!current.hasBytes(0, kHeader)) {
        return;
    }
    const int n = numStrings(current);
    int64_t previous = static_cast<int64_t>(current.readInt32(kCurrentIndex)) - 1;
    const int lower = truncatedSteps(limit, n);
    if (roundRobin && current.readByte(kWrap) != 0) {
        if (previous < lower) {
            previous = truncatedSteps(highLimit, n);
        }
    } else {
        previous = std::max<int64_t>(previous, lower);
    }
    const float position = std::min(std::max(value2float(saturating::toInt32(previous), n), 0.0f), 1.0f);
    sendIndex(value2int(position, n), 0, 2);
}

void StringListTranslator::setValueToDefault()
{
    const State current = acceptedState(true);
    if (current.hasBytes(0, kHeader)) {
        sendIndex(current.readInt32(kDefaultIndex), 0, 3);
    }
}

void StringListTranslator::storeState()
{
    const State current = acceptedState(true);
    if (!current.hasBytes(0, kHeader)) {
        return;
    }
    char* d = nullptr;
    State modify(ModifyStoredIndex, 4, &d);
    putInt32(d, 0, current.readInt32(kCurrentIndex));
    sendStateModify(modify);
}

void StringListTranslator::restoreState()
{
    const State current = acceptedState(true);
    if (current.hasBytes(0, kHeader)) {
        sendIndex(current.readInt32(kStoredIndex), 0, -1);
    }
}

void StringListTranslator::setCurrentIdx(int index)
{
    const State current = acceptedState(true);
    if (!current.hasBytes(0, kHeader)) {
        return;
    }
    if (index >= 0 && index < numStrings(current)) {
        sendIndex(index, 0, -1);
    }
}

void StringListTranslator::setString(const QString& text)
{
    const int position = getQStringList().indexOf(text);
    if (position < 0) {
        return;
    }
    if (stringFromState(propertyState()) == text) {
        return;
    }
    setCurrentIdx(position);
}

void StringListTranslator::setEditable(bool flag)
{
    sendFlagModify(ModifyEditable, flag);
}

State StringListTranslator::buildReplacement(const State&, const QStringList& strings, int index, int defaultIndex, int)
{
    return createInitialState(index, defaultIndex, strings, 0, true);
}

void StringListTranslator::setQStringList(const QStringList& strings)
{
    setQStringListWithIndex(strings, 0, 0);
}

void StringListTranslator::setQStringListWithIndex(const QStringList& strings, int index, int defaultIndex)
{
    sendStateReplace(buildReplacement(propertyState(), strings, index, defaultIndex, -1));
}

void StringListTranslator::appendString(const QString& text)
{
    const State current = propertyState();
    QStringList strings = getQStringList();
    strings.append(text);
    sendStateReplace(buildReplacement(current, strings, currentIdx(), defaultIndex(), -1));
}

bool StringListTranslator::removeOneString(const QString& text)
{
    const State current = propertyState();
    QStringList strings = getQStringList();
    const int position = strings.indexOf(text);
    if (position < 0) {
        return false;
    }
    const int perEntry = stringsPerEntry();
    const int removed = position / perEntry;
    for (int i = 0; i < perEntry && removed * perEntry < strings.size(); ++i) {
        strings.removeAt(removed * perEntry);
    }
    const int remaining = (strings.size() + perEntry - 1) / perEntry;
    int index = currentIdx();
    if (removed < index) {
        --index;
    }
    // Removing the last entry while it is current must not leave the index past the end: it
    // would name no entry and its normalised value would lie above 1.
    int defaultIdx = defaultIndex();
    if (remaining == 0) {
        index = 0;
        defaultIdx = 0;
    } else {
        index = std::min(index, remaining - 1);
        defaultIdx = std::min(defaultIdx, remaining - 1);
    }
    sendStateReplace(buildReplacement(current, strings, index, defaultIdx, removed));
    return true;
}

// ---- Notification and JSON ----------------------------------------------------------------------

void StringListTranslator::onStateChanged()
{
    emit valueChanged();
    emit toggled();
    emit stringChanged();
    emit flashChanged();
    emit editableChanged();
    Translator::onStateChanged();
}

void StringListTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QStringLiteral("string"), stringFromState(state));
}

void StringListTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("string")).toString();
    if (text != string()) {
        setString(text);
    }
}
