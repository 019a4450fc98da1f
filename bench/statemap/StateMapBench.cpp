// Cross-thread use of the property tree: a value set and read on a thread other than the map's
// idle thread (as the audio side and controllers do), and what one notified change costs.
#include "StateMap/DoubleTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/Property.h"
#include "StateMap/StateMap.h"
#include "StateMap/TranslatorFactory.h"

#include <Platform/RealtimeThread.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

class CountingObserver : public Property::Observer, public vyx::refcounted
{
public:
    void stateChanged(Property*) override { calls.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<long> calls { 0 };
};

// A map whose idle thread is a helper thread that has ended, so the benchmark's own thread is
// "another thread" for every call it makes; translators are made on the idle thread first.
template<class T> struct Tree
{
    vyx::refptr<StateMap> map;
    vyx::refptr<Property> value;
    vyx::refptr<T> translator;

    Tree(const char* path, const State& initial)
    {
        std::thread idle([&] {
            map = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true);
            map->captureIdleThreadId();
            value = map->registerProperty(path, initial, true);
        });
        idle.join();
        translator = value->template translatorAs<T>();
    }

    // `count` observers on the value, alive as long as the returned list.
    std::vector<vyx::refptr<CountingObserver>> observe(int count)
    {
        std::vector<vyx::refptr<CountingObserver>> observers;
        for (int i = 0; i < count; ++i) {
            observers.push_back(vyx::make<CountingObserver>());
            value->addObserver(observers.back().get());
        }
        return observers;
    }
};

struct DoubleTree : Tree<DoubleTranslator>
{
    DoubleTree()
        : Tree("/Bench/Value", DoubleTranslator::createInitialState(0.0))
    { }
};

void BM_SetFromOtherThread(benchmark::State& state)
{
    DoubleTree tree;
    double v = 0.0;
    for (auto _ : state) {
        tree.translator->setValue(v += 1.0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetFromOtherThread);

void BM_ReadFromOtherThread(benchmark::State& state)
{
    DoubleTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.translator->value());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadFromOtherThread);

// Reads while another thread keeps changing the value: the reader's cost under the spin lock.
void BM_ReadWhileAnotherThreadWrites(benchmark::State& state)
{
    DoubleTree tree;
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        double v = 0.0;
        while (!stop.load(std::memory_order_relaxed)) {
            tree.translator->setValue(v += 1.0);
        }
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.translator->value());
    }
    stop = true;
    writer.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadWhileAnotherThreadWrites)->UseRealTime();

// One change told to `range(0)` observers.
void BM_NotifiedChange(benchmark::State& state)
{
    DoubleTree tree;
    const auto observers = tree.observe(static_cast<int>(state.range(0)));
    double v = 0.0;
    for (auto _ : state) {
        tree.translator->setValue(v += 1.0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifiedChange)->Arg(0)->Arg(1)->Arg(8);

// A continuous control as the audio thread drives it, with nobody but the map on the channel.
struct ContinuousControl : Tree<NormalizedFloatTranslator>
{
    ContinuousControl()
        : Tree("/Bench/Deck1/Tempo",
            NormalizedFloatTranslator::createInitialState(0.5f, 0.5f, -8.0f, 8.0f, 0.0f, "%.2f%%", 0))
    { }
};

// The yardsticks, measured in the same run as the sets below.
void BM_AtomicStore(benchmark::State& state)
{
    std::atomic<float> value { 0.0f };
    float v = 0.0f;
    for (auto _ : state) {
        value.store(v += 1.0f);
    }
    benchmark::DoNotOptimize(value.load());
}
BENCHMARK(BM_AtomicStore);

void BM_FunctionCall(benchmark::State& state)
{
    std::atomic<long> calls { 0 };
    std::function<void()> call = [&calls] { calls.fetch_add(1, std::memory_order_relaxed); };
    benchmark::DoNotOptimize(&call);
    for (auto _ : state) {
        call();
    }
    benchmark::DoNotOptimize(calls.load());
}
BENCHMARK(BM_FunctionCall);

// A continuous value set on a thread marked real-time with `range(0)` observers (each counting
// its calls, the same work as the function above) and no peer.
void BM_RealtimeSet(benchmark::State& state)
{
    ContinuousControl control;
    const auto observers = control.observe(static_cast<int>(state.range(0)));
    platform::realtime::ScopedMark mark;
    int step = 0;
    for (auto _ : state) {
        control.translator->setValue(static_cast<float>(++step & 1023) / 1024.0f, 0, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealtimeSet)->Arg(0)->Arg(1)->Arg(4);

} // namespace
