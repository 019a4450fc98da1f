#include "StateMap/ChildListTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <algorithm>
#include <cstring>

using namespace statebytes;

namespace {

struct Entry
{
    int offset = 0; // of the entry's name size field
    int length = 0; // of the whole entry
    int nameOffset = 0;
    int nameSize = 0;
    int typeOffset = 0;
    int typeSize = 0;
};

// Reads the entry starting at `offset`; false when it does not fit into the payload.
bool readEntry(const State& list, int offset, Entry* entry)
{
    if (!list.hasBytes(offset, 4)) {
        return false;
    }
    const int32_t nameSize = list.readInt32(offset);
    if (nameSize < 0 || !list.hasBytes(offset + 4, nameSize)) {
        return false;
    }
    const int typeField = offset + 4 + nameSize;
    if (!list.hasBytes(typeField, 4)) {
        return false;
    }
    const int32_t typeSize = list.readInt32(typeField);
    if (typeSize < 0 || !list.hasBytes(typeField + 4, typeSize)) {
        return false;
    }
    entry->offset = offset;
    entry->nameOffset = offset + 4;
    entry->nameSize = nameSize;
    entry->typeOffset = typeField + 4;
    entry->typeSize = typeSize;
    entry->length = 8 + nameSize + typeSize;
    return true;
}

// A text field up to its zero byte (or its end when it has none).
std::string fieldText(const State& list, int offset, int size)
{
    if (size <= 0) {
        return std::string();
    }
    const char* begin = list.data() + offset;
    const void* zero = std::memchr(begin, 0, static_cast<size_t>(size));
    const size_t length
        = zero ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : static_cast<size_t>(size);
    return std::string(begin, length);
}

bool locate(const State& list, int index, Entry* entry)
{
    const int n = CLTUtils::count(list);
    if (index < 0 || index >= n) {
        return false;
    }
    int offset = 4;
    for (int i = 0; i <= index; ++i) {
        if (!readEntry(list, offset, entry)) {
            return false;
        }
        offset += entry->length;
    }
    return true;
}

} // namespace

namespace CLTUtils {

State makeAddChild(const char* name, const char* type)
{
    const int nameSize = name ? static_cast<int>(std::strlen(name)) + 1 : 0;
    const int typeSize = type ? static_cast<int>(std::strlen(type)) + 1 : 0;
    char* d = nullptr;
    State command(StateTypes::ModifyAddChild, 8 + nameSize + typeSize, &d);
    putInt32(d, 0, nameSize);
    putInt32(d, 4, typeSize);
    if (nameSize > 0) {
        std::memcpy(d + 8, name, static_cast<size_t>(nameSize));
    }
    if (typeSize > 0) {
        std::memcpy(d + 8 + nameSize, type, static_cast<size_t>(typeSize));
    }
    return command;
}

State makeRemoveChild(int index)
{
    char* d = nullptr;
    State command(StateTypes::ModifyRemoveChild, 4, &d);
    putInt32(d, 0, index);
    return command;
}

int count(const State& list)
{
    if (!list.hasBytes(0, 4)) {
        return 0;
    }
    // Every entry takes at least its two size fields: a count beyond that is a lie, and believing
    // it would make every walk over the list spin through entries that are not there.
    const int32_t n = list.readInt32(0);
    const int32_t possible = (list.size() - 4) / 8;
    return n > 0 ? std::min(n, possible) : 0;
}

std::vector<Child> entries(const State& list)
{
    std::vector<Child> result;
    const int n = count(list);
    result.reserve(static_cast<size_t>(n));
    int offset = 4;
    Entry entry;
    for (int i = 0; i < n; ++i) {
        if (!readEntry(list, offset, &entry)) {
            break;
        }
        Child child;
        child.name = fieldText(list, entry.nameOffset, entry.nameSize);
        child.type = fieldText(list, entry.typeOffset, entry.typeSize);
        child.hasType = entry.typeSize > 0;
        result.push_back(std::move(child));
        offset += entry.length;
    }
    return result;
}

bool entryAt(const State& list, int index, std::string* name, std::string* type, bool* hasType)
{
    Entry entry;
    if (!locate(list, index, &entry)) {
        return false;
    }
    if (name) {
        *name = fieldText(list, entry.nameOffset, entry.nameSize);
    }
    if (type) {
        *type = fieldText(list, entry.typeOffset, entry.typeSize);
    }
    if (hasType) {
        *hasType = entry.typeSize > 0;
    }
    return true;
}

bool isWellFormed(const State& list)
{
    if (list.size() == 0) {
        return true;
    }
    if (!list.hasBytes(0, 4) || list.readInt32(0) < 0 || list.readInt32(0) > count(list)) {
        return false;
    }
    const int n = list.readInt32(0);
    int offset = 4;
    Entry entry;
    for (int i = 0; i < n; ++i) {
        if (!readEntry(list, offset, &entry)) {
            return false;
        }
        offset += entry.length;
    }
    return offset == list.size();
}

} // namespace CLTUtils

ChildListTranslator::ChildListTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

ChildListTranslator::ChildListTranslator()
    : Translator()
{ }

State ChildListTranslator::createInitialState()
{
    return StateTypes::childList();
}

State ChildListTranslator::createInitialState(const QStringList& names)
{
    return StateTypes::childList(names);
}

bool ChildListTranslator::checkType(const State& state)
{
    if (state.type() != StateTypes::ChildList) {
        qCDebug(log_vyx_statemap_translator) << "ChildList: Wrong Type";
        return false;
    }
    return true;
}

