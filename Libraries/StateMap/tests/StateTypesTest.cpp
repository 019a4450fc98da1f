// Golden bytes of the state layouts: these payloads go byte for byte into state files, channel
// records and peers, so every field offset is pinned here. Expected bytes are written from the
// field tables, little-endian, one field per string literal.
#include "StateMap/StateTypes.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/TranslatorFactory.h"

#include "StateMapTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace statemaptest;

namespace {

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

QByteArray text(const char* s, int width)
{
    QByteArray field(s);
    field.append(zeros(width - field.size()));
    return field;
}

const QByteArray kHead = hex("00000000"
                             "00000000"
                             "00"
                             "01"
                             "01"
                             "00");

} // namespace

TEST(State, CopySharesBytesAndCloneDoesNot)
{
    char* d = nullptr;
    State original(StateTypes::Double, 8, &d);
    d[0] = 42;
    const State copy = original;
    EXPECT_TRUE(copy.sharesBytesWith(original));
    const State deep = State::clone(original);
    EXPECT_FALSE(deep.sharesBytesWith(original));
    EXPECT_TRUE(deep.equals(original));
    EXPECT_EQ(bytesOf(deep), bytesOf(original));

    const State empty = State::clone(State(StateTypes::ByteArray, 0));
    EXPECT_EQ(empty.type(), StateTypes::ByteArray);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.data(), nullptr);

    const State none;
    EXPECT_EQ(none.type(), -1);
    EXPECT_EQ(none.size(), 0);
}

TEST(State, NewBytesAreZeroAndReadersStayInside)
{
    State state(StateTypes::Buffer, 64);
    EXPECT_EQ(bytesOf(state), zeros(64));
    // Readers never look past the payload, whatever offset a hostile layout names.
    EXPECT_EQ(state.readInt32(62), 0);
    EXPECT_EQ(state.readDouble(60), 0.0);
    EXPECT_EQ(state.readByte(64), 0);
    EXPECT_EQ(state.readInt32(-4), 0);
    EXPECT_FALSE(state.hasBytes(60, 8));
    EXPECT_TRUE(state.hasBytes(56, 8));
}

TEST(StateTypes, ControllerLayouts)
{
    // Type 10 default: value 0, default 0, stored 0, minimum -2^24, maximum 2^24.
    EXPECT_EQ(bytesOf(StateTypes::defaultFor(10)),
        kHead + zeros(12)
            + hex("00000000"
                  "00000000"
                  "00000000"
                  "000000ff"
                  "00000001"
                  "00000000"));
    // Integer builder clamps the value and the stored value, not the default.
    EXPECT_EQ(bytesOf(StateTypes::integer(20, 0, 10)),
        kHead + zeros(12)
            + hex("0a000000"
                  "14000000"
                  "0a000000"
                  "00000000"
                  "0a000000"
                  "00000000"));

    // Type 0 default: value, default, soft and stored 0, range 0..1, grid 0, curve 0, "%.0f".
    const State nf = StateTypes::defaultFor(0);
    EXPECT_EQ(nf.type(), 0);
    EXPECT_EQ(bytesOf(nf),
        kHead + zeros(4) + zeros(8)
            + hex("00000000"
                  "00000000"
                  "00000000"
                  "00000000")
            + hex("00000000"
                  "0000803f"
                  "00000000"
                  "00000000")
            + text("%.0f", 32));

    // Type 11: 96 bytes, middle value at 88, four zero bytes after it.
    const State bl = StateTypes::biLinear(0.5f, 0.25f, 0.0f, 5.0f, 10.0f, 0.0f, "%.1f");
    EXPECT_EQ(bl.type(), 11);
    EXPECT_EQ(bl.size(), 96);
    EXPECT_EQ(bytesOf(bl).mid(24, 24),
        hex("0000003f"
            "0000803e"
            "0000003f"
            "0000803e"
            "00000000"
            "00002041"));
    EXPECT_EQ(bytesOf(bl).mid(88),
        hex("0000a040"
            "00000000"));

    EXPECT_EQ(bytesOf(StateTypes::deltaAction()), kHead + zeros(20));
    EXPECT_EQ(StateTypes::deltaAction().type(), 7);
    EXPECT_EQ(bytesOf(StateTypes::meter()), kHead + zeros(28));
    EXPECT_EQ(StateTypes::meter().type(), 13);
}

