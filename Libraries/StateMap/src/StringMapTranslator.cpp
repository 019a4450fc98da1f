#include "StateMap/StringMapTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <QJsonArray>

#include <algorithm>
#include <cstring>

using namespace statebytes;

namespace SLU = StringListTranslatorUtils;

namespace {

constexpr int kCurrentIndex = 32;
constexpr int kMaximum = 48;
constexpr int kMapTable = 56;

// The strings of a packed map, or false when the state is no map or not packed.
bool mapStrings(const State& state, std::vector<QByteArray>* strings)
{
    std::vector<SLU::Span> spans;
    if (state.type() != StateTypes::StringMap || SLU::tableOffset(state) < kMapTable || !SLU::packedSpans(state, &spans)
        || spans.size() % 2 != 0) {
        return false;
    }
    strings->clear();
    strings->reserve(spans.size());
    for (const SLU::Span& span : spans) {
        strings->emplace_back(state.data() + span.offset, span.length);
    }
    return true;
}

} // namespace

StringMapTranslator::StringMapTranslator(const vyx::weakptr<Property>& property)
    : StringListTranslator(property)
{ }

StringMapTranslator::StringMapTranslator()
    : StringListTranslator()
{ }

// ---- Whole-state editing -----------------------------------------------------------------------

State StringMapTranslator::createInitialState(int maxEntries)
{
    return StateTypes::stringMap(maxEntries);
}

State StringMapTranslator::createInitialState(const std::map<std::string, std::string>& entries)
{
    State state = createInitialState(-1);
    int entry = 0;
    for (const auto& element : entries) {
        state = addEntry(state);
        state = setStringAtIndex(
            state, QByteArray(element.first.data(), static_cast<int>(element.first.size())), 2 * entry);
        state = setStringAtIndex(
            state, QByteArray(element.second.data(), static_cast<int>(element.second.size())), 2 * entry + 1);
        ++entry;
    }
    return state;
}

State StringMapTranslator::addEntry(const State& state)
{
    std::vector<QByteArray> strings;
    if (!mapStrings(state, &strings)) {
        return state;
    }
    strings.emplace_back();
    strings.emplace_back();
    return SLU::rebuild(state, strings);
}

State StringMapTranslator::setStringAtIndex(const State& state, const QByteArray& bytes, int position)
{
    std::vector<QByteArray> strings;
    if (!mapStrings(state, &strings) || position < 0 || position >= static_cast<int>(strings.size())) {
        return state;
    }
    strings[static_cast<size_t>(position)] = bytes;
    return SLU::rebuild(state, strings);
}

State StringMapTranslator::removeEntry(const State& state, int entry)
{
    std::vector<QByteArray> strings;
    if (!mapStrings(state, &strings) || entry < 0
        || 2 * static_cast<int64_t>(entry) + 1 >= static_cast<int64_t>(strings.size())) {
        return state;
    }
    strings.erase(strings.begin() + 2 * entry, strings.begin() + 2 * entry + 2);
    State next = SLU::rebuild(state, strings);
    if (next.data() && !next.sharesBytesWith(state)) {
        putInt32(const_cast<char*>(next.data()), kCurrentIndex, 0);
    }
    return next;
}

int StringMapTranslator::stringLengthAtIndex(const State& state, int position)
{
    std::vector<SLU::Span> spans;
    if (!SLU::packedSpans(state, &spans) || position < 0 || position >= static_cast<int>(spans.size())) {
        return -1;
    }
    return spans[static_cast<size_t>(position)].length;
}

State StringMapTranslator::modifyState(const State& current, const State& modification)
{
    switch (modification.type()) {
    case ModifyAddEntry:
        return addEntry(current);
    case ModifyKey:
    case ModifyValue: {
        if (!modification.hasBytes(0, 4)) {
            return current;
        }
        const int32_t entry = modification.readInt32(0);
        if (entry < 0 || entry >= numStrings(current)) {
            return current;
        }
        const QByteArray bytes(modification.data() + 4, modification.size() - 4);
        return setStringAtIndex(current, bytes, 2 * entry + (modification.type() == ModifyValue ? 1 : 0));
    }
    case ModifyRemoveEntry:
        return modification.hasBytes(0, 4) ? removeEntry(current, modification.readInt32(0)) : current;
    default:
        return StringListTranslator::modifyState(current, modification);
    }
}

// ---- Readers -----------------------------------------------------------------------------------

bool StringMapTranslator::stateTypeAccepted(int type)
{
    return type == StateTypes::StringMap;
}

int StringMapTranslator::numStrings(const State& state)
{
    return SLU::count(state) / 2;
}

int StringMapTranslator::numStrings()
{
    const State current = acceptedState(false);
    return current.data() ? numStrings(current) : 0;
}

State StringMapTranslator::acceptedMap()
{
    const State current = propertyState();
    return current.type() == StateTypes::StringMap && current.data() ? current : State();
}

int StringMapTranslator::maxEntries()
{
    const State current = propertyState();
    if (current.type() != StateTypes::StringMap) {
        qCDebug(log_vyx_statemap_translator) << "StringMap: Wrong Type";
        return -1;
    }
    return SLU::tableOffset(current) > kMaximum + 3 ? current.readInt32(kMaximum) : -1;
}

QString StringMapTranslator::key(unsigned int index)
{
    const State current = acceptedMap();
    if (!current.data() || index >= static_cast<unsigned int>(numStrings(current))) {
        return QString();
    }
    return QString::fromUtf8(SLU::entry(current, 2 * static_cast<int>(index)));
}

