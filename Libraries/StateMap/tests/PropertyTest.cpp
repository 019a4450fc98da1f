#include "StateMap/Property.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include "StateMapTestSupport.h"

#include <TestSupport/ChildProcess.h>
#include <TestSupport/LogCapture.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace statemaptest;

namespace {

class PropertyTest : public ::testing::Test
{
protected:
    vyx::refptr<RecordingPipe> pipe = vyx::make<RecordingPipe>();
    vyx::refptr<StateMap> map = makeMap(vyx::weakptr<PipeWriterInterface>(pipe));
    vyx::refptr<RecordingObserver> observer = vyx::make<RecordingObserver>();

    vyx::refptr<Property> stringProperty(const char* path, const char* text)
    {
        vyx::refptr<Property> property = map->getProperty(path);
        property->replace(StringTranslator::createInitialState(text, false), false);
        pipe->taken();
        return property;
    }
};

// Counts how often it is asked.
class CountingFilter : public Property::Filter
{
public:
    explicit CountingFilter(bool allow)
        : allow(allow)
    { }
    bool checkStateOperation(StateChannel::MessageType type, const State&) override
    {
        asked.push_back(type);
        return allow;
    }
    bool allow;
    std::vector<int> asked;
};

} // namespace

TEST_F(PropertyTest, ReplaceCreatesTranslatorAndTellsObservers)
{
    vyx::refptr<Property> property = map->getProperty("/A");
    EXPECT_EQ(property->stateType(), -1);
    property->addObserver(observer.get());
    EXPECT_EQ(observer->stateCalls, 0); // nothing typed to show yet

    EXPECT_TRUE(property->replace(StringTranslator::createInitialState("x", false), false));
    EXPECT_EQ(property->stateType(), StateTypes::String);
    EXPECT_EQ(observer->translatorCalls, 1);
    EXPECT_EQ(observer->stateCalls, 1);
    EXPECT_EQ(observer->lastProperty, property.get());

    // Same type: the translator stays, only the value is told.
    Translator* first = property->translator().get();
    EXPECT_TRUE(property->replace(StringTranslator::createInitialState("y", false), false));
    EXPECT_EQ(property->translator().get(), first);
    EXPECT_EQ(observer->translatorCalls, 1);
    EXPECT_EQ(observer->stateCalls, 2);
}

TEST_F(PropertyTest, ObserverAddedTwiceIsToldOnce)
{
    vyx::refptr<Property> property = stringProperty("/A", "x");
    property->addObserver(observer.get());
    property->addObserver(observer.get());
    // A late observer sees the current value at once, once.
    EXPECT_EQ(observer->stateCalls, 1);
    EXPECT_EQ(observer->translatorCalls, 1);
    property->replace(StringTranslator::createInitialState("y", false), false);
    EXPECT_EQ(observer->stateCalls, 2);

    property->removeObserver(observer.get());
    property->replace(StringTranslator::createInitialState("z", false), false);
    EXPECT_EQ(observer->stateCalls, 2);
}

TEST_F(PropertyTest, DestroyedObserverIsSkipped)
{
    vyx::refptr<Property> property = stringProperty("/A", "x");
    {
        vyx::refptr<RecordingObserver> shortLived = vyx::make<RecordingObserver>();
        property->addObserver(shortLived.get());
    }
    property->replace(StringTranslator::createInitialState("y", false), false);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "y");
}

TEST_F(PropertyTest, RefusedReplaceIsReportedAndSentAsInfo)
{
    vyx::refptr<Property> property = stringProperty("/A", "keep");
    vyx::refptr<StringTranslator> translator = property->translatorAs<StringTranslator>();
    QSignalSpy rejected(translator.get(), &Translator::stateRejected);
    vyx::refptr<SimpleFilter> refuse = vyx::make<SimpleFilter>(false);
    property->addFilter(refuse.get());
    pipe->taken();
    property->addObserver(observer.get());
    const int told = observer->stateCalls;

    const State refused = StringTranslator::createInitialState("nope", false);
    EXPECT_FALSE(property->replace(refused, false));
    EXPECT_EQ(translator->string(), "keep");
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(observer->stateCalls, told);
    const QList<QByteArray> records = pipe->taken();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(recordType(records[0]), StateChannel::Info);
    EXPECT_EQ(records[0], StateChannel::encodeRecord(StateChannel::Info, "/A", refused));

    // The same filter refuses a change that comes through the translator and the map.
    translator->setString("other");
    EXPECT_EQ(translator->string(), "keep");
    EXPECT_EQ(rejected.count(), 2);
}