TEST(StateTypes, TwoStateFamily)
{
    const QByteArray yesNo = kHead + zeros(12)
        + hex("00"
              "00"
              "00"
              "00")
        + text("No", 32) + text("Yes", 32) + text("Unassigned", 64) + hex("00000000");
    EXPECT_EQ(bytesOf(StateTypes::defaultFor(1)), yesNo);
    EXPECT_EQ(StateTypes::defaultFor(1).type(), 1);

    const State trigger = StateTypes::defaultFor(3);
    EXPECT_EQ(trigger.type(), 3);
    EXPECT_EQ(bytesOf(trigger).mid(28, 64), text("Off", 32) + text("On", 32));

    // On at creation: value, toggle flag and a true count of 1.
    const State on = StateTypes::twoState(true, false, "a", "b", true, StateTypes::ActionHold);
    EXPECT_EQ(on.type(), 2);
    EXPECT_EQ(bytesOf(on).mid(24, 4),
        hex("01"
            "00"
            "00"
            "01"));
    EXPECT_EQ(bytesOf(on).mid(156), hex("01000000"));

    // A label longer than its field is cut so that its zero byte still fits.
    const State longLabel = StateTypes::twoState(false, false, "0123456789012345678901234567890123456789", "x", false);
    EXPECT_EQ(bytesOf(longLabel).mid(28, 32), QByteArray("0123456789012345678901234567890") + zeros(1));
}

TEST(StateTypes, ListLayouts)
{
    // Type 4 default: empty list, editable, wrap flag, table right after the header.
    EXPECT_EQ(bytesOf(StateTypes::defaultFor(4)),
        zeros(8)
            + hex("00"
                  "01")
            + zeros(14)
            + hex("00000000"
                  "00000000"
                  "00000000"
                  "00000000")
            + hex("01"
                  "000000"
                  "30000000"));

    const State list = StateTypes::stringList(1, 0, { "a", "bc" }, 0, true);
    EXPECT_EQ(list.size(), 61);
    EXPECT_EQ(bytesOf(list).mid(24),
        hex("02000000"
            "00000000"
            "01000000"
            "00000000"
            "01000000"
            "30000000"
            "38000000"
            "3a000000"
            "6100"
            "626300"));

    // Type 5: flag byte 40 set, own flag at 48, bitmap offset 56, one bit per selected text.
    const State selectable = StateTypes::selectableStringList(0, 0, { 1 }, { "x", "y", "z" }, false);
    EXPECT_EQ(selectable.type(), 5);
    EXPECT_EQ(selectable.size(), 75);
    EXPECT_EQ(bytesOf(selectable).mid(40),
        hex("01000000"
            "39000000"
            "00000000"
            "38000000"
            "02"
            "45000000"
            "47000000"
            "49000000"
            "7800"
            "7900"
            "7a00"));
    // No selection given for a list that must not be empty: the first entry is selected.
    EXPECT_EQ(bytesOf(StateTypes::selectableStringList(0, 0, {}, { "x", "y" }, false)).at(56), 1);

    const State map = StateTypes::stringMap(5);
    EXPECT_EQ(map.type(), 25);
    EXPECT_EQ(bytesOf(map).mid(40),
        hex("01000000"
            "38000000"
            "05000000"
            "00000000"));

    // Type 6: count, then per child name size, name, type size and an empty type text.
    EXPECT_EQ(bytesOf(StateTypes::childList()), hex("00000000"));
    EXPECT_EQ(bytesOf(StateTypes::childList({ "a", "bc" })),
        hex("02000000"
            "02000000"
            "6100"
            "04000000"
            "00000000"
            "03000000"
            "626300"
            "04000000"
            "00000000"));
}

