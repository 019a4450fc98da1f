#include "Quorin/Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

TEST(UtilsTest, AbbreviateMoreStepByStep)
{
    int level = 0;
    QString text = "Deck  Control";
    struct Step
    {
        const char* text;
        int level;
    } steps[] = { { "Deck Control", 1 }, { "DeckControl", 2 }, { "DeckContrl", 2 }, { "DeckCntrl", 2 },
        { "DckCntrl", 2 }, { "DckCtrl", 3 }, { "Dcktrl", 3 } };
    for (const Step& step : steps) {
        text = Utils::abbreviateMore(text, level);
        EXPECT_EQ(text, step.text);
        EXPECT_EQ(level, step.level) << step.text;
    }
    level = 4;
    EXPECT_EQ(Utils::abbreviateMore(text, level), "Dcktrl");
}

TEST(UtilsTest, AbbreviateMoreEdgeCases)
{
    int level = 1;
    EXPECT_EQ(Utils::abbreviateMore("a b c", level), "aBC");
    level = 0;
    EXPECT_EQ(Utils::abbreviateMore("", level), "");
    EXPECT_EQ(level, 3);
    // A trailing blank has no character to join.
    level = 1;
    EXPECT_EQ(Utils::abbreviateMore("ab ", level), "b ");
}

TEST(UtilsTest, GetDirFallsBackToTheDevelopmentTree)
{
    const QString program = QCoreApplication::applicationDirPath();
    EXPECT_EQ(Utils::getDir("no-such-folder-here"),
        QDir::cleanPath(program + "/../../../../Apps/Quorin/no-such-folder-here"));
    QDir(program).mkpath("utils-test-folder");
    EXPECT_EQ(Utils::getDir("utils-test-folder"), QDir(program).absoluteFilePath("utils-test-folder"));
    QDir(program).rmdir("utils-test-folder");
}

TEST(UtilsTest, PhysicalMemoryIsRoundedToGiB)
{
    const std::uint64_t gb = Utils::getTotalPhysicalMemoryGb();
    EXPECT_GE(gb, 1u);
    EXPECT_LT(gb, 1u << 20);
}

#include "QuorinTestMap.h"

#include "StateMap/StringTranslator.h"

TEST(UtilsTest, CloneStateCopiesTheBytes)
{
    const vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
    EXPECT_FALSE(Utils::cloneState(map.get(), "/Missing", "/Target"));
    EXPECT_FALSE(map->findProperty("/Target"));

    const vyx::refptr<Property> source
        = map->registerProperty("/Source", StringTranslator::createInitialState(std::string("hello"), false), false);
    ASSERT_TRUE(Utils::cloneState(map.get(), "/Source", "/Target"));
    const vyx::refptr<Property> target = map->findProperty("/Target");
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->state().equals(source->state()));
    EXPECT_FALSE(target->state().sharesBytesWith(source->state()));
    EXPECT_EQ(target->translatorAs<StringTranslator>()->string(), "hello");
}
