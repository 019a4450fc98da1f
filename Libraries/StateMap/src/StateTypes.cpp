#include "StateMap/StateTypes.h"

#include "StateMap/Logging.h"

#include <QByteArray>

#include <algorithm>

using namespace statebytes;

namespace StateTypes {

bool isValueType(int32_t type)
{
    return type >= NormalizedFloat && type <= Url && type != Reserved22;
}

bool isMetaDataModify(int32_t type)
{
    return type == MetaRemoteFilterCount || type == MetaUserAssignable;
}

bool mayCrossProcess(int32_t type)
{
    return type != LockFreeRingBuffer;
}

void writeControllerHead(char* data)
{
    putInt32(data, 0, 0);
    putInt32(data, 4, 0);
    data[8] = 0;
    data[9] = 1;
    data[10] = 1;
    data[11] = 0;
}

namespace {

State buildNormalizedFloat(int32_t type, float value, float defaultValue, float minimum, float maximum, float grid,
    const char* format, int curve, int extraSize, char** out)
{
    char* d = nullptr;
    State state(type, kNormalizedFloatSize + std::max(0, extraSize), &d);
    writeControllerHead(d);
    putDouble(d, 16, 0.0);
    putFloat(d, 24, value);
    putFloat(d, 28, defaultValue);
    putFloat(d, 32, value);
    putFloat(d, 36, defaultValue);
    putFloat(d, 40, minimum);
    putFloat(d, 44, maximum);
    putFloat(d, 48, grid);
    putInt32(d, 52, curve);
    const size_t length = format ? std::strlen(format) : 0;
    if (length < static_cast<size_t>(kFormatFieldSize)) {
        if (length > 0) {
            std::memcpy(d + 56, format, length);
        }
    } else {
        qCWarning(log_vyx_statemap_translator) << "Error: Format string to long ( " << format << " )";
    }
    if (out) {
        *out = d;
    }
    return state;
}

} // namespace

State normalizedFloat(float value, float defaultValue, float minimum, float maximum, float grid, const char* format,
    int curve, int extraSize, char** out)
{
    return buildNormalizedFloat(
        NormalizedFloat, value, defaultValue, minimum, maximum, grid, format, curve, extraSize, out);
}

State biLinear(
    float value, float defaultValue, float minimum, float middle, float maximum, float grid, const char* format)
{
    char* d = nullptr;
    State state = buildNormalizedFloat(
        BiLinear, value, defaultValue, minimum, maximum, grid, format, 0, kBiLinearSize - kNormalizedFloatSize, &d);
    putFloat(d, 88, middle);
    return state;
}

State integer(int value, int minimum, int maximum)
{
    int clamped = std::min(value, maximum);
    clamped = std::max(clamped, minimum);
    char* d = nullptr;
    State state(Integer, kIntegerSize, &d);
    writeControllerHead(d);
    putInt32(d, 24, clamped);
    putInt32(d, 28, value);
    putInt32(d, 32, clamped);
    putInt32(d, 36, minimum);
    putInt32(d, 40, maximum);
    return state;
}

State deltaAction()
{
    char* d = nullptr;
    State state(DeltaAction, kDeltaActionSize, &d);
    writeControllerHead(d);
    putFloat(d, 24, 0.0f);
    return state;
}

State meter()
{
    char* d = nullptr;
    State state(Meter, kMeterSize, &d);
    writeControllerHead(d);
    return state;
}

State twoState(bool value, bool defaultValue, const char* offText, const char* onText, bool toggles, int32_t type)
{
    char* d = nullptr;
    State state(type, kTwoStateSize, &d);
    writeControllerHead(d);
    d[24] = value ? 1 : 0;
    d[25] = defaultValue ? 1 : 0;
    d[27] = toggles ? 1 : 0;
    putFixedText(d, 28, 32, offText);
    putFixedText(d, 60, 32, onText);
    putFixedText(d, 92, 64, "Unassigned");
    putInt32(d, 156, value ? 1 : 0);
    return state;
}

State actionTrigger(bool value, bool defaultValue, const char* offText, const char* onText)
{
    return twoState(value, defaultValue, offText, onText, false, ActionTrigger);
}

State stringList(
    int currentIndex, int defaultIndex, const QStringList& texts, int extraLength, bool flag, char** out, int32_t type)
{
    extraLength = std::max(0, extraLength);
    QList<QByteArray> encoded;
    int textBytes = 0;
    for (const QString& text : texts) {
        encoded.append(text.toUtf8());
        textBytes += encoded.last().size() + 1;
    }
    const int count = encoded.size();
    const int tableOffset = kStringListHeaderSize + extraLength;
    char* d = nullptr;
    State state(type, tableOffset + 4 * count + textBytes, &d);
    d[9] = 1;
    putInt32(d, 24, count);
    putInt32(d, 28, defaultIndex);
    putInt32(d, 32, currentIndex);
    d[40] = flag ? 1 : 0;
    putInt32(d, 44, tableOffset);
    int textOffset = tableOffset + 4 * count;
    for (int i = 0; i < count; ++i) {
        putInt32(d, tableOffset + 4 * i, textOffset);
        std::memcpy(d + textOffset, encoded[i].constData(), static_cast<size_t>(encoded[i].size()));
        textOffset += encoded[i].size() + 1;
    }
    if (out) {
        *out = d;
    }
    return state;
}

State selectableStringList(
    int currentIndex, int defaultIndex, const QList<int>& selected, const QStringList& texts, bool flag)
{
    const int count = texts.size();
    const int bitmapBytes = (count + 7) / 8;
    char* d = nullptr;
    State state = stringList(currentIndex, defaultIndex, texts, 8 + bitmapBytes, true, &d, SelectableStringList);
    d[48] = flag ? 1 : 0;
    putInt32(d, 52, 56);
    QList<int> chosen = selected;
    if (!flag && count > 0 && chosen.isEmpty()) {
        chosen.append(0);
    }
    for (int index : chosen) {
        if (index >= 0 && index < count) {
            d[56 + index / 8] = static_cast<char>(static_cast<unsigned char>(d[56 + index / 8]) | (1u << (index % 8)));
        }
    }
    return state;
}

State stringMap(int value)
{
    char* d = nullptr;
    State state = stringList(0, 0, {}, 8, true, &d, StringMap);
    putInt32(d, 48, value);
    return state;
}

State string(const char* text, uint32_t length, bool resend)
{
    const auto size = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX - 2) + 2);
    char* d = nullptr;
    State state(String, size, &d);
    if (text && size > 2) {
        std::memcpy(d, text, static_cast<size_t>(size - 2));
    }
    d[size - 2] = resend ? 1 : 0;
    d[size - 1] = 1;
    return state;
}

