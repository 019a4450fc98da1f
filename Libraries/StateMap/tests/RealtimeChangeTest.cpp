// Changes made on a thread marked real-time (the audio thread and the mixer's channel threads):
// they neither allocate, free, block, wait nor log there, and whatever may not run there (the
// translators' change signals, notifications deferred to the idle thread) follows in the idle pass.
#include "StateMapTestSupport.h"

#include "StateMap/IntegerTranslator.h"
#include "StateMap/MeterTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <Platform/RealtimeThread.h>
#include <TestSupport/RealtimeCheck.h>

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace statemaptest;

namespace {

// Told on whatever thread the change is delivered; counts without allocating or locking.
class CountingObserver : public Property::Observer, public vyx::refcounted
{
public:
    void stateChanged(Property*) override
    {
        calls.fetch_add(1);
        if (std::this_thread::get_id() != idleThread) {
            offIdleCalls.fetch_add(1);
        }
    }
    std::thread::id idleThread = std::this_thread::get_id();
    std::atomic<int> calls { 0 };
    std::atomic<int> offIdleCalls { 0 };
};

// The other side of the channel: takes whole records from any thread, keeping only counts.
class CountingPipe : public PipeWriterInterface
{
public:
    void write(const char*, int size) override
    {
        records.fetch_add(1);
        bytes.fetch_add(size);
    }
    std::atomic<long> records { 0 };
    std::atomic<long> bytes { 0 };
};

// One property kind as the decks and the mixer drive it: a change for step i, and the value
// read back (which the last step must have left).
struct Kind
{
    const char* name;
    std::function<State()> initial;
    std::function<void(Translator*, int)> change;
    std::function<float(Translator*)> value;
    float lastValue; // after the final step of the run below
};

constexpr int kWarmUp = 600;
constexpr int kChanges = 10000;

const Kind kKinds[] = {
    { "continuous",
        [] { return NormalizedFloatTranslator::createInitialState(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, "%.2f", 0); },
        [](Translator* t, int i) { static_cast<NormalizedFloatTranslator*>(t)->setValue((i % 100) / 100.0f, 0, 0); },
        [](Translator* t) { return static_cast<NormalizedFloatTranslator*>(t)->value(); }, 0.99f },
    { "meter", [] { return MeterTranslator::createInitialState(); },
        [](Translator* t, int i) { static_cast<MeterTranslator*>(t)->setValue(i % 2 ? 0.5f : 0.25f, 0, 0); },
        [](Translator* t) { return static_cast<MeterTranslator*>(t)->value(); }, 20.0f * std::log10(0.5f) },
    { "integer", [] { return IntegerTranslator::createInitialState(0, 0, 10); },
        [](Translator* t, int i) { static_cast<IntegerTranslator*>(t)->setValue((i % 11) / 10.0f, 0, 0); },
        [](Translator* t) { return static_cast<IntegerTranslator*>(t)->unnormalized(); }, 0.0f },
    { "two-state", [] { return TwoStateTranslator::createInitialState(false, false, "Off", "On", true); },
        [](Translator* t, int i) { static_cast<TwoStateTranslator*>(t)->setValue(i % 2 ? 1.0f : 0.0f, 0, 0); },
        [](Translator* t) { return static_cast<TwoStateTranslator*>(t)->value(); }, 1.0f },
};

// One property of a kind, with an observer, a receiver of its translator's change signal on the
// idle thread, and a peer that asked for its value.
struct Watched
{
    vyx::refptr<Property> property;
    vyx::refptr<Translator> translator;
    vyx::refptr<CountingObserver> observer = vyx::make<CountingObserver>();
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    int signalCalls = 0;
    float signalledValue = -1.0f;
};

// The value signal that QML binds to, whichever kind the translator is.
template<class T> bool connectAs(Translator* translator, QObject* receiver, const std::function<void()>& slot)
{
    if (auto* typed = qobject_cast<T*>(translator)) {
        QObject::connect(typed, &T::valueChanged, receiver, slot);
        return true;
    }
    return false;
}

void connectValueChanged(Translator* translator, QObject* receiver, const std::function<void()>& slot)
{
    const bool connected = connectAs<NormalizedFloatTranslator>(translator, receiver, slot)
        || connectAs<MeterTranslator>(translator, receiver, slot)
        || connectAs<IntegerTranslator>(translator, receiver, slot)
        || connectAs<TwoStateTranslator>(translator, receiver, slot);
    ASSERT_TRUE(connected);
}

class RealtimeChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map->setPipeWriter(vyx::weakptr<PipeWriterInterface>(pipe));
        map->captureIdleThreadId();
    }

    // `notifyInIdle` makes the property's observers wait for the idle pass too.
    std::unique_ptr<Watched> watch(const Kind& kind, bool notifyInIdle)
    {
        auto watched = std::make_unique<Watched>();
        const std::string path = std::string("/Rt/") + kind.name + (notifyInIdle ? "/Idle" : "/Direct");
        watched->property = map->registerProperty(path, kind.initial(), true);
        watched->property->setNotifyInIdle(notifyInIdle);
        watched->translator = watched->property->translator();
        watched->property->addObserver(watched->observer.get());
        watched->observer->calls = 0;
        State answer;
        map->stateRequest(path, answer); // the other side uses the property from now on
        Watched* raw = watched.get();
        Translator* translator = raw->translator.get();
        auto valueOf = kind.value;
        // Auto connection with a receiver on this thread: a signal emitted on another thread
        // would be posted as an event.
        connectValueChanged(translator, raw->receiver.get(), [raw, translator, valueOf] {
            ++raw->signalCalls;
            raw->signalledValue = valueOf(translator);
        });
        return watched;
    }

    vyx::refptr<DeferringStateMap> map = vyx::make<DeferringStateMap>();
    vyx::refptr<CountingPipe> pipe = vyx::make<CountingPipe>();
};

} // namespace

