#include "StateMap/RedirectProperty.h"
#include "StateMap/StateMap.h"
#include "StateMap/StringTranslator.h"

#include "StateMapTestSupport.h"

#include <gtest/gtest.h>

using namespace statemaptest;

class RedirectPropertyTest : public ::testing::Test
{
protected:
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<RedirectProperty> redirect = map->getRedirectProperty("/Current");
    vyx::refptr<RecordingObserver> observer = vyx::make<RecordingObserver>();

    void SetUp() override
    {
        map->registerProperty("/One", StringTranslator::createInitialState("one", false), true);
        map->registerProperty("/Two", StringTranslator::createInitialState("two", false), true);
        redirect->addObserver(observer.get());
    }
    QString value() { return redirect->translatorAs<StringTranslator>()->string(); }
};

TEST_F(RedirectPropertyTest, FollowsItsTargetWhenItChanges)
{
    EXPECT_EQ(redirect->stateType(), -1);
    EXPECT_EQ(redirect->path(), "/Current");

    redirect->setupRedirectedProperty("/One");
    EXPECT_EQ(value(), "one");
    EXPECT_EQ(redirect->path(), "/One");
    EXPECT_EQ(redirect->realPath(), "/Current");
    EXPECT_EQ(redirect->stateType(), 8);
    // Told twice: once forwarded from the new target, once by the retarget itself.
    EXPECT_EQ(observer->stateCalls, 2);
    EXPECT_EQ(observer->lastProperty, static_cast<Property*>(redirect.get()));

    map->getProperty("/One")->translatorAs<StringTranslator>()->setString("one'");
    EXPECT_EQ(observer->stateCalls, 3);
    EXPECT_EQ(value(), "one'");

    redirect->setupRedirectedProperty("/Two");
    EXPECT_EQ(value(), "two");
    const int afterRetarget = observer->stateCalls;
    // The earlier target no longer reaches the redirect's observers; the new one does.
    map->getProperty("/One")->translatorAs<StringTranslator>()->setString("ignored");
    EXPECT_EQ(observer->stateCalls, afterRetarget);
    map->getProperty("/Two")->translatorAs<StringTranslator>()->setString("two'");
    EXPECT_EQ(observer->stateCalls, afterRetarget + 1);
    EXPECT_EQ(value(), "two'");
}

TEST_F(RedirectPropertyTest, SameTargetOrNoTargetTellsNobody)
{
    redirect->setupRedirectedProperty("");
    EXPECT_EQ(observer->stateCalls, 0);
    redirect->setupRedirectedProperty("/One");
    const int told = observer->stateCalls;
    redirect->setupRedirectedProperty("/One");
    EXPECT_EQ(observer->stateCalls, told);

    redirect->setupRedirectedProperty("");
    EXPECT_EQ(observer->stateCalls, told + 1);
    EXPECT_EQ(observer->lastTranslator, nullptr);
    EXPECT_EQ(redirect->path(), "/Current");
    EXPECT_FALSE(redirect->translator());
}

TEST_F(RedirectPropertyTest, MissingTargetIsCreatedEmpty)
{
    redirect->setupRedirectedProperty("/Later");
    EXPECT_TRUE(map->propertyExists("/Later"));
    EXPECT_EQ(redirect->stateType(), -1);
    map->getProperty("/Later")->replace(StringTranslator::createInitialState("now", false), false);
    EXPECT_EQ(value(), "now");
    EXPECT_GE(observer->stateCalls, 1);
}

TEST_F(RedirectPropertyTest, PathStaysValidAfterItsTargetIsGone)
{
    redirect->setupRedirectedProperty("/One");
    const std::string& path = redirect->path();
    // The map and then the redirect let go of "/One"; nothing else holds it.
    map->removeProperty("/One");
    redirect->setupRedirectedProperty("/Two");
    EXPECT_FALSE(map->propertyExists("/One"));
    EXPECT_EQ(path, "/One");
    EXPECT_EQ(redirect->path(), "/Two");
    redirect->setupRedirectedProperty("/One");
    EXPECT_EQ(&redirect->path(), &path); // a path seen before is not stored twice
}
