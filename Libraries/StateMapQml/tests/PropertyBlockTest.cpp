// A group of properties created, watched and removed together.
#include "StateMapQml/PropertyBlock.h"

#include "QmlTestSupport.h"

#include <QSignalSpy>

using namespace statemapqmltest;

TEST(PropertyBlock, PathIsPutInFrontOfTheNameUnchanged)
{
    auto map = makeMap();
    auto below = vyx::make<PropertyBlock>(map, "/Learn/");
    auto beside = vyx::make<PropertyBlock>(map, "/Learn");
    below->addProperty("Channel", text("1"));
    beside->addProperty("Channel", text("2"));
    EXPECT_EQ(below->pathOf("Channel"), "/Learn/Channel");
    EXPECT_EQ(beside->pathOf("Channel"), "/LearnChannel");
    EXPECT_TRUE(map->findProperty("/Learn/Channel"));
    EXPECT_TRUE(map->findProperty("/LearnChannel"));
    EXPECT_EQ(below->pathOf("Index"), "");
    EXPECT_EQ(below->translatorOf("Index"), nullptr);
    below->removeAllProperties();
    beside->removeAllProperties();
}

TEST(PropertyBlock, AddingOverwritesAndSignalsOncePerChange)
{
    auto map = makeMap();
    auto existing = map->getProperty("/Learn/HasVelocity");
    existing->replace(twoState(false), false);
    auto block = vyx::make<PropertyBlock>(map, "/Learn/");
    QSignalSpy changed(block.get(), &PropertyBlock::changed);

    block->addProperty("HasVelocity", twoState(true));
    EXPECT_EQ(existing->translatorAs<TwoStateTranslator>()->state(), true);
    EXPECT_GE(changed.count(), 1);

    // The same name again: still one entry and one registration, so one change, one signal.
    block->addProperty("HasVelocity", twoState(false));
    EXPECT_EQ(block->translatorOf("HasVelocity"), existing->translator());
    changed.clear();
    existing->replace(twoState(true), true);
    EXPECT_EQ(changed.count(), 1);

    block->addProperty("Name", text("Jog"));
    changed.clear();
    map->getProperty("/Learn/Name")->replace(text("Pad"), true);
    EXPECT_EQ(changed.count(), 1);
    block->removeAllProperties();
}

TEST(PropertyBlock, RemovingTakesTheMembersOutOfTheTreeAndStopsSignals)
{
    auto map = makeMap();
    vyx::refptr<Property> held;
    {
        auto block = vyx::make<PropertyBlock>(map, "/Learn/");
        block->addProperty("Channel", text("1"));
        block->addProperty("Index", text("2"));
        held = map->findProperty("/Learn/Channel");
        QSignalSpy changed(block.get(), &PropertyBlock::changed);
        block->removeAllProperties();
        EXPECT_FALSE(map->findProperty("/Learn/Channel"));
        EXPECT_FALSE(map->findProperty("/Learn/Index"));
        EXPECT_EQ(block->translatorOf("Channel"), nullptr);
        EXPECT_EQ(block->translatorOf("Index"), nullptr);
        held->replace(text("3"), true);
        EXPECT_EQ(changed.count(), 0);

        // Destruction empties the block too.
        block->addProperty("Type", text("Encoder"));
    }
    // Without a collector in the test process the block is destroyed when released.
    EXPECT_FALSE(map->findProperty("/Learn/Type"));
}