TEST(StateTypes, SmallLayouts)
{
    EXPECT_EQ(bytesOf(StateTypes::string("abc", 3, false)),
        hex("616263"
            "00"
            "01"));
    EXPECT_EQ(bytesOf(StateTypes::defaultFor(8)),
        hex("00"
            "01"));
    EXPECT_EQ(bytesOf(StateTypes::url(QUrl("http://a/b"), true, false)),
        QByteArray("http://a/b")
            + hex("01"
                  "00"));
    EXPECT_EQ(bytesOf(StateTypes::defaultFor(27)),
        hex("00"
            "01"));
    EXPECT_EQ(StateTypes::defaultFor(27).type(), 27);

    // bar 0, beat 5, tick 1930 normalises to bar 1, beat 3, tick 10.
    EXPECT_EQ(bytesOf(StateTypes::timeCode(0, 5, 1930)),
        hex("01000000"
            "03000000"
            "0a000000"));
    EXPECT_EQ(StateTypes::timeCode(0, 0, 0, StateTypes::TimeCodeLength).type(), 19);

    EXPECT_EQ(bytesOf(StateTypes::qhParam(0.5f, 0.25f, "ab", 3)),
        hex("0000003f"
            "0000803e"
            "03000000"
            "02000000"
            "616200"
            "000000"));
    EXPECT_EQ(bytesOf(StateTypes::qhParam(0.5f)),
        hex("0000003f"
            "0000003f"
            "00000000"
            "00000000"
            "00"
            "000000"));

    EXPECT_EQ(bytesOf(StateTypes::doubleValue(1.5)), hex("000000000000f83f"));
    EXPECT_EQ(bytesOf(StateTypes::color(QColor(0x11, 0x22, 0x33, 0x44))),
        hex("44"
            "11"
            "22"
            "33"));
    EXPECT_EQ(bytesOf(StateTypes::buffer(7, "xy", 2)),
        hex("07000000"
            "7879"));
    EXPECT_EQ(StateTypes::byteArray().size(), 0);
    EXPECT_EQ(StateTypes::int64Array().type(), 17);
    EXPECT_EQ(bytesOf(StateTypes::time()), zeros(20));
    EXPECT_EQ(bytesOf(StateTypes::ping()), zeros(8));
    EXPECT_EQ(bytesOf(StateTypes::platterMidi()), zeros(24));
    EXPECT_EQ(bytesOf(StateTypes::lane()), zeros(1024));
}

TEST(StateTypes, FactoryDefaultsOnlyForTheirTypes)
{
    TranslatorFactory factory;
    const int withDefault[] = { 0, 1, 3, 4, 7, 8, 10, 27 };
    for (int type = -2; type <= 30; ++type) {
        const State state = factory.createInitialState(type);
        const bool expected = std::find(std::begin(withDefault), std::end(withDefault), type) != std::end(withDefault);
        EXPECT_EQ(state.type() != -1, expected) << "type " << type;
        if (expected) {
            EXPECT_EQ(state.type(), type);
        } else {
            EXPECT_EQ(state.size(), 0);
        }
    }
}

TEST(StateTypes, FormatFieldHoldsAtMost31Bytes)
{
    testsupport::LogCapture log;
    const std::string fits(31, 'f');
    EXPECT_EQ(
        bytesOf(StateTypes::normalizedFloat(0, 0, 0, 1, 0, fits.c_str())).mid(56), QByteArray(fits.c_str()) + zeros(1));
    EXPECT_FALSE(log.contains("Format string to long"));

    const std::string tooLong(32, 'f');
    EXPECT_EQ(bytesOf(StateTypes::normalizedFloat(0, 0, 0, 1, 0, tooLong.c_str())).mid(56), zeros(32));
    EXPECT_TRUE(log.contains(QtWarningMsg, "Error: Format string to long ( "));
}

TEST(StateTypes, CleanSerializedStateClearsOnlyTransientBytes)
{
    struct Case
    {
        State state;
        QByteArray expectedHead; // bytes 0..11 after cleaning
        bool clearsTrueCount;
    };
    // Dirty heads: change type 2, take-over type 3, flashing 1, editable 1, lock 0, show-soft 1.
    const QByteArray dirty = hex("02000000"
                                 "03000000"
                                 "01"
                                 "01"
                                 "00"
                                 "01");
    const QByteArray cleaned = hex("00000000"
                                   "00000000"
                                   "01"
                                   "01"
                                   "01"
                                   "00");
    const Case cases[] = {
        { StateTypes::normalizedFloat(0.5f, 0, 0, 1), cleaned, false },
        { StateTypes::deltaAction(), cleaned, false },
        { StateTypes::biLinear(0, 0, 0, 1, 2, 0, "%f"), cleaned, false },
        { StateTypes::twoState(true, false, "a", "b", false), cleaned, true },
        { StateTypes::twoState(true, false, "a", "b", false, StateTypes::ActionTrigger), cleaned, true },
        { StateTypes::integer(1, 0, 5), dirty, false },
        { StateTypes::meter(), dirty, false },
    };
    for (const Case& c : cases) {
        char* bytes = nullptr;
        State copy = State::clone(c.state, &bytes);
        std::memcpy(bytes, dirty.constData(), 12);
        TranslatorFactory().cleanSerializedState(&copy, bytes);
        EXPECT_EQ(bytesOf(copy).left(12), c.expectedHead) << "type " << c.state.type();
        if (c.state.size() >= 160) {
            EXPECT_EQ(copy.readInt32(156), c.clearsTrueCount ? 0 : 1);
        }
    }
    // String lists lose their change and take-over types only; doubles are left alone.
    char* bytes = nullptr;
    State list = State::clone(StateTypes::stringList(0, 0, { "a" }), &bytes);
    std::memcpy(bytes, dirty.constData(), 12);
    TranslatorFactory().cleanSerializedState(&list, bytes);
    EXPECT_EQ(bytesOf(list).left(12), zeros(8) + dirty.mid(8, 4));
    State value = State::clone(StateTypes::doubleValue(2.0), &bytes);
    const QByteArray before = bytesOf(value);
    TranslatorFactory().cleanSerializedState(&value, bytes);
    EXPECT_EQ(bytesOf(value), before);
}

