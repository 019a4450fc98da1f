#include "QuorinTestMap.h"

#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

class RecordingObserver : public Property::Observer, public vyx::refcounted
{
public:
    void stateChanged(Property* property) override
    {
        const vyx::refptr<StringTranslator> text = property->translatorAs<StringTranslator>();
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({ std::this_thread::get_id(), text ? text->string() : QString() });
    }

    struct Call
    {
        std::thread::id thread;
        QString text;
    };
    std::mutex mutex;
    std::vector<Call> calls;
};

class QuorinStateMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map->captureIdleThreadId();
        property = map->registerProperty("/Test/Value", StringTranslator::createInitialState(), false);
        property->addObserver(observer.get());
        observer->calls.clear(); // adding an observer tells it the current value
    }

    void setOn(std::thread::id* thread, const std::vector<QString>& texts)
    {
        std::thread worker([&] {
            *thread = std::this_thread::get_id();
            for (const QString& text : texts) {
                property->translatorAs<StringTranslator>()->setString(text);
            }
        });
        worker.join();
    }

    vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
    vyx::refptr<Property> property;
    vyx::refptr<RecordingObserver> observer = vyx::make<RecordingObserver>();
};

} // namespace

TEST_F(QuorinStateMapTest, IdleNotifiedChangeOnTheIdleThreadIsAnnouncedAtOnce)
{
    property->setNotifyInIdle(true);
    property->translatorAs<StringTranslator>()->setString("main");
    ASSERT_EQ(observer->calls.size(), 1u);
    EXPECT_EQ(observer->calls[0].thread, std::this_thread::get_id());
}

TEST_F(QuorinStateMapTest, IdleNotifiedChangesElsewhereWaitForTheIdleThreadInOrder)
{
    property->setNotifyInIdle(true);
    std::thread::id worker;
    setOn(&worker, { "first", "second" });
    EXPECT_TRUE(observer->calls.empty());

    map->sendQueuedStateChanges();
    ASSERT_EQ(observer->calls.size(), 2u);
    for (const auto& call : observer->calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id());
    }
    map->sendQueuedStateChanges();
    EXPECT_EQ(observer->calls.size(), 2u);
}

TEST_F(QuorinStateMapTest, QueuedChangesOfSeveralPropertiesKeepTheirOrder)
{
    vyx::refptr<Property> other = map->registerProperty("/Test/Other", StringTranslator::createInitialState(), false);
    other->addObserver(observer.get());
    property->setNotifyInIdle(true);
    other->setNotifyInIdle(true);
    observer->calls.clear();
    std::thread worker([&] {
        property->translatorAs<StringTranslator>()->setString("a1");
        other->translatorAs<StringTranslator>()->setString("b");
        property->translatorAs<StringTranslator>()->setString("a2");
    });
    worker.join();
    EXPECT_TRUE(observer->calls.empty());
    map->sendQueuedStateChanges();
    ASSERT_EQ(observer->calls.size(), 3u);
    // Each is told on the idle pass, reading the value as it is by then.
    EXPECT_EQ(observer->calls[0].text, "a2");
    EXPECT_EQ(observer->calls[1].text, "b");
    EXPECT_EQ(observer->calls[2].text, "a2");
}

TEST_F(QuorinStateMapTest, OtherChangesAreAnnouncedOnTheChangingThread)
{
    std::thread::id worker;
    setOn(&worker, { "worker" });
    ASSERT_EQ(observer->calls.size(), 1u);
    EXPECT_EQ(observer->calls[0].thread, worker);
    EXPECT_EQ(observer->calls[0].text, "worker");
}

TEST(QuorinTranslatorFactoryTest, CleansTransientBytesByType)
{
    const vyx::refptr<QuorinTranslatorFactory> factory = vyx::make<QuorinTranslatorFactory>();
    struct Case
    {
        int type;
        int size;
        bool resetsHead;
        bool resetsTakeOver;
        bool resetsTrailer;
    } cases[] = {
        { StateTypes::NormalizedFloat, 20, true, true, false },
        { StateTypes::TwoState, 160, true, true, true },
        { StateTypes::StringList, 60, true, false, false },
        { StateTypes::Integer, 48, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        char* data = nullptr;
        State state(c.type, c.size, &data);
        std::vector<char> bytes(static_cast<size_t>(c.size), '\x7f');
        factory->cleanSerializedState(&state, bytes.data());
        EXPECT_EQ(bytes[0] == 0 && bytes[7] == 0, c.resetsHead);
        EXPECT_EQ(bytes[10] == 1 && bytes[11] == 0, c.resetsTakeOver);
        if (c.size > 156) {
            EXPECT_EQ(bytes[156] == 0 && bytes[159] == 0, c.resetsTrailer);
        }
        EXPECT_EQ(bytes[8], '\x7f');
    }
    EXPECT_FALSE(factory->createInitialState(StateTypes::String).isEmpty());
}