TEST_F(PropertyTest, FiltersCanRefuseAModify)
{
    vyx::refptr<Property> property = map->getProperty("/N/children");
    property->replace(ChildListTranslator::createInitialState(), false);
    vyx::refptr<ChildListTranslator> list = property->translatorAs<ChildListTranslator>();
    vyx::refptr<CountingFilter> filter = vyx::make<CountingFilter>(true);
    property->addFilter(filter.get());

    list->addChild("a");
    EXPECT_EQ(list->numChildren(), 1);
    // Asked for the modify and then for the value it produced.
    EXPECT_EQ(filter->asked, std::vector<int>({ StateChannel::Modify, StateChannel::Replace }));

    filter->allow = false;
    list->addChild("b");
    EXPECT_EQ(list->numChildren(), 1);
    EXPECT_FALSE(property->modify(CLTUtils::makeAddChild("c", nullptr), false));
    EXPECT_EQ(list->numChildren(), 1);

    // The first refusal ends the walk: later filters are not asked.
    vyx::refptr<CountingFilter> later = vyx::make<CountingFilter>(true);
    property->addFilter(later.get());
    EXPECT_FALSE(property->replace(ChildListTranslator::createInitialState(), false));
    EXPECT_TRUE(later->asked.empty());
}

TEST_F(PropertyTest, FilterCountsFollowRealRegistrations)
{
    vyx::refptr<Property> property = stringProperty("/A", "x");
    vyx::refptr<SimpleFilter> filter = vyx::make<SimpleFilter>(true);
    vyx::refptr<SimpleFilter> stranger = vyx::make<SimpleFilter>(true);

    property->addFilter(filter.get());
    property->addFilter(filter.get()); // no duplicate, no second count
    EXPECT_EQ(property->localFilterCount(), 1);
    EXPECT_EQ(filter->filteredProperty(), property.get());
    QList<QByteArray> records = pipe->taken();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(recordType(records[0]), StateChannel::Modify);
    EXPECT_EQ(records[0].mid(records[0].size() - 12),
        hex("a10f0000"
            "04000000"
            "01000000")); // 4001, size 4, +1

    // Removing a filter that was never added changes nothing and tells nobody.
    property->removeFilter(stranger.get());
    EXPECT_EQ(property->localFilterCount(), 1);
    EXPECT_TRUE(pipe->taken().isEmpty());

    // A filter that dies without unregistering keeps counting until the list is next cleaned.
    {
        vyx::refptr<SimpleFilter> dying = vyx::make<SimpleFilter>(true);
        property->addFilter(dying.get());
    }
    EXPECT_EQ(property->localFilterCount(), 2);
    property->removeFilter(stranger.get());
    EXPECT_EQ(property->localFilterCount(), 1);
    pipe->taken();

    EXPECT_TRUE(filter->unregister());
    EXPECT_FALSE(filter->unregister());
    EXPECT_EQ(property->localFilterCount(), 0);
    EXPECT_FALSE(property->hasFilter());
    records = pipe->taken();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].mid(records[0].size() - 4), hex("ffffffff"));
}

TEST_F(PropertyTest, PropertyWithoutTranslatorAsksNoFilter)
{
    vyx::refptr<Property> property = map->getProperty("/Empty");
    vyx::refptr<CountingFilter> filter = vyx::make<CountingFilter>(false);
    property->addFilter(filter.get());
    EXPECT_TRUE(property->filter(StateChannel::Replace, State()));
    EXPECT_TRUE(filter->asked.empty());
    // A delta has nothing to merge into: refused instead of crashing.
    EXPECT_FALSE(property->modify(CLTUtils::makeAddChild("a", nullptr), false));
}

TEST_F(PropertyTest, SetWithoutNotifyOnlyExchangesTheTranslator)
{
    vyx::refptr<Property> property = stringProperty("/A", "x");
    property->addObserver(observer.get());
    const int told = observer->stateCalls;
    const int translators = observer->translatorCalls;

    property->set(StringTranslator::createInitialState("ignored", false), false);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "x");

    property->set(DoubleTranslator::createInitialState(2.5), false);
    ASSERT_TRUE(property->translatorAs<DoubleTranslator>());
    EXPECT_EQ(property->translatorAs<DoubleTranslator>()->value(), 2.5);
    EXPECT_EQ(observer->stateCalls, told);
    EXPECT_EQ(observer->translatorCalls, translators + 1);
}