TEST(StateTypes, RingBufferHandleResolvesOnlyInThisProcess)
{
    const State ring = LockFreeRingBufferTranslator::createInitialState(256);
    EXPECT_EQ(ring.type(), 24);
    EXPECT_EQ(ring.size(), 20);
    // Handle, capacity, then three zero words; no address ever sits in the bytes.
    EXPECT_NE(ring.readUInt32(0), 0u);
    EXPECT_EQ(bytesOf(ring).mid(4), hex("00010000") + zeros(12));
    char* storage = LockFreeRingBufferTranslator::storageFromState(ring);
    ASSERT_NE(storage, nullptr);
    storage[255] = 1; // the whole capacity is usable

    // A handle this process never made, as a peer or a file could send it, resolves to nothing.
    char* d = nullptr;
    State forged(StateTypes::LockFreeRingBuffer, 20, &d);
    statebytes::putUInt32(d, 0, 0xdeadbeef);
    EXPECT_EQ(LockFreeRingBufferTranslator::storageFromState(forged), nullptr);
    EXPECT_FALSE(StateTypes::mayCrossProcess(StateTypes::LockFreeRingBuffer));
    EXPECT_TRUE(StateTypes::mayCrossProcess(StateTypes::String));
}

TEST(ChildListLayout, AddAndRemoveCommands)
{
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> property = map->getProperty("/N/children");
    property->replace(ChildListTranslator::createInitialState(), true);
    vyx::refptr<ChildListTranslator> list = property->translatorAs<ChildListTranslator>();
    ASSERT_TRUE(list);

    // Adding "a" without a type to the empty list gives the 14 bytes of the format's example.
    list->addChild("a");
    EXPECT_EQ(bytesOf(property->state()),
        hex("01000000"
            "02000000"
            "6100"
            "00000000"));
    list->addChild("bc", "Node");
    EXPECT_EQ(list->childTypeAt(1), "Node");
    EXPECT_EQ(list->childTypeAt(0), "");
    EXPECT_EQ(list->children(), QStringList({ "a", "bc" }));

    // An add on a size-0 child list treats it as the empty list.
    const State grown = list->modifyState(State(StateTypes::ChildList, 0), CLTUtils::makeAddChild("z", nullptr));
    EXPECT_EQ(bytesOf(grown),
        hex("01000000"
            "02000000"
            "7a00"
            "00000000"));

    list->removeChild(0);
    EXPECT_EQ(bytesOf(property->state()),
        hex("01000000"
            "03000000"
            "626300"
            "05000000"
            "4e6f646500"));
    list->removeChild(1); // out of range: nothing sent
    EXPECT_EQ(list->numChildren(), 1);
    list->removeChild(0);
    EXPECT_EQ(bytesOf(property->state()), hex("00000000"));

    // Duplicates are listed twice and removing by name removes every one of them.
    list->addChild("d");
    list->addChild("e");
    list->addChild("d");
    list->removeChild(std::string("d"));
    EXPECT_EQ(list->children(), QStringList({ "e" }));

    // An unknown command leaves the list as it is instead of dropping every child.
    const State current = property->state();
    EXPECT_TRUE(list->modifyState(current, State(1099, 0)).equals(current));
    // Truncated or lying commands change nothing.
    char* d = nullptr;
    State lying(StateTypes::ModifyAddChild, 10, &d);
    statebytes::putInt32(d, 0, 100);
    EXPECT_TRUE(list->modifyState(current, lying).equals(current));
    EXPECT_TRUE(list->modifyState(current, State(StateTypes::ModifyRemoveChild, 2)).equals(current));
}
