// Filters that hold a property's changes back until QML confirms them, or refuse them outright.
#include "StateMapQml/QmlPropertyFilter.h"

#include "QmlTestSupport.h"

#include <StateMap/IntegerTranslator.h>

#include <QQmlComponent>
#include <QSignalSpy>

#include <thread>

using namespace statemapqmltest;

namespace {

class QuitFilter : public ::testing::Test
{
protected:
    QuitFilter()
        : map(makeMap())
        , property(map->getProperty("/Client/Quit"))
    {
        useStateMapModule();
        property->replace(twoState(false), false);
        handle = std::make_unique<QObjProperty>(property, nullptr);
        engine.rootContext()->setContextProperty("quit", handle.get());
    }

    // The filter as a skin declares it, with a QML confirmation hook when `hook` is set.
    void declare(bool hook)
    {
        QQmlComponent component(&engine);
        component.setData(hook ? "import StateMap 1.0\n"
                                 "QmlPropertyFilter {\n"
                                 "  property int asked: 0\n"
                                 "  property bool answer: true\n"
                                 "  filterProperty: quit\n"
                                 "  function isActive() { asked++; return answer }\n"
                                 "}\n"
                               : "import StateMap 1.0\nQmlPropertyFilter { filterProperty: quit }\n",
            QUrl());
        filter.reset(qobject_cast<QmlPropertyFilter*>(component.create()));
        ASSERT_TRUE(filter) << component.errorString().toStdString();
        engine.rootContext()->setContextProperty("filter", filter.get());
    }
    bool quitState() { return TwoStateTranslator::getStateFromState(property->state()); }

    vyx::refptr<StateMap> map;
    vyx::refptr<Property> property;
    std::unique_ptr<QObjProperty> handle;
    QQmlEngine engine;
    std::unique_ptr<QmlPropertyFilter> filter;
};

TEST_F(QuitFilter, HoldsAQmlSetAndAppliesItOnAcceptance)
{
    declare(false);
    filter->setActive(true);
    QSignalSpy asked(filter.get(), &QmlPropertyFilter::userInputRequired);
    QSignalSpy accepted(filter.get(), &QmlPropertyFilter::changeAccepted);
    QSignalSpy rejected(property->translator().get(), &Translator::stateRejected);

    run(engine, "quit.translator.state = true");
    EXPECT_FALSE(quitState());
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(run(engine, "return quit.translator.state").toBool(), false);

    run(engine, "filter.acceptChange()");
    EXPECT_TRUE(quitState());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(asked.count(), 1); // the replay passed this filter once

    // The replay is used up: the same set is held again.
    property->replace(twoState(false), false);
    EXPECT_TRUE(quitState());
    EXPECT_EQ(asked.count(), 2);

    // With nothing else held, acceptance replays the last held operation.
    filter->acceptChange();
    EXPECT_FALSE(quitState());
    EXPECT_EQ(accepted.count(), 2);
}

TEST_F(QuitFilter, OnlyTheLastHeldOperationIsApplied)
{
    declare(false);
    auto counter = map->getProperty("/Client/Counter");
    counter->replace(IntegerTranslator::createInitialState(0, 0, 100), false);
    QObjProperty counterHandle(counter, nullptr);
    auto count = [&] { return counter->translatorAs<IntegerTranslator>()->getValueFromState(counter->state()); };
    filter->setFilterProperty(&counterHandle);
    filter->setActive(true);
    // The quit property is free again once the filter moved.
    EXPECT_TRUE(property->replace(twoState(true), false));

    QSignalSpy accepted(filter.get(), &QmlPropertyFilter::changeAccepted);
    filter->acceptChange(); // nothing held: signal only
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(count(), 0);

    counter->replace(IntegerTranslator::createInitialState(5, 0, 100), false);
    counter->replace(IntegerTranslator::createInitialState(7, 0, 100), false);
    EXPECT_EQ(count(), 0);
    filter->acceptChange();
    EXPECT_EQ(count(), 7);
    filter->setFilterProperty(nullptr);
}

TEST_F(QuitFilter, AQmlConfirmationHookDecidesOnTheItemsThreadOnly)
{
    declare(true);
    QSignalSpy asked(filter.get(), &QmlPropertyFilter::userInputRequired);
    // `active` is false, the hook answers true: held.
    EXPECT_FALSE(property->replace(twoState(true), false));
    EXPECT_EQ(filter->property("asked").toInt(), 1);
    // `active` true, the hook answers false: passes.
    filter->setActive(true);
    filter->setProperty("answer", false);
    EXPECT_TRUE(property->replace(twoState(true), false));
    EXPECT_EQ(asked.count(), 1);

    // From another thread the hook is not called and `active` decides.
    std::thread([&] { EXPECT_FALSE(property->replace(twoState(false), false)); }).join();
    EXPECT_EQ(filter->property("asked").toInt(), 2);
    EXPECT_TRUE(processUntil([&] { return asked.count() == 2; }));
}

// A check running on another thread while the item is destroyed must finish before the item
// goes; afterwards operations pass.
TEST_F(QuitFilter, DestructionWaitsForACheckInProgress)
{
    declare(false);
    filter->setActive(true);
    std::atomic<bool> inside { false };
    std::atomic<bool> destroyed { false };
    std::atomic<bool> destroyedWhileInside { false };
    QObject::connect(
        filter.get(), &QmlPropertyFilter::userInputRequired, filter.get(),
        [&] {
            inside = true;
            waitFor([&] { return destroyed.load(); }, std::chrono::milliseconds(200));
            destroyedWhileInside = destroyed.load();
        },
        Qt::DirectConnection);
    std::thread checker([&] { property->replace(twoState(true), false); });
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    filter.reset();
    destroyed = true;
    checker.join();
    EXPECT_FALSE(destroyedWhileInside);
    EXPECT_TRUE(property->replace(twoState(true), false));
}

TEST(SimplePropertyFilter, RefusesWhileActiveAndMovesWithItsProperty)
{
    auto map = makeMap();
    auto first = map->getProperty("/A");
    auto second = map->getProperty("/B");
    first->replace(twoState(false), false);
    second->replace(twoState(false), false);
    QObjProperty firstHandle(first, nullptr);
    QObjProperty secondHandle(second, nullptr);

    QmlSimplePropertyFilter filter;
    filter.setFilterProperty(&firstHandle);
    EXPECT_TRUE(first->replace(twoState(true), false));
    filter.setActive(true);
    EXPECT_FALSE(first->replace(twoState(false), false));
    filter.setFilterProperty(&secondHandle);
    EXPECT_TRUE(first->replace(twoState(false), false));
    EXPECT_FALSE(second->replace(twoState(true), false));
    filter.setActive(false);
    EXPECT_TRUE(second->replace(twoState(true), false));
}

} // namespace
