// String lists, selectable lists and string maps share one layout that travels byte for byte to
// peers and files; golden bytes are written from the layout tables.
#include "StateMap/StringListTranslator.h"
#include "StateMap/SelectableStringListTranslator.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringMapTranslator.h"

#include "TextTranslatorTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

QStringList letters(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list.append(QString(QChar('A' + i)));
    }
    return list;
}

using List = TranslatorFixture<StringListTranslator>;
using Selectable = TranslatorFixture<SelectableStringListTranslator>;
using Map = TranslatorFixture<StringMapTranslator>;

} // namespace

TEST(StringListTranslator, LayoutGoldenBytes)
{
    const State state = StringListTranslator::createInitialState(1, 2, letters(3), 0, true);
    EXPECT_EQ(state.type(), 4);
    const QByteArray expected = hex("00000000"
                                    "00000000"
                                    "00"
                                    "01")
        + QByteArray(14, '\0') + le32(3) + le32(2) + le32(1) + le32(0) + hex("01000000") + le32(48) + le32(60)
        + le32(62) + le32(64) + QByteArray("A\0B\0C\0", 6);
    EXPECT_EQ(bytesOf(state), expected);

    // The byte-vector builder makes an entry of every string, empty ones included.
    const std::vector<char> raw { 'x', 0, 0, 'y', 'z', 0 };
    const State fromBytes = StringListTranslator::createInitialState(0, 0, raw, 0, false);
    EXPECT_EQ(StringListTranslatorUtils::count(fromBytes), 3);
    EXPECT_EQ(StringListTranslatorUtils::entry(fromBytes, 1), QByteArray());
    EXPECT_EQ(StringListTranslatorUtils::entry(fromBytes, 2), QByteArray("yz"));
    EXPECT_EQ(fromBytes.readByte(40), 0);
    const State fromC = StringListTranslator::createInitialStateCStr(0, 0, { "a", nullptr, "c" }, 0, true);
    EXPECT_EQ(StringListTranslatorUtils::entry(fromC, 1), QByteArray());
    EXPECT_EQ(StringListTranslator::string2int("c", fromC), 2);
    EXPECT_EQ(StringListTranslator::string2int("q", fromC), -1);
}

TEST(StringListTranslator, NormalisedValueMapsToEntries)
{
    struct Case
    {
        int count;
        float value;
        int index;
    };
    const Case cases[]
        = { { 5, 0.5f, 2 }, { 2, 0.5f, 1 }, { 1, 0.7f, 0 }, { 0, 0.7f, 0 }, { 5, 1.5f, 4 }, { 5, -1.0f, 0 } };
    for (const Case& c : cases) {
        List f(StringListTranslator::createInitialState(0, 0, letters(c.count), 0, true));
        f.translator()->setValue(c.value, 0, 0);
        EXPECT_EQ(f.translator()->currentIdx(), c.index) << c.count << " " << c.value;
    }
    List f(StringListTranslator::createInitialState(3, 1, letters(5), 0, true));
    EXPECT_FLOAT_EQ(f.translator()->value(), 0.75f);
    EXPECT_FLOAT_EQ(f.translator()->defaultValue(), 0.25f);
    EXPECT_EQ(f.translator()->string(), QStringLiteral("D"));
    EXPECT_EQ(f.translator()->getStringList(), QStringLiteral("A,B,C,D,E"));
    EXPECT_TRUE(f.translator()->state());
}