TEST_F(RealtimeChangeTest, ChangesOnARealtimeThreadNeitherAllocateNorLockAndReachTheIdlePass)
{
    ASSERT_TRUE(testsupport::RealtimeCheck::observesAllocation());
    std::vector<std::unique_ptr<Watched>> watched;
    for (const Kind& kind : kKinds) {
        watched.push_back(watch(kind, false));
        watched.push_back(watch(kind, true));
    }

    const long recordsBefore = pipe->records.load();
    std::atomic<bool> done { false };
    testsupport::RealtimeCheck check;
    size_t violations = 0;
    std::thread audio([&] {
        {
            platform::realtime::ScopedMark mark;
            // Warm-up: the thread's record buffer and the state pools grow to what the run needs.
            for (int i = 0; i < kWarmUp; ++i) {
                for (size_t k = 0; k < watched.size(); ++k) {
                    kKinds[k / 2].change(watched[k]->translator.get(), i);
                }
            }
            check.reset();
            for (int i = 0; i < kChanges; ++i) {
                for (size_t k = 0; k < watched.size(); ++k) {
                    kKinds[k / 2].change(watched[k]->translator.get(), i);
                }
            }
            violations = check.count();
        }
        done = true;
    });
    // The idle passes run meanwhile, as they do on the unit.
    while (!done) {
        map->sendQueuedStateChanges();
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(violations, 0u);
    check.expectNone("changes on the real-time thread");
    map->sendQueuedStateChanges();

    constexpr int kTotal = kWarmUp + kChanges;
    for (size_t k = 0; k < watched.size(); ++k) {
        const Kind& kind = kKinds[k / 2];
        const bool idle = k % 2 == 1;
        const Watched& w = *watched[k];
        SCOPED_TRACE(std::string(kind.name) + (idle ? " notified in idle" : " notified at once"));
        EXPECT_EQ(w.observer->calls.load(), kTotal);
        EXPECT_EQ(w.observer->offIdleCalls.load(), idle ? 0 : kTotal);
        EXPECT_FLOAT_EQ(kind.value(w.translator.get()), kind.lastValue);
        // The QML surface heard of the changes on the idle thread and sees the last value.
        EXPECT_GE(w.signalCalls, 1);
        EXPECT_FLOAT_EQ(w.signalledValue, kind.lastValue);
    }
    // Every change went to the peer as a modify.
    EXPECT_EQ(pipe->records.load() - recordsBefore, static_cast<long>(kTotal * watched.size()));
}

TEST_F(RealtimeChangeTest, TheIdlePassDeliversWhatARealtimeChangeDeferred)
{
    const Kind& continuous = kKinds[0];
    std::unique_ptr<Watched> direct = watch(continuous, false);
    std::unique_ptr<Watched> idle = watch(continuous, true);
    const int signalsBefore = direct->signalCalls + idle->signalCalls;

    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        for (int step : { 10, 20, 30 }) {
            continuous.change(direct->translator.get(), step);
            continuous.change(idle->translator.get(), step);
        }
    });
    audio.join();

    // Nothing reached the idle thread yet; the directly notified observer was told on the
    // real-time thread, the deferred one not at all.
    EXPECT_EQ(direct->signalCalls + idle->signalCalls, signalsBefore);
    EXPECT_EQ(direct->observer->calls.load(), 3);
    EXPECT_EQ(idle->observer->calls.load(), 0);

    map->sendQueuedStateChanges();
    // Each deferred notification is delivered (and signalled); the translator that was told at
    // once signals its latest value once.
    EXPECT_EQ(idle->observer->calls.load(), 3);
    EXPECT_EQ(idle->observer->offIdleCalls.load(), 0);
    EXPECT_EQ(idle->signalCalls, 3);
    EXPECT_FLOAT_EQ(idle->signalledValue, 0.3f);
    EXPECT_EQ(direct->signalCalls, 1);
    EXPECT_FLOAT_EQ(direct->signalledValue, 0.3f);

    map->sendQueuedStateChanges();
    EXPECT_EQ(idle->observer->calls.load(), 3);
    EXPECT_EQ(direct->signalCalls, 1);
}
