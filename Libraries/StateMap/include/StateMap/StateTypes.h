#pragma once

#include "StateMap/State.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <string>

// The type codes of State and the builders of each value type's initial payload. The value codes
// 0 to 27 are the translator factory's ids; 1001 to 1055 are modify operations; -10, 4001 and
// 4002 belong to the property itself. Every builder returns a fresh, fully written payload: the
// bytes a layout leaves unset are zero, so equal values always give equal bytes.
namespace StateTypes {

enum Code : int32_t
{
    PropertyMetaData = -10,
    NoValue = -1,
    NormalizedFloat = 0,
    TwoState = 1,
    ActionHold = 2,
    ActionTrigger = 3,
    StringList = 4,
    SelectableStringList = 5,
    ChildList = 6,
    DeltaAction = 7,
    String = 8,
    Ping = 9,
    Integer = 10,
    BiLinear = 11,
    Time = 12,
    Meter = 13,
    Double = 14,
    ByteArray = 15,
    Color = 16,
    Int64Array = 17,
    TimeCode = 18,
    TimeCodeLength = 19,
    Buffer = 20,
    QhParam = 21,
    Reserved22 = 22,
    BPCLane = 23,
    LockFreeRingBuffer = 24,
    StringMap = 25,
    PlatterMidi = 26,
    Url = 27,

    ModifyFirst = 1001,
    ModifyIntegerValue = 1016,
    ModifyTwoStateValue = 1023,
    ModifyAddChild = 1044,
    ModifyRemoveChild = 1045,
    ModifyPing = 1055,
    ModifyLast = 1055,

    MetaRemoteFilterCount = 4001,
    MetaUserAssignable = 4002,
};

// Whether `type` names a value that a translator class stands for (0 to 27 without 22).
bool isValueType(int32_t type);
// Whether `type` is one of the property's own metadata modifies (4001, 4002).
bool isMetaDataModify(int32_t type);
// Whether a state of this type may come from outside the process (a channel record or a state
// file). A ring-buffer handle only means something inside the process that made it.
bool mayCrossProcess(int32_t type);

// Sizes of the fixed layouts.
constexpr int kNormalizedFloatSize = 88;
constexpr int kBiLinearSize = 96;
constexpr int kTwoStateSize = 160;
constexpr int kDeltaActionSize = 32;
constexpr int kIntegerSize = 48;
constexpr int kMeterSize = 40;
constexpr int kTimeSize = 20;
constexpr int kTimeCodeSize = 12;
constexpr int kPingSize = 8;
constexpr int kDoubleSize = 8;
constexpr int kColorSize = 4;
constexpr int kPlatterMidiSize = 24;
constexpr int kLaneSize = 1024;
constexpr int kRingBufferSize = 20;
constexpr int kStringListHeaderSize = 48;
constexpr int kFormatFieldSize = 32;

// Controller head shared by the controller-driven layouts: change type, take-over type, then the
// flags flashing 0, editable 1, locked 1, show-soft 0.
void writeControllerHead(char* data);

// Type 0: value, default, range, grid, curve code and a printf format of at most 31 bytes (a
// longer one is refused with a warning and stored empty), plus `extraSize` bytes for a subclass.
State normalizedFloat(float value, float defaultValue, float minimum, float maximum, float grid = 0.0f,
    const char* format = "%.0f", int curve = 0, int extraSize = 0, char** data = nullptr);
// Type 11: the type-0 layout with the middle value at byte 88.
State biLinear(
    float value, float defaultValue, float minimum, float middle, float maximum, float grid, const char* format);
// Type 10: value clamped into the range, default as given, stored value the clamped value.
State integer(int value, int minimum, int maximum);
State deltaAction();
State meter();
// Types 1, 2, 3: the 160-byte two-state record. Labels are cut to 31 bytes.
State twoState(
    bool value, bool defaultValue, const char* offText, const char* onText, bool toggles, int32_t type = TwoState);
State actionTrigger(bool value, bool defaultValue, const char* offText, const char* onText);
// Type 4: header, `extraLength` bytes for a subclass, offset table, NUL-terminated texts.
State stringList(int currentIndex, int defaultIndex, const QStringList& texts, int extraLength = 0, bool flag = true,
    char** data = nullptr, int32_t type = StringList);
// Type 5: string list with a selection bitmap in its extra area.
State selectableStringList(
    int currentIndex, int defaultIndex, const QList<int>& selected, const QStringList& texts, bool flag);
// Type 25: string list without texts whose 8-byte extra area starts with `value`.
State stringMap(int value);
// Type 8: the text's bytes, then the re-send flag, then the editable flag 1.
State string(const char* text, uint32_t length, bool resend);
State string(const std::string& text, bool resend);
State emptyString();
// Type 27: the URL's text, then the two flags.
State url(const QUrl& url, bool resend, bool editable);
State time();
// Types 18 and 19: bar, beat and tick normalised with 960 ticks a beat and 4 beats a bar.
State timeCode(int bar, int beat, int tick, int32_t type = TimeCode);
// Type 21: value, second value, integer, text length, text with its zero byte, 3 spare bytes.
State qhParam(float value, float secondValue, const char* text, int integer);
State qhParam(float value);
State doubleValue(double value);
State byteArray();
State int64Array();
State color(const QColor& color);
State buffer(int subType, const char* data, int length);
State ping();
State platterMidi();
// Type 23: 1024 bytes copied from `bytes`, or zeros when none are given.
State lane(const char* bytes = nullptr);
// Type 6: a child list holding `names` without type texts (the empty list when none).
State childList(const QStringList& names = {});

// The translator factory's default for a type code: types 0, 1, 3, 4, 7, 8, 10 and 27 have one;
// every other code gives the empty state.
State defaultFor(int32_t type);

// Clears the transient part of a payload read back from a state file: change type, take-over
// type, lock and show-soft for the controller types, and the true count of the two-state family.
// `bytes` is the payload of `state` (or a copy of it); only `bytes` is written.
void cleanSerializedState(const State& state, char* bytes);

} // namespace StateTypes