TEST(StringListTranslator, SteppingWrapsOnlyWithTheWrapFlag)
{
    List wrapping(StringListTranslator::createInitialState(0, 0, letters(5), 0, true));
    QList<int> walk;
    for (int i = 0; i < 7; ++i) {
        wrapping.translator()->incValue(1, 1, 0, true);
        walk.append(wrapping.translator()->currentIdx());
    }
    EXPECT_EQ(walk, QList<int>({ 1, 2, 3, 4, 0, 1, 2 }));
    wrapping.translator()->setCurrentIdx(0);
    wrapping.translator()->decValue(1, 0, 1, true);
    EXPECT_EQ(wrapping.translator()->currentIdx(), 4);
    EXPECT_EQ(wrapping.translator()->lastChangeType(), 2);

    List fixed(StringListTranslator::createInitialState(4, 0, letters(5), 0, false));
    fixed.translator()->incValue(1, 1, 0, true);
    EXPECT_EQ(fixed.translator()->currentIdx(), 4);
    EXPECT_EQ(fixed.translator()->lastChangeType(), 1);

    // A limit of 0.5 on five entries caps at 2 (0.5 * 4 + 0.1).
    List limited(StringListTranslator::createInitialState(4, 0, letters(5), 0, true));
    limited.translator()->incValue(1, 0.5f, 0, false);
    EXPECT_EQ(limited.translator()->currentIdx(), 2);
    limited.translator()->incValue(1, 0.5f, 0, false);
    EXPECT_EQ(limited.translator()->currentIdx(), 2);
}

TEST(StringListTranslator, SelectionByTextIndexAndStore)
{
    List f(StringListTranslator::createInitialState(0, 2, letters(3), 0, true));
    auto t = f.translator();
    const State before = f.state();
    t->setString(QStringLiteral("Q"));
    t->setString(QStringLiteral("A"));
    t->setCurrentIdx(-1);
    t->setCurrentIdx(3);
    EXPECT_TRUE(f.state().sharesBytesWith(before)); // nothing was sent

    t->setString(QStringLiteral("B"));
    EXPECT_EQ(t->currentIdx(), 1);
    EXPECT_EQ(t->lastChangeType(), -1);
    t->storeState();
    t->setValueToDefault();
    EXPECT_EQ(t->currentIdx(), 2);
    EXPECT_EQ(t->lastChangeType(), 3);
    t->restoreState();
    EXPECT_EQ(t->currentIdx(), 1);
    EXPECT_EQ(t->lastChangeType(), -1);

    t->setEditable(false);
    EXPECT_FALSE(t->editable());
    EXPECT_EQ(t->indexOf("C"), 2);
}

TEST(StringListTranslator, ListReplacementAndRemoval)
{
    List f(StringListTranslator::createInitialState(2, 0, letters(3), 0, false));
    auto t = f.translator();
    t->appendString(QStringLiteral("D"));
    EXPECT_EQ(t->getQStringList(), letters(4));
    EXPECT_EQ(t->currentIdx(), 2);
    EXPECT_EQ(f.state().readByte(40), 1); // a rebuilt list wraps again

    EXPECT_FALSE(t->removeOneString(QStringLiteral("Z")));
    EXPECT_TRUE(t->removeOneString(QStringLiteral("A")));
    EXPECT_EQ(t->currentIdx(), 1);
    EXPECT_EQ(t->string(), QStringLiteral("C"));

    // Removing the current last entry keeps the index on the new last one.
    t->setCurrentIdx(2);
    EXPECT_TRUE(t->removeOneString(QStringLiteral("D")));
    EXPECT_EQ(t->currentIdx(), 1);
    EXPECT_EQ(t->string(), QStringLiteral("C"));
    EXPECT_LE(t->value(), 1.0f);
    EXPECT_TRUE(t->removeOneString(QStringLiteral("B")));
    EXPECT_TRUE(t->removeOneString(QStringLiteral("C")));
    EXPECT_EQ(t->numStrings(), 0);
    EXPECT_EQ(t->currentIdx(), 0);
    EXPECT_EQ(t->string(), QString());

    t->setQStringListWithIndex(letters(2), 1, 1);
    EXPECT_EQ(t->string(), QStringLiteral("B"));
    t->setQStringList(letters(4));
    EXPECT_EQ(t->currentIdx(), 0);
}

TEST(StringListTranslator, JsonStoresTheCurrentText)
{
    List f(StringListTranslator::createInitialState(1, 0, letters(3), 0, true));
    QJsonObject json;
    f.translator()->toJson(json, StringListTranslator::createInitialState(-1, 0, letters(3), 0, true));
    EXPECT_EQ(json.value("string").toString(), QString());
    f.translator()->toJson(json, f.state());
    EXPECT_EQ(json.value("string").toString(), QStringLiteral("B"));

    List g(StringListTranslator::createInitialState(0, 0, letters(3), 0, true), "/Other");
    g.translator()->fromJson(json);
    EXPECT_EQ(g.translator()->currentIdx(), 1);
    g.translator()->fromJson(QJsonObject()); // no empty entry: nothing changes
    EXPECT_EQ(g.translator()->currentIdx(), 1);
}

