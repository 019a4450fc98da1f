#include "StateMap/SelectableStringListTranslator.h"

#include "StateMap/Saturating.h"
#include "StateMap/StateTypes.h"

#include <QJsonArray>

#include <algorithm>
#include <cstring>

using namespace statebytes;

namespace SLU = StringListTranslatorUtils;

namespace {

constexpr int kCanBeEmpty = 48;
constexpr int kBits = 56;

int bitmapBytes(int count)
{
    return (count + 7) / 8;
}

// Whether the selection bits of all the list's entries lie inside the extra area.
bool hasSelectionArea(const State& state)
{
    if (state.type() != StateTypes::SelectableStringList) {
        return false;
    }
    const int table = SLU::tableOffset(state);
    return table >= kBits + bitmapBytes(SLU::count(state));
}

} // namespace

SelectableStringListTranslator::SelectableStringListTranslator(const vyx::weakptr<Property>& property)
    : StringListTranslator(property)
{ }

SelectableStringListTranslator::SelectableStringListTranslator()
    : StringListTranslator()
{ }

State SelectableStringListTranslator::createInitialState(
    int index, int defaultIndex, const QList<int>& selection, const QStringList& entries, bool canBeEmpty)
{
    return StateTypes::selectableStringList(index, defaultIndex, selection, entries, canBeEmpty);
}

QList<int> SelectableStringListTranslator::selectionFromState(const State& state)
{
    QList<int> selected;
    if (!hasSelectionArea(state)) {
        return selected;
    }
    const int n = SLU::count(state);
    for (int j = 0; j < bitmapBytes(n); ++j) {
        const uint8_t bits = state.readByte(kBits + j);
        for (int b = 0; b < 8; ++b) {
            // Bits past the last entry carry no meaning, whatever a sender put there.
            if ((bits & (1u << b)) != 0 && 8 * j + b < n) {
                selected.append(8 * j + b);
            }
        }
    }
    return selected;
}

int SelectableStringListTranslator::currentIndexFromState(const State& state)
{
    return StringListTranslator::currentIndexFromState(state);
}

void SelectableStringListTranslator::cleanSerializedState(State* state, char* bytes)
{
    StringListTranslator::cleanSerializedState(state, bytes);
}

State SelectableStringListTranslator::modifyState(const State& current, const State& modification)
{
    if (current.type() != StateTypes::SelectableStringList) {
        return current;
    }
    switch (modification.type()) {
    case ModifySelection: {
        const int n = SLU::count(current);
        const int bytes = bitmapBytes(n);
        // The bits are sent whole for the list they were made for; any other length belongs to
        // another list and is not applied.
        if (!hasSelectionArea(current) || modification.size() != bytes) {
            return current;
        }
        char* d = nullptr;
        State next = State::clone(current, &d);
        if (bytes > 0) {
            std::memcpy(d + kBits, modification.data(), static_cast<size_t>(bytes));
            if (n % 8 != 0) {
                d[kBits + bytes - 1]
                    = static_cast<char>(static_cast<uint8_t>(d[kBits + bytes - 1]) & ((1u << (n % 8)) - 1));
            }
        }
        return next;
    }
    case ModifySelectionCanBeEmpty: {
        if (!current.hasBytes(0, kCanBeEmpty + 1) || SLU::tableOffset(current) <= kCanBeEmpty
            || !modification.hasBytes(0, 1)) {
            return current;
        }
        char* d = nullptr;
        State next = State::clone(current, &d);
        d[kCanBeEmpty] = static_cast<char>(modification.readByte(0));
        return next;
    }
    default:
        return StringListTranslator::modifyState(current, modification);
    }
}

bool SelectableStringListTranslator::stateTypeAccepted(int type)
{
    return type == StateTypes::SelectableStringList;
}

QList<int> SelectableStringListTranslator::selection()
{
    return selectionFromState(propertyState());
}

QStringList SelectableStringListTranslator::selectedEntries()
{
    const State current = propertyState();
    QStringList texts;
    for (int index : selectionFromState(current)) {
        texts.append(QString::fromUtf8(SLU::entry(current, index)));
    }
    return texts;
}

bool SelectableStringListTranslator::selectionCanBeEmpty()
{
    const State current = propertyState();
    return current.type() == StateTypes::SelectableStringList && SLU::tableOffset(current) > kCanBeEmpty
        && current.readByte(kCanBeEmpty) != 0;
}

void SelectableStringListTranslator::setSelectionCanBeEmpty(bool canBeEmpty)
{
    const State current = propertyState();
    if (current.type() != StateTypes::SelectableStringList || !current.data()) {
        return;
    }
    if (selectionCanBeEmpty() == canBeEmpty) {
        return;
    }
    sendFlagModify(ModifySelectionCanBeEmpty, canBeEmpty);
}

void SelectableStringListTranslator::sendSelection(const State& current, const QList<int>& selection)
{
    const int n = SLU::count(current);
    char* d = nullptr;
    State modify(ModifySelection, bitmapBytes(n), &d);
    for (int index : selection) {
        if (index >= 0 && index < n) {
            d[index / 8] = static_cast<char>(static_cast<uint8_t>(d[index / 8]) | (1u << (index % 8)));
        }
    }
    sendStateModify(modify);
}

void SelectableStringListTranslator::setSelection(const QList<int>& selection)
{
    const State current = propertyState();
    if (current.type() != StateTypes::SelectableStringList || !current.data()) {
        return;
    }
    if (selection.isEmpty() && !selectionCanBeEmpty()) {
        return;
    }
    sendSelection(current, selection);
}

State SelectableStringListTranslator::buildReplacement(
    const State& current, const QStringList& strings, int index, int defaultIndex, int removedEntry)
{
    if (current.type() != StateTypes::SelectableStringList || !current.data()) {
        return StringListTranslator::buildReplacement(current, strings, index, defaultIndex, removedEntry);
    }
    // A new list keeps the kind of the property: its selection follows the entries that stay.
    QList<int> selected;
    for (int entry : selectionFromState(current)) {
        if (entry == removedEntry) {
            continue;
        }
        selected.append(removedEntry >= 0 && entry > removedEntry ? entry - 1 : entry);
    }
    return createInitialState(index, defaultIndex, selected, strings, selectionCanBeEmpty());
}

void SelectableStringListTranslator::onStateChanged()
{
    emit selectionChanged();
    StringListTranslator::onStateChanged();
}

void SelectableStringListTranslator::toJson(QJsonObject& json, State state)
{
    StringListTranslator::toJson(json, state);
    QJsonArray indices;
    for (int index : selectionFromState(state)) {
        indices.append(index);
    }
    json.insert(QStringLiteral("selection"), indices);
}

void SelectableStringListTranslator::fromJson(QJsonObject json)
{
    QList<int> indices;
    for (const QJsonValue& value : json.value(QStringLiteral("selection")).toArray()) {
        const double number = value.toDouble();
        // Truncated toward zero; numbers no int can hold name no entry.
        if (saturating::fitsInt32(number)) {
            indices.append(saturating::truncateToInt32(number));
        } else {
            indices.append(-1);
        }
    }
    if (!indices.isEmpty() || selectionCanBeEmpty()) {
        setSelection(indices);
    }
    StringListTranslator::fromJson(json);
}
