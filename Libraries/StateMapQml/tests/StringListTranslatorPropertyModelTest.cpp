// List models over string-list properties: rows follow the property's strings, and the selectable
// model's "selected" role reads and writes the selection. Every model runs under Qt's model tester.
#include "StateMapQml/StringListTranslatorPropertyModel.h"

#include "QmlTestSupport.h"

#include <StateMap/ChildListTranslator.h>
#include <StateMap/SelectableStringListTranslator.h>
#include <StateMap/StringListTranslator.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QQmlComponent>
#include <QSignalSpy>

using namespace statemapqmltest;

namespace {

State strings(const QStringList& list)
{
    return StringListTranslator::createInitialState(0, 0, list, 0, false);
}

State selectable(const QStringList& list, const QList<int>& selection)
{
    return SelectableStringListTranslator::createInitialState(0, 0, selection, list, true);
}

class ListModels : public ::testing::Test
{
protected:
    ListModels()
        : map(makeMap())
        , property(map->getProperty("/Client/Librarian/Collections"))
        , handle(property, nullptr)
        , plainTester(&plain, QAbstractItemModelTester::FailureReportingMode::Fatal)
        , selectableTester(&choice, QAbstractItemModelTester::FailureReportingMode::Fatal)
    { }

    vyx::refptr<StateMap> map;
    vyx::refptr<Property> property;
    QObjProperty handle;
    StringListTranslatorPropertyModel plain;
    SelectableStringListTranslatorPropertyModel choice;
    QAbstractItemModelTester plainTester;
    QAbstractItemModelTester selectableTester;
};

// Membership changes keep the rows that stay; anything the passes leave different (order,
// repetitions) ends in a reset, so the rows always equal the list.
TEST_F(ListModels, RowsFollowTheStringsAndEndEqualToTheList)
{
    struct Case
    {
        QStringList from;
        QStringList to;
        int removed;
        int inserted;
        int resets;
    };
    const Case cases[] = {
        { { "A", "B", "C" }, { "A", "C", "D" }, 1, 1, 0 },
        { { "A", "B" }, { "B", "A" }, 0, 0, 1 },
        { { "A", "B" }, { "A", "B" }, 0, 0, 0 },
        { { "A", "A" }, { "A" }, 0, 0, 1 },
        { { "A", "B" }, {}, 2, 0, 0 },
        { {}, { "x", "y", "z" }, 0, 3, 0 },
        { { "a", "B" }, { "A", "b" }, 2, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.join(',').toStdString() + " -> " + c.to.join(',').toStdString());
        property->replace(strings(c.from), true);
        plain.setStateProperty(&handle);
        ASSERT_EQ(plain.stringList(), c.from);
        const QPersistentModelIndex first = plain.index(0);
        QSignalSpy removed(&plain, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&plain, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&plain, &QAbstractItemModel::modelReset);
        property->replace(strings(c.to), true);
        EXPECT_EQ(plain.stringList(), c.to);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(resets.count(), c.resets);
        plain.setStateProperty(nullptr);
    }
}

TEST_F(ListModels, ChangedRowsAreTheOnlyOnesTouched)
{
    property->replace(strings({ "A", "B", "C" }), true);
    plain.setStateProperty(&handle);
    const QPersistentModelIndex a = plain.index(0);
    const QPersistentModelIndex c = plain.index(2);
    QSignalSpy removed(&plain, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&plain, &QAbstractItemModel::rowsInserted);
    property->replace(strings({ "A", "C", "D" }), true);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(a.row(), 0);
    EXPECT_EQ(c.row(), 1);
    EXPECT_EQ(c.data().toString(), QStringLiteral("C"));
}

TEST_F(ListModels, TwoStateChildListAndOtherKindsGiveTheirRows)
{
    struct Case
    {
        const char* name;
        State state;
        QStringList rows;
    };
    const Case cases[] = {
        { "two-state", twoState(true), { "Off", "On" } },
        { "child list", ChildListTranslator::createInitialState({ "Deck1", "Deck2", "Mixer" }),
            { "Deck1", "Deck2", "Mixer" } },
        { "text", text("A"), {} },
        { "string list", strings({ "x" }), { "x" } },
    };
    plain.setStateProperty(&handle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A state of another type needs a new translator: a fresh property each time.
        map->removeProperty(property->path());
        property = map->getProperty("/Client/Librarian/Collections");
        QObjProperty fresh(property, nullptr);
        plain.setStateProperty(&fresh);
        property->replace(c.state, true);
        EXPECT_EQ(plain.stringList(), c.rows);
        plain.setStateProperty(nullptr);
    }
}

TEST_F(ListModels, StatePropertyWithoutStateNullAndRepeats)
{
    QSignalSpy changed(&plain, &StringListTranslatorPropertyModel::statePropertyChanged);
    plain.setStateProperty(&handle);
    plain.setStateProperty(&handle);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(plain.rowCount(), 0);

    property->replace(strings({ "A" }), true);
    EXPECT_EQ(plain.stringList(), QStringList { "A" });

    // Another property without a state leaves the rows as they are.
    QObjProperty empty(map->getProperty("/Empty"), nullptr);
    plain.setStateProperty(&empty);
    EXPECT_EQ(plain.stringList(), QStringList { "A" });

    // Null stops following and keeps the rows.
    plain.setStateProperty(&handle);
    plain.setStateProperty(nullptr);
    property->replace(strings({ "B", "C" }), true);
    EXPECT_EQ(plain.stringList(), QStringList { "A" });
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ListModels, SelectedRoleReadsAndWritesTheSelection)
{
    property->replace(selectable({ "A", "B", "C", "D" }, { 0 }), true);
    choice.setStateProperty(&handle);
    ASSERT_EQ(choice.rowCount(), 4);
    EXPECT_EQ(choice.roleNames().value(SelectableStringListTranslatorPropertyModel::SelectedRole), "selected");
    EXPECT_EQ(choice._property(), property.get());
    auto selected = [&](int row) {
        return choice.data(choice.index(row), SelectableStringListTranslatorPropertyModel::SelectedRole);
    };
    EXPECT_EQ(selected(0), QVariant(true));
    EXPECT_EQ(selected(1), QVariant(false));
    EXPECT_FALSE(choice.data(choice.index(3).sibling(5, 0), SelectableStringListTranslatorPropertyModel::SelectedRole)
                     .isValid());

    // Same entries, other selection: the model resets so views read every row again.
    QSignalSpy resets(&choice, &QAbstractItemModel::modelReset);
    EXPECT_TRUE(choice.setData(choice.index(1), true, SelectableStringListTranslatorPropertyModel::SelectedRole));
    EXPECT_EQ(property->translatorAs<SelectableStringListTranslator>()->selection(), (QList<int> { 0, 1 }));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(choice.setData(choice.index(1), true, SelectableStringListTranslatorPropertyModel::SelectedRole));
    EXPECT_EQ(property->translatorAs<SelectableStringListTranslator>()->selection(), (QList<int> { 0, 1 }));
    EXPECT_TRUE(choice.setData(choice.index(0), false, SelectableStringListTranslatorPropertyModel::SelectedRole));
    EXPECT_EQ(property->translatorAs<SelectableStringListTranslator>()->selection(), QList<int> { 1 });
    EXPECT_EQ(selected(0), QVariant(false));

    // Without a selectable translator there is nothing to read or write.
    QObjProperty other(map->getProperty("/Text"), nullptr);
    other.prop()->replace(text("A"), true);
    choice.setStateProperty(&other);
    EXPECT_EQ(choice.rowCount(), 0);
    EXPECT_EQ(choice._translator(), nullptr);
}

// The selection indexes the translator's entries: after a reorder the highlighted row must be the
// selected entry, not whichever string sat at that row before.
TEST_F(ListModels, SelectionHighlightsTheSelectedEntryAfterAReorder)
{
    property->replace(selectable({ "A", "B", "C" }, { 0 }), true);
    choice.setStateProperty(&handle);
    property->replace(selectable({ "C", "A", "B" }, { 0 }), true);
    ASSERT_EQ(choice.stringList(), (QStringList { "C", "A", "B" }));
    EXPECT_EQ(choice.data(choice.index(0), Qt::DisplayRole).toString(), QStringLiteral("C"));
    EXPECT_EQ(choice.data(choice.index(0), SelectableStringListTranslatorPropertyModel::SelectedRole), QVariant(true));
}

TEST_F(ListModels, QmlViewsReadRowsAndWriteSelected)
{
    useStateMapModule();
    property->replace(selectable({ "A", "B" }, { 0 }), true);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("collections", &handle);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport StateMap 1.0\n"
                      "Item {\n"
                      "  SelectableStringListTranslatorPropertyModel { id: list; stateProperty: collections }\n"
                      "  Repeater { id: rows; model: list\n"
                      "    Item { property bool chosen: model.selected; function pick(on) { model.selected = on } }\n"
                      "  }\n"
                      "  function rowText(i) { return list.data(list.index(i, 0)) }\n"
                      "  function pick(i, on) { rows.itemAt(i).pick(on) }\n"
                      "  function chosen(i) { return rows.itemAt(i).chosen }\n"
                      "}\n",
        QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QVariant result;
    QMetaObject::invokeMethod(root.get(), "rowText", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, 1));
    EXPECT_EQ(result.toString(), QStringLiteral("B"));
    QMetaObject::invokeMethod(root.get(), "pick", Q_ARG(QVariant, 1), Q_ARG(QVariant, true));
    QMetaObject::invokeMethod(root.get(), "pick", Q_ARG(QVariant, 0), Q_ARG(QVariant, false));
    EXPECT_EQ(property->translatorAs<SelectableStringListTranslator>()->selection(), QList<int> { 1 });
    QMetaObject::invokeMethod(root.get(), "chosen", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, 1));
    EXPECT_TRUE(result.toBool());
}

} // namespace