TEST(StringListTranslator, HostileStatesStayInsideTheirBytes)
{
    StringListTranslator t { vyx::weakptr<Property>() };
    State good = StringListTranslator::createInitialState(0, 0, letters(3), 0, true);
    // A count far above what the table can hold, an offset past the end, a string without its
    // terminator at the very end.
    QByteArray bytes = bytesOf(good);
    statebytes::putInt32(bytes.data(), 24, 1 << 30);
    statebytes::putInt32(bytes.data(), 52, 9999);
    bytes.chop(1);
    char* d = nullptr;
    State hostile(4, bytes.size(), &d);
    std::memcpy(d, bytes.constData(), static_cast<size_t>(bytes.size()));
    // Only the table entries that fit in the payload count; the fourth one is string bytes.
    EXPECT_EQ(StringListTranslatorUtils::count(hostile), 4);
    EXPECT_EQ(StringListTranslatorUtils::entry(hostile, 3), QByteArray());
    EXPECT_EQ(StringListTranslatorUtils::entry(hostile, 1), QByteArray());
    EXPECT_EQ(StringListTranslatorUtils::entry(hostile, 2), QByteArray("C"));
    EXPECT_FALSE(StringListTranslatorUtils::packedSpans(hostile, nullptr));
    EXPECT_EQ(StringListTranslator::stringFromState(State(4, 20)), QString());
    // Modifies shorter than their payload change nothing.
    EXPECT_TRUE(t.modifyState(good, State(1046, 8)).sharesBytesWith(good));
    EXPECT_TRUE(t.modifyState(State(4, 10), State(1046, 12)).size() == 10);
}

// ---- Selectable lists ----------------------------------------------------------------------------

TEST(SelectableStringListTranslator, LayoutGoldenBytes)
{
    const State state = SelectableStringListTranslator::createInitialState(0, 0, { 0, 3, 9 }, letters(10), false);
    EXPECT_EQ(state.type(), 5);
    const QByteArray bytes = bytesOf(state);
    EXPECT_EQ(bytes.mid(44, 4), le32(58));
    EXPECT_EQ(bytes.mid(48, 10),
        hex("00000000"
            "38000000"
            "09"
            "02"));
    EXPECT_EQ(bytes.mid(58, 4), le32(98));
    EXPECT_EQ(SelectableStringListTranslator::selectionFromState(state), QList<int>({ 0, 3, 9 }));

    EXPECT_EQ(SelectableStringListTranslator::selectionFromState(
                  SelectableStringListTranslator::createInitialState(0, 0, {}, letters(3), false)),
        QList<int>({ 0 }));
    EXPECT_TRUE(SelectableStringListTranslator::selectionFromState(
        SelectableStringListTranslator::createInitialState(0, 0, {}, letters(3), true))
                    .isEmpty());
    const State none = SelectableStringListTranslator::createInitialState(0, 0, {}, {}, false);
    EXPECT_EQ(none.size(), 56);
    EXPECT_TRUE(SelectableStringListTranslator::selectionFromState(none).isEmpty());
}

TEST(SelectableStringListTranslator, SelectionEditsAndJson)
{
    Selectable f(SelectableStringListTranslator::createInitialState(1, 1, { 1 }, letters(10), false));
    auto t = f.translator();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->string(), QStringLiteral("B")); // the list's own operations accept type 5

    t->setSelection({});
    EXPECT_EQ(t->selection(), QList<int>({ 1 }));
    t->setSelection({ 2, 2, 40, -1 });
    EXPECT_EQ(t->selection(), QList<int>({ 2 }));
    t->setSelection({ 7, 0, 4 });
    EXPECT_EQ(t->selectedEntries(), QStringList({ "A", "E", "H" }));

    QJsonObject json;
    t->toJson(json, f.state());
    EXPECT_EQ(json.value("selection").toArray(), QJsonArray({ 0, 4, 7 }));
    EXPECT_EQ(json.value("string").toString(), QStringLiteral("B"));

    t->setSelectionCanBeEmpty(true);
    EXPECT_TRUE(t->selectionCanBeEmpty());
    t->setSelection({});
    EXPECT_TRUE(t->selection().isEmpty());
    t->fromJson(json);
    EXPECT_EQ(t->selection(), QList<int>({ 0, 4, 7 }));

    // A selection modify for another list length is not applied.
    SelectableStringListTranslator raw { vyx::weakptr<Property>() };
    const State current = f.state();
    EXPECT_TRUE(raw.modifyState(current, State(1053, 1)).sharesBytesWith(current));
    EXPECT_TRUE(raw.modifyState(current, State(1053, 9)).sharesBytesWith(current));
}