TEST_F(PropertyTest, MetaDataModifyIsLocalAndSilent)
{
    vyx::refptr<Property> property = stringProperty("/A", "x");
    property->addObserver(observer.get());
    const int told = observer->stateCalls;
    property->setIsUserAssignable(true, false);
    EXPECT_TRUE(property->isUserAssignableAsInput());
    EXPECT_FALSE(property->isUserAssignableAsOutput());
    EXPECT_EQ(bytesOf(property->metaData()),
        hex("00000000"
            "00000000"
            "01"
            "00"
            "0000"));
    EXPECT_EQ(observer->stateCalls, told);

    // The other side raises the remote filter count with a 4001 modify.
    char* d = nullptr;
    State remote(StateTypes::MetaRemoteFilterCount, 4, &d);
    statebytes::putInt32(d, 0, 2);
    EXPECT_TRUE(property->modify(remote, false));
    EXPECT_EQ(property->remoteFilterCount(), 2);
    EXPECT_TRUE(property->hasRemoteFilter());
    EXPECT_FALSE(property->hasLocalFilter());
}

TEST_F(PropertyTest, TranslatorsAreMadeOnlyOnTheIdleThread)
{
    testsupport::LogCapture log;
    vyx::refptr<Property> property = map->getProperty("/Late");
    std::thread other([&] { property->replace(StringTranslator::createInitialState("x", false), false); });
    other.join();
    EXPECT_FALSE(property->translator());
    EXPECT_TRUE(log.contains(QtCriticalMsg,
        "The Property (/Late) tries to create a new Translator in a different Thread than the idle Thread!!!"));
    EXPECT_TRUE(log.contains(QtWarningMsg, "no valid Translator found"));
}

TEST_F(PropertyTest, ObserversRunOnTheThreadThatMadeTheChange)
{
    vyx::refptr<Property> property = stringProperty("/A", "x");
    property->addObserver(observer.get());
    observer->threads.clear();
    std::thread::id worker;
    std::thread other([&] {
        worker = std::this_thread::get_id();
        property->translatorAs<StringTranslator>()->setString("from worker");
    });
    other.join();
    ASSERT_EQ(observer->threads.size(), 1u);
    EXPECT_EQ(observer->threads[0], worker);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "from worker");
}

TEST_F(PropertyTest, NobodyIsToldWhileAStateFileIsRestored)
{
    vyx::refptr<Property> property = stringProperty("/A", "x");
    property->addObserver(observer.get());
    const int told = observer->stateCalls;
    const int translators = observer->translatorCalls;
    map->setStateDeSerializer(QStringLiteral("/nonexistent/state.json"));

    property->replace(StringTranslator::createInitialState("quiet", false), false);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "quiet");
    EXPECT_EQ(observer->stateCalls, told);
    // A change of type still exchanges the translator and says so.
    property->replace(DoubleTranslator::createInitialState(1.0), false);
    EXPECT_EQ(observer->translatorCalls, translators + 1);
    EXPECT_EQ(observer->stateCalls, told);

    map->resetStateDeSerializer();
    map->updateObservers();
    EXPECT_EQ(observer->stateCalls, told + 1);
}

TEST(Translator, ConstructionWithoutAPropertyEndsTheProgram)
{
    const testsupport::ChildResult result = testsupport::runInChild([] { StringTranslator unusable; });
    EXPECT_FALSE(result.exited);
    EXPECT_NE(result.output.find("WARNING: A SURPRISINGLY FATAL ERROR OCCURRED"), std::string::npos);
}

