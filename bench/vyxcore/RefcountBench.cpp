#include "vyx/GarbageCollection.h"
#include "vyx/refcounted.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class Shared : public vyx::refcounted
{
public:
    int value = 0;
};

// One collector for the whole program, as the application has.
vyx::GarbageCollection& collector()
{
    static vyx::GarbageCollection gc(100);
    return gc;
}

// Copy and drop of a strong reference that is not the last one: one atomic add, one subtract.
void BM_AddRelease(benchmark::State& state)
{
    collector();
    static vyx::refptr<Shared> object;
    if (state.thread_index() == 0) {
        object = vyx::make<Shared>();
    }
    for (auto _ : state) {
        vyx::refptr<Shared> copy = object;
        benchmark::DoNotOptimize(copy.get());
    }
    if (state.thread_index() == 0) {
        object.reset();
    }
}
BENCHMARK(BM_AddRelease)->ThreadRange(1, 4)->UseRealTime();

// A successful weak lock and the release of its result.
void BM_WeakLock(benchmark::State& state)
{
    collector();
    static vyx::refptr<Shared> object;
    static vyx::weakptr<Shared> weak;
    if (state.thread_index() == 0) {
        object = vyx::make<Shared>();
        weak = object;
    }
    for (auto _ : state) {
        vyx::refptr<Shared> locked = weak.lock();
        benchmark::DoNotOptimize(locked.get());
    }
    if (state.thread_index() == 0) {
        weak.reset();
        object.reset();
    }
}
BENCHMARK(BM_WeakLock)->ThreadRange(1, 4)->UseRealTime();

// A weak lock of an object released to zero: fails without touching the object.
void BM_WeakLockDead(benchmark::State& state)
{
    collector();
    vyx::weakptr<Shared> weak;
    {
        vyx::refptr<Shared> object = vyx::make<Shared>();
        weak = object;
    }
    for (auto _ : state) {
        vyx::refptr<Shared> locked = weak.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(BM_WeakLockDead);

// Creation and release of the last reference: the releasing thread's share is the push onto
// the collector's queue; destruction happens on "Garbage".
void BM_MakeAndRelease(benchmark::State& state)
{
    collector();
    for (auto _ : state) {
        vyx::refptr<Shared> object = vyx::make<Shared>();
        benchmark::DoNotOptimize(object.get());
    }
}
BENCHMARK(BM_MakeAndRelease);

// For comparison: the same life cycle with std::shared_ptr, destroyed on the releasing thread.
void BM_SharedPtrMakeAndRelease(benchmark::State& state)
{
    for (auto _ : state) {
        auto object = std::make_shared<Shared>();
        benchmark::DoNotOptimize(object.get());
    }
}
BENCHMARK(BM_SharedPtrMakeAndRelease);

} // namespace