QString StringMapTranslator::valueString(unsigned int index)
{
    const State current = acceptedMap();
    if (!current.data() || index >= static_cast<unsigned int>(numStrings(current))) {
        return QString();
    }
    return QString::fromUtf8(SLU::entry(current, 2 * static_cast<int>(index) + 1));
}

QString StringMapTranslator::currentKey()
{
    const State current = acceptedMap();
    const int index = current.readInt32(kCurrentIndex);
    return index >= 0 ? key(static_cast<unsigned int>(index)) : QString();
}

QString StringMapTranslator::currentValue()
{
    const State current = acceptedMap();
    const int index = current.readInt32(kCurrentIndex);
    return index >= 0 ? valueString(static_cast<unsigned int>(index)) : QString();
}

QString StringMapTranslator::string()
{
    return currentKey();
}

State StringMapTranslator::setStringAtIndex(const QByteArray& bytes, int position)
{
    return setStringAtIndex(propertyState(), bytes, position);
}

// ---- Writers -----------------------------------------------------------------------------------

void StringMapTranslator::addEntry()
{
    const State current = acceptedMap();
    if (!current.data()) {
        return;
    }
    const int maximum = maxEntries();
    if (maximum == -1 || maximum != numStrings(current)) {
        sendStateModify(State(ModifyAddEntry, 0));
    }
}

void StringMapTranslator::sendText(int32_t code, unsigned int index, const QString& text)
{
    const State current = acceptedMap();
    if (!current.data() || index >= static_cast<unsigned int>(numStrings(current))) {
        return;
    }
    const QByteArray bytes = text.toUtf8();
    char* d = nullptr;
    State modify(code, 4 + bytes.size(), &d);
    putInt32(d, 0, static_cast<int32_t>(index));
    std::memcpy(d + 4, bytes.constData(), static_cast<size_t>(bytes.size()));
    sendStateModify(modify);
}

void StringMapTranslator::setKey(unsigned int index, const QString& label)
{
    sendText(ModifyKey, index, label);
}

void StringMapTranslator::setValueString(unsigned int index, const QString& value)
{
    sendText(ModifyValue, index, value);
}

void StringMapTranslator::removeEntry(unsigned int index)
{
    const State current = acceptedMap();
    if (!current.data() || index >= static_cast<unsigned int>(numStrings(current))) {
        return;
    }
    char* d = nullptr;
    State modify(ModifyRemoveEntry, 4, &d);
    putInt32(d, 0, static_cast<int32_t>(index));
    sendStateModify(modify);
}

State StringMapTranslator::buildReplacement(
    const State& current, const QStringList& strings, int index, int defaultIndex, int removedEntry)
{
    std::vector<QByteArray> dummy;
    if (!mapStrings(current, &dummy)) {
        return StringListTranslator::buildReplacement(current, strings, index, defaultIndex, removedEntry);
    }
    // A new list keeps the map's kind and its maximum; a lone last key gets an empty value.
    std::vector<QByteArray> encoded;
    for (const QString& text : strings) {
        encoded.push_back(text.toUtf8());
    }
    if (encoded.size() % 2 != 0) {
        encoded.emplace_back();
    }
    char* d = nullptr;
    State base = StateTypes::stringList(index, defaultIndex, {}, 8, true, &d, StateTypes::StringMap);
    putInt32(d, kMaximum, current.readInt32(kMaximum));
    return SLU::rebuild(base, encoded);
}

// ---- JSON --------------------------------------------------------------------------------------

void StringMapTranslator::toJson(QJsonObject& json, State)
{
    const State current = acceptedMap();
    QJsonArray data;
    const int n = current.data() ? numStrings(current) : 0;
    for (int i = 0; i < n; ++i) {
        QJsonObject entry;
        entry.insert(QStringLiteral("key"), QString::fromUtf8(SLU::entry(current, 2 * i)));
        entry.insert(QStringLiteral("value"), QString::fromUtf8(SLU::entry(current, 2 * i + 1)));
        data.append(entry);
    }
    json.insert(QStringLiteral("data"), data);
    json.insert(QStringLiteral("selected"), currentKey());
}

void StringMapTranslator::fromJson(QJsonObject json)
{
    const int maximum = maxEntries();
    // The whole map is built here and sent as one value, so that observers never see it half
    // restored and the maximum holds however many entries the object lists.
    State map = createInitialState(maximum);
    const QString selected = json.value(QStringLiteral("selected")).toString();
    const bool hasSelected = json.contains(QStringLiteral("selected"));
    int selectedEntry = -1;
    int entries = 0;
    for (const QJsonValue& element : json.value(QStringLiteral("data")).toArray()) {
        if (maximum != -1 && entries >= maximum) {
            break;
        }
        const QJsonObject object = element.toObject();
        const QString keyText = object.value(QStringLiteral("key")).toString();
        map = addEntry(map);
        map = setStringAtIndex(map, keyText.toUtf8(), 2 * entries);
        map = setStringAtIndex(map, object.value(QStringLiteral("value")).toString().toUtf8(), 2 * entries + 1);
        if (hasSelected && keyText == selected) {
            selectedEntry = entries;
        }
        ++entries;
    }
    if (selectedEntry > 0) {
        putInt32(const_cast<char*>(map.data()), kCurrentIndex, selectedEntry);
    }
    sendStateReplace(map);
}