TEST(SpinLock, NestedUseOnTheHoldingThreadPasses)
{
    SpinLock lock;
    ASSERT_TRUE(lock.lock());
    EXPECT_FALSE(lock.lock()); // nested: passes without taking it
    lock.unlock();
    EXPECT_THROW(lock.unlock(), std::runtime_error);

    // Another thread waits until the holder lets go.
    ASSERT_TRUE(lock.lock());
    std::atomic<bool> entered { false };
    std::thread other([&] {
        SpinLockGuard guard(lock);
        entered = true;
    });
    EXPECT_FALSE(entered.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST_F(PropertyTest, PropertyGetAndQVariant)
{
    using GetText = PropertyGet<StringTranslator, QString, &StringTranslator::getText>;
    EXPECT_THROW(
        {
            try {
                GetText get { vyx::refptr<Property>() };
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "PropertyGet Property is null.");
                throw;
            }
        },
        std::runtime_error);
    vyx::refptr<Property> property = stringProperty("/A", "text");
    EXPECT_EQ(GetText(property).get(), "text");
    vyx::refptr<Property> bare = map->getProperty("/Bare");
    try {
        GetText(bare).get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PropertyGet Translator is null.");
    }

    EXPECT_EQ(Property::getQVariant(map.get(), "/A").toString(), "text");
    EXPECT_FALSE(Property::getQVariant(map.get(), "/Bare").isValid());
    EXPECT_FALSE(Property::getQVariant(map.get(), "/Missing").isValid());
    EXPECT_FALSE(map->propertyExists("/Missing"));
    EXPECT_FALSE(Property::getQVariant(nullptr, "/A").isValid());
}

TEST_F(PropertyTest, TranslatorBase)
{
    vyx::refptr<Property> property = stringProperty("/A", "abc");
    vyx::refptr<Translator> translator = property->translator();
    EXPECT_EQ(translator->toString(), "State:\n\tType: 8\n\tSize: 5");
    EXPECT_EQ(translator->valueOf(), translator->toString());
    EXPECT_TRUE(translator->checkState(property->state(), 8));
    EXPECT_FALSE(translator->checkState(property->state(), 14));
    // The cached state shares the bytes of the value it was given.
    const State value = StringTranslator::createInitialState("shared", false);
    property->replace(value, false);
    EXPECT_TRUE(translator->propertyState().sharesBytesWith(value));

    // Signals follow the map's switch; every change emits them.
    QSignalSpy changed(translator.get(), &Translator::stateChanged);
    property->replace(StringTranslator::createInitialState("again", false), false);
    EXPECT_EQ(changed.count(), 1);

    vyx::refptr<StateMap> quiet
        = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), false);
    quiet->captureIdleThreadId();
    vyx::refptr<Property> other = quiet->getProperty("/Q");
    other->replace(StringTranslator::createInitialState("x", false), false);
    QSignalSpy silent(other->translator().get(), &Translator::stateChanged);
    other->replace(StringTranslator::createInitialState("y", false), false);
    EXPECT_EQ(silent.count(), 0);
}

TEST_F(PropertyTest, TranslatorOutlivingItsProperty)
{
    vyx::refptr<Translator> translator;
    {
        vyx::refptr<Property> property = stringProperty("/Gone", "x");
        translator = property->translator();
        map->removeProperty("/Gone");
    }
    EXPECT_EQ(translator->toString(), QString());
    translator->sendStateReplace(StringTranslator::createInitialState("nobody", false));
    EXPECT_EQ(translator->stateType(), 8); // the last cached value stays readable
}

TEST_F(PropertyTest, ReadersOnOtherThreadsSeeWholeValues)
{
    // One writer, two readers and an observer coming and going, all off the idle thread: every
    // read is one of the values written, never a mix.
    vyx::refptr<Property> property = stringProperty("/Shared", "a");
    vyx::refptr<StringTranslator> translator = property->translatorAs<StringTranslator>();
    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 };
    auto reader = [&] {
        while (!done.load()) {
            const QString value = translator->string();
            if (!value.isEmpty() && value != QString(value.size(), value.at(0))) {
                ++bad;
            }
        }
    };
    std::thread r1(reader);
    std::thread r2(reader);
    std::thread churn([&] {
        while (!done.load()) {
            vyx::refptr<RecordingObserver> passing = vyx::make<RecordingObserver>();
            property->addObserver(passing.get());
            property->removeObserver(passing.get());
        }
    });
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            translator->setString(QString(1 + i % 40, QChar('a' + i % 26)));
        }
        done = true;
    });
    writer.join();
    r1.join();
    r2.join();
    churn.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(PropertyTest, RingBufferWakesObserversWithoutANewValue)
{
    vyx::refptr<Property> property
        = map->registerProperty("/Ring", LockFreeRingBufferTranslator::createInitialState(64), true);
    vyx::refptr<LockFreeRingBufferTranslator> ring = property->translatorAs<LockFreeRingBufferTranslator>();
    ASSERT_TRUE(ring);
    ASSERT_NE(ring->storage(), nullptr);
    const State before = property->state();
    property->addObserver(observer.get());
    const int told = observer->stateCalls;
    QSignalSpy changed(ring.get(), &LockFreeRingBufferTranslator::changed);

    ring->signalObservers();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(observer->stateCalls, told + 1);
    EXPECT_TRUE(property->state().sharesBytesWith(before));
    EXPECT_EQ(ring->buffer(), before.data());
}