State ChildListTranslator::modifyState(const State& current, const State& modification)
{
    if (!checkType(current)) {
        return State();
    }
    // A list that does not parse is not extended: appending to it would only bury the damage.
    const State base = current.size() == 0 ? createInitialState() : current;
    if (!CLTUtils::isWellFormed(base)) {
        qCWarning(log_vyx_statemap_translator) << "ChildList: malformed list ignored";
        return current;
    }
    const int n = CLTUtils::count(base);

    if (modification.type() == StateTypes::ModifyAddChild) {
        if (!modification.hasBytes(0, 8)) {
            return current;
        }
        const int32_t nameSize = modification.readInt32(0);
        const int32_t typeSize = modification.readInt32(4);
        if (nameSize < 0 || typeSize < 0 || static_cast<int64_t>(8) + nameSize + typeSize != modification.size()
            || static_cast<int64_t>(base.size()) + modification.size() > INT32_MAX) {
            return current;
        }
        char* d = nullptr;
        State result(StateTypes::ChildList, base.size() + 8 + nameSize + typeSize, &d);
        std::memcpy(d, base.data(), static_cast<size_t>(base.size()));
        putInt32(d, 0, n + 1);
        int offset = base.size();
        putInt32(d, offset, nameSize);
        offset += 4;
        if (nameSize > 0) {
            std::memcpy(d + offset, modification.data() + 8, static_cast<size_t>(nameSize));
            // The name must end in its zero byte whatever the command carried.
            d[offset + nameSize - 1] = 0;
        }
        offset += nameSize;
        putInt32(d, offset, typeSize);
        offset += 4;
        if (typeSize > 0) {
            std::memcpy(d + offset, modification.data() + 8 + nameSize, static_cast<size_t>(typeSize));
            d[offset + typeSize - 1] = 0;
        }
        return result;
    }

    if (modification.type() == StateTypes::ModifyRemoveChild) {
        if (!modification.hasBytes(0, 4)) {
            return current;
        }
        const int32_t index = modification.readInt32(0);
        Entry entry;
        if (!locate(base, index, &entry)) {
            return base;
        }
        char* d = nullptr;
        State result(StateTypes::ChildList, base.size() - entry.length, &d);
        std::memcpy(d, base.data(), static_cast<size_t>(entry.offset));
        const int tail = base.size() - (entry.offset + entry.length);
        if (tail > 0) {
            std::memcpy(d + entry.offset, base.data() + entry.offset + entry.length, static_cast<size_t>(tail));
        }
        putInt32(d, 0, n - 1);
        return result;
    }

    // Any other command leaves the list as it is: answering the empty state here would make the
    // property drop its translator and every child with it.
    return current;
}

void ChildListTranslator::onStateChanged()
{
    emit numChildrenChanged();
    Translator::onStateChanged();
}

int ChildListTranslator::numChildren()
{
    const State state = propertyState();
    if (!checkType(state)) {
        return -1;
    }
    return CLTUtils::count(state);
}

std::string ChildListTranslator::childAt(int index, bool* valid)
{
    const State state = propertyState();
    std::string name;
    const bool ok = checkType(state) && CLTUtils::entryAt(state, index, &name, nullptr);
    if (valid) {
        *valid = ok;
    }
    return name;
}

std::string ChildListTranslator::childTypeAt(int index, bool* valid)
{
    const State state = propertyState();
    std::string type;
    const bool ok = state.type() == StateTypes::ChildList && CLTUtils::entryAt(state, index, nullptr, &type);
    if (valid) {
        *valid = ok;
    }
    return type;
}

bool ChildListTranslator::hasChild(const std::string& name)
{
    const State state = propertyState();
    if (state.type() != StateTypes::ChildList) {
        return false;
    }
    for (const CLTUtils::Child& child : CLTUtils::entries(state)) {
        if (child.name == name) {
            return true;
        }
    }
    return false;
}

void ChildListTranslator::addChild(const std::string& name, const std::string& type)
{
    sendStateModify(CLTUtils::makeAddChild(name.c_str(), type.empty() ? nullptr : type.c_str()));
    emit numChildrenChanged();
}

void ChildListTranslator::removeChild(int index)
{
    bool valid = false;
    const std::string name = childAt(index, &valid);
    if (!valid) {
        return;
    }
    sendStateModify(CLTUtils::makeRemoveChild(index));
    emit numChildrenChanged();
    emit childRemoved(QString::fromLatin1(name.c_str()));
}

void ChildListTranslator::removeChild(const std::string& name)
{
    const State state = propertyState();
    if (!checkType(state)) {
        return;
    }
    std::vector<int> matches;
    const std::vector<CLTUtils::Child> children = CLTUtils::entries(state);
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].name == name) {
            matches.push_back(static_cast<int>(i));
        }
    }
    // Highest index first: each removal shifts every later entry down by one, so ascending
    // indices taken from one snapshot would remove the wrong children after the first.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        removeChild(*it);
    }
}

QStringList ChildListTranslator::children()
{
    const State state = propertyState();
    QStringList names;
    if (state.type() != StateTypes::ChildList) {
        return names;
    }
    for (const CLTUtils::Child& child : CLTUtils::entries(state)) {
        names.append(QString::fromStdString(child.name));
    }
    return names;
}

void ChildListTranslator::toJson(QJsonObject&, State) { }

void ChildListTranslator::fromJson(QJsonObject) { }