State string(const std::string& text, bool resend)
{
    return string(text.data(), static_cast<uint32_t>(text.size()), resend);
}

State emptyString()
{
    return string(nullptr, 0, false);
}

State url(const QUrl& url, bool resend, bool editable)
{
    const QByteArray text = url.toString().toUtf8();
    char* d = nullptr;
    State state(Url, text.size() + 2, &d);
    std::memcpy(d, text.constData(), static_cast<size_t>(text.size()));
    d[text.size()] = resend ? 1 : 0;
    d[text.size() + 1] = editable ? 1 : 0;
    return state;
}

State time()
{
    return State(Time, kTimeSize);
}

State timeCode(int bar, int beat, int tick, int32_t type)
{
    const int beats = beat + tick / 960;
    char* d = nullptr;
    State state(type, kTimeCodeSize, &d);
    putInt32(d, 0, bar + beats / 4);
    putInt32(d, 4, beats % 4);
    putInt32(d, 8, tick % 960);
    return state;
}

State qhParam(float value, float secondValue, const char* text, int integer)
{
    const int length = text ? static_cast<int>(std::min<size_t>(std::strlen(text), 1u << 20)) : 0;
    char* d = nullptr;
    State state(QhParam, 20 + length, &d);
    putFloat(d, 0, value);
    putFloat(d, 4, secondValue);
    putInt32(d, 8, integer);
    putInt32(d, 12, length);
    if (length > 0) {
        std::memcpy(d + 16, text, static_cast<size_t>(length));
    }
    return state;
}