TEST(SelectableStringListTranslator, ReplacingTheListKeepsItsKind)
{
    Selectable f(SelectableStringListTranslator::createInitialState(0, 0, { 1, 3 }, letters(4), false));
    auto t = f.translator();
    t->removeOneString(QStringLiteral("A"));
    EXPECT_EQ(f.state().type(), 5);
    EXPECT_EQ(t->selection(), QList<int>({ 0, 2 }));
    EXPECT_EQ(t->selectedEntries(), QStringList({ "B", "D" }));
    t->appendString(QStringLiteral("E"));
    EXPECT_EQ(f.state().type(), 5);
    EXPECT_EQ(t->selection(), QList<int>({ 0, 2 }));
    EXPECT_FALSE(t->selectionCanBeEmpty());
    t->setQStringList(letters(2));
    EXPECT_EQ(f.state().type(), 5);
    EXPECT_EQ(t->selection(), QList<int>({ 0 }));
}

// ---- String maps -------------------------------------------------------------------------------

TEST(StringMapTranslator, LayoutAndEditingGoldenBytes)
{
    StringMapTranslator raw { vyx::weakptr<Property>() };
    State map = StringMapTranslator::createInitialState(3);
    EXPECT_EQ(map.type(), 25);
    EXPECT_EQ(bytesOf(map),
        hex("00000000"
            "00000000"
            "00"
            "01")
            + QByteArray(14, '\0') + le32(0) + le32(0) + le32(0) + le32(0) + hex("01000000") + le32(56) + le32(3)
            + le32(0));

    map = raw.modifyState(map, State(1049, 0));
    EXPECT_EQ(map.size(), 66);
    EXPECT_EQ(bytesOf(map).mid(56, 10), le32(64) + le32(65) + QByteArray(2, '\0'));

    char* d = nullptr;
    State key(1050, 5, &d);
    d[4] = 'a';
    map = raw.modifyState(map, key);
    State value(1051, 6, &d);
    d[4] = 'b';
    d[5] = 'c';
    map = raw.modifyState(map, value);
    EXPECT_EQ(map.size(), 69);
    EXPECT_EQ(bytesOf(map).mid(56, 13), le32(64) + le32(66) + QByteArray("a\0bc\0", 5));
    EXPECT_EQ(StringMapTranslator::stringLengthAtIndex(map, 1), 2);

    // An index outside the map and a payload too short for its index change nothing.
    State farKey(1050, 5, &d);
    statebytes::putInt32(d, 0, 1);
    EXPECT_TRUE(raw.modifyState(map, farKey).sharesBytesWith(map));
    EXPECT_TRUE(raw.modifyState(map, State(1052, 2)).sharesBytesWith(map));
    // A map whose offsets are not packed is not edited.
    QByteArray broken = bytesOf(map);
    statebytes::putInt32(broken.data(), 60, 90);
    State bad(25, broken.size(), &d);
    std::memcpy(d, broken.constData(), static_cast<size_t>(broken.size()));
    EXPECT_TRUE(raw.modifyState(bad, State(1049, 0)).sharesBytesWith(bad));
}

