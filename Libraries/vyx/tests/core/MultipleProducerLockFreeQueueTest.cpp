#include "vyx/thread/MultipleProducerLockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using vyx::thread::MultipleProducerLockFreeQueue;

TEST(MultipleProducerLockFreeQueueTest, DrainsOldestFirstAndLeavesLaterPushesForNextDrain)
{
    MultipleProducerLockFreeQueue<std::function<void()>> queue;
    std::vector<int> order;
    queue.push([&] { order.push_back(1); });
    queue.push([&] {
        order.push_back(2);
        queue.push([&] { order.push_back(4); }); // pushed during the drain
    });
    queue.push([&] { order.push_back(3); });
    auto run = [](std::function<void()>& call) { call(); };
    EXPECT_EQ(queue.consumeAll(run), 3u);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(queue.consumeAll(run), 1u);
    EXPECT_EQ(order.back(), 4);
    EXPECT_EQ(queue.consumeAll(run), 0u);
}

TEST(MultipleProducerLockFreeQueueTest, KeepsEachProducersOrderUnderContention)
{
    MultipleProducerLockFreeQueue<std::pair<int, int>> queue;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    std::atomic<int> started { 0 };
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            ++started;
            while (started.load() < kProducers) { }
            for (int i = 0; i < kPerProducer; ++i) {
                queue.push({ p, i });
            }
        });
    }
    std::vector<int> next(kProducers, 0);
    int total = 0;
    bool ordered = true;
    auto check = [&](std::pair<int, int>& v) {
        ordered = ordered && v.second == next[v.first];
        ++next[v.first];
        ++total;
    };
    while (total < kProducers * kPerProducer) {
        queue.consumeAll(check);
    }
    for (auto& t : producers) {
        t.join();
    }
    EXPECT_TRUE(ordered);
    EXPECT_EQ(total, kProducers * kPerProducer);
}

TEST(MultipleProducerLockFreeQueueTest, DestructionDestroysQueuedValuesWithoutRunningThem)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        MultipleProducerLockFreeQueue<std::function<void()>> queue;
        queue.push([token, &ran] { ran = true; });
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(MultipleProducerLockFreeQueueTest, RetiringDrainLeavesDestructionToTheOwnerOfTheRetiredList)
{
    auto token = std::make_shared<int>(0);
    MultipleProducerLockFreeQueue<std::function<void()>> queue;
    MultipleProducerLockFreeQueue<std::function<void()>> retired;
    int runs = 0;
    queue.push([token, &runs] { ++runs; });
    queue.push([token, &runs] { ++runs; });
    EXPECT_EQ(queue.consumeAllRetiring([](std::function<void()>& call) { call(); }, retired), 2u);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(token.use_count(), 3); // the calls live on in the retired list
    EXPECT_TRUE(queue.empty());
    retired.clear();
    EXPECT_EQ(token.use_count(), 1);
}
