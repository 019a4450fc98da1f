// Cross-thread use of the property tree: a value set and read on a thread other than the map's
// idle thread (as the audio side and controllers do), and what one notified change costs.
#include "StateMap/DoubleTranslator.h"
#include "StateMap/Property.h"
#include "StateMap/StateMap.h"
#include "StateMap/TranslatorFactory.h"

#include <benchmark/benchmark.h>

#include <atomic>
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
struct Tree
{
    vyx::refptr<StateMap> map;
    vyx::refptr<Property> value;
    vyx::refptr<DoubleTranslator> translator;

    Tree()
    {
        std::thread idle([this] {
            map = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true);
            map->captureIdleThreadId();
            value = map->registerProperty("/Bench/Value", DoubleTranslator::createInitialState(0.0), true);
        });
        idle.join();
        translator = value->translatorAs<DoubleTranslator>();
    }
};

void BM_SetFromOtherThread(benchmark::State& state)
{
    Tree tree;
    double v = 0.0;
    for (auto _ : state) {
        tree.translator->setValue(v += 1.0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetFromOtherThread);

void BM_ReadFromOtherThread(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.translator->value());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadFromOtherThread);

// Reads while another thread keeps changing the value: the reader's cost under the spin lock.
void BM_ReadWhileAnotherThreadWrites(benchmark::State& state)
{
    Tree tree;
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
    Tree tree;
    std::vector<vyx::refptr<CountingObserver>> observers;
    for (int i = 0; i < state.range(0); ++i) {
        observers.push_back(vyx::make<CountingObserver>());
        tree.value->addObserver(observers.back().get());
    }
    double v = 0.0;
    for (auto _ : state) {
        tree.translator->setValue(v += 1.0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifiedChange)->Arg(0)->Arg(1)->Arg(8);

} // namespace