TEST(StringMapTranslator, EntriesThroughTheTranslator)
{
    Map f(StringMapTranslator::createInitialState(2));
    auto t = f.translator();
    ASSERT_TRUE(t);
    t->addEntry();
    t->addEntry();
    t->addEntry(); // at the maximum: nothing is sent
    EXPECT_EQ(t->numEntries(), 2);
    t->setKey(0, QStringLiteral("k0"));
    t->setValueString(0, QStringLiteral("v0"));
    t->setKey(1, QStringLiteral("k1"));
    t->setValueString(1, QStringLiteral("v1"));
    t->setKey(2, QStringLiteral("ignored"));
    EXPECT_EQ(t->key(0), QStringLiteral("k0"));
    EXPECT_EQ(t->valueString(1), QStringLiteral("v1"));
    EXPECT_EQ(t->key(2), QString());
    EXPECT_EQ(t->getQStringList(), QStringList({ "k0", "v0", "k1", "v1" }));
    EXPECT_EQ(t->getStringList(), QStringLiteral("k0,v0"));

    t->setCurrentIdx(1);
    EXPECT_EQ(t->currentKey(), QStringLiteral("k1"));
    EXPECT_EQ(t->currentValue(), QStringLiteral("v1"));
    t->removeEntry(0);
    EXPECT_EQ(t->numEntries(), 1);
    EXPECT_EQ(t->currentIdx(), 0);
    EXPECT_EQ(t->string(), QStringLiteral("k1"));
    EXPECT_EQ(t->maxEntries(), 2);

    Map unlimited(StringMapTranslator::createInitialState(-1), "/Unlimited");
    for (int i = 0; i < 5; ++i) {
        unlimited.translator()->addEntry();
    }
    EXPECT_EQ(unlimited.translator()->numEntries(), 5);

    const State built
        = StringMapTranslator::createInitialState(std::map<std::string, std::string> { { "b", "2" }, { "a", "1" } });
    EXPECT_EQ(StringListTranslatorUtils::entry(built, 0), QByteArray("a"));
    EXPECT_EQ(StringListTranslatorUtils::entry(built, 3), QByteArray("2"));
    EXPECT_EQ(built.readInt32(48), -1);
}

TEST(StringMapTranslator, JsonRoundTripAndSelectedEntry)
{
    Map f(StringMapTranslator::createInitialState(-1));
    auto t = f.translator();
    QJsonObject empty;
    t->toJson(empty, f.state());
    EXPECT_EQ(empty.value("data").toArray(), QJsonArray());
    EXPECT_EQ(empty.value("selected").toString(), QString());

    QJsonArray data;
    for (const char* key : { "x", "y", "x" }) {
        data.append(QJsonObject { { "key", key }, { "value", QString("v") + key } });
    }
    t->fromJson(QJsonObject { { "data", data }, { "selected", "x" } });
    EXPECT_EQ(t->numEntries(), 3);
    EXPECT_EQ(t->currentIdx(), 2);
    QJsonObject out;
    t->toJson(out, f.state());
    EXPECT_EQ(out.value("data").toArray(), data);
    EXPECT_EQ(out.value("selected").toString(), QStringLiteral("x"));

    t->fromJson(empty);
    EXPECT_EQ(t->numEntries(), 0);

    // A map with a maximum receives no more entries than that.
    Map limited(StringMapTranslator::createInitialState(2), "/Limited");
    limited.translator()->fromJson(QJsonObject { { "data", data } });
    EXPECT_EQ(limited.translator()->numEntries(), 2);
    EXPECT_EQ(limited.translator()->maxEntries(), 2);
}

TEST(StringMapTranslator, ReplacingTheListKeepsItsKind)
{
    Map f(StringMapTranslator::createInitialState(4));
    auto t = f.translator();
    t->setQStringList({ "k0", "v0", "k1" });
    EXPECT_EQ(f.state().type(), 25);
    EXPECT_EQ(t->maxEntries(), 4);
    EXPECT_EQ(t->numEntries(), 2);
    EXPECT_EQ(t->valueString(1), QString());
    t->setCurrentIdx(1);
    EXPECT_TRUE(t->removeOneString(QStringLiteral("v0")));
    EXPECT_EQ(t->numEntries(), 1);
    EXPECT_EQ(t->key(0), QStringLiteral("k1"));
    EXPECT_EQ(t->currentIdx(), 0);
    t->appendString(QStringLiteral("k2"));
    EXPECT_EQ(t->numEntries(), 2);
    EXPECT_EQ(t->key(1), QStringLiteral("k2"));
}