State qhParam(float value)
{
    return qhParam(value, value, nullptr, 0);
}

State doubleValue(double value)
{
    char* d = nullptr;
    State state(Double, kDoubleSize, &d);
    putDouble(d, 0, value);
    return state;
}

State byteArray()
{
    return State(ByteArray, 0);
}

State int64Array()
{
    return State(Int64Array, 0);
}

State color(const QColor& color)
{
    char* d = nullptr;
    State state(Color, kColorSize, &d);
    d[0] = static_cast<char>(color.alpha());
    d[1] = static_cast<char>(color.red());
    d[2] = static_cast<char>(color.green());
    d[3] = static_cast<char>(color.blue());
    return state;
}

State buffer(int subType, const char* data, int length)
{
    length = std::max(0, length);
    char* d = nullptr;
    State state(Buffer, 4 + length, &d);
    putInt32(d, 0, subType);
    if (length > 0 && data) {
        std::memcpy(d + 4, data, static_cast<size_t>(length));
    }
    return state;
}

State ping()
{
    return State(Ping, kPingSize);
}

State platterMidi()
{
    return State(PlatterMidi, kPlatterMidiSize);
}

State lane(const char* bytes)
{
    char* d = nullptr;
    State state(BPCLane, kLaneSize, &d);
    if (bytes) {
        std::memcpy(d, bytes, kLaneSize);
    }
    return state;
}

State childList(const QStringList& names)
{
    // Each name gets type size 4 and four zero bytes, an empty type text; a list whose entries
    // have type size 0 reads the same.
    constexpr int kEmptyTypeSize = 4;
    QList<QByteArray> encoded;
    int size = 4;
    for (const QString& name : names) {
        encoded.append(name.toUtf8());
        size += 4 + encoded.last().size() + 1 + 4 + kEmptyTypeSize;
    }
    char* d = nullptr;
    State state(ChildList, size, &d);
    std::memset(d, 0, static_cast<size_t>(size));
    putInt32(d, 0, encoded.size());
    int offset = 4;
    for (const QByteArray& name : encoded) {
        putInt32(d, offset, name.size() + 1);
        offset += 4;
        std::memcpy(d + offset, name.constData(), static_cast<size_t>(name.size()));
        offset += name.size() + 1;
        putInt32(d, offset, kEmptyTypeSize);
        offset += 4 + kEmptyTypeSize;
    }
    return state;
}

State defaultFor(int32_t type)
{
    switch (type) {
    case NormalizedFloat:
        return normalizedFloat(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, "%.0f", 0, 0);
    case TwoState:
        return twoState(false, false, "No", "Yes", false);
    case ActionTrigger:
        return actionTrigger(false, false, "Off", "On");
    case StringList:
        return stringList(0, 0, {}, 0, true);
    case DeltaAction:
        return deltaAction();
    case String:
        return emptyString();
    case Integer:
        return integer(0, -16777216, 16777216);
    case Url:
        return url(QUrl(), false, true);
    default:
        return State();
    }
}

void cleanSerializedState(const State& state, char* bytes)
{
    if (!bytes) {
        return;
    }
    const int32_t size = state.size();
    switch (state.type()) {
    case NormalizedFloat:
    case DeltaAction:
    case BiLinear:
    case TwoState:
    case ActionHold:
    case ActionTrigger:
        if (size >= 12) {
            std::memset(bytes, 0, 8);
            putInt16(bytes, 10, 1);
        }
        if (state.type() >= TwoState && state.type() <= ActionTrigger && size >= 160) {
            putInt32(bytes, 156, 0);
        }
        break;
    case StringList:
        if (size >= 8) {
            std::memset(bytes, 0, 8);
        }
        break;
    default:
        break;
    }
}

} // namespace StateTypes
