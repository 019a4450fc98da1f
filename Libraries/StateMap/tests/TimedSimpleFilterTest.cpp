// A filter that blocks a property for a while and lets changes pass again when its timer runs out.
#include "StateMap/TimedSimpleFilter.h"
#include "StateMap/TwoStateTranslator.h"

#include "StateMapTestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

State twoState(bool on)
{
    return TwoStateTranslator::createInitialState(on, false, "Off", "On", true);
}

TEST(TimedSimpleFilter, RefusesUntilTheTimerRunsOutThenPasses)
{
    auto map = makeMap();
    auto property = map->getProperty("/Dazuza/Deck1/Speed");
    property->replace(twoState(false), false);
    auto filter = vyx::make<TimedSimpleFilter>();
    EXPECT_TRUE(filter->answer());
    property->addFilter(filter.get());

    QSignalSpy reset(filter.get(), &TimedSimpleFilter::reset);
    filter->setAnswer(false);
    filter->setResetValue(true);
    filter->timer().start(1);
    EXPECT_FALSE(property->replace(twoState(true), false));
    EXPECT_FALSE(TwoStateTranslator::getStateFromState(property->state()));

    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return reset.count() > 0;
    }));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(property->replace(twoState(true), false));
    EXPECT_TRUE(TwoStateTranslator::getStateFromState(property->state()));

    // The answer a SimpleFilter gives can be changed at any time.
    SimpleFilter& simple = *filter;
    simple.setAnswer(false);
    EXPECT_FALSE(property->replace(twoState(false), false));
}

} // namespace
