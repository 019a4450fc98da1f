// The bytes of a State: one block shared by every copy, zeroed when made, taken from the pools
// for small sizes and allocated on its own beyond them, and never handed to two owners at once.
#include "StateMap/State.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void fill(char* data, int size, char seed)
{
    for (int i = 0; i < size; ++i) {
        data[i] = static_cast<char>(seed + i);
    }
}

bool holds(const State& state, char seed)
{
    for (int i = 0; i < state.size(); ++i) {
        if (state.data()[i] != static_cast<char>(seed + i)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(StateTest, BytesAreZeroedSharedByCopiesAndOwnedByClonesAtEverySize)
{
    const int largest = State::largestPooledSize();
    for (int size : { 1, 12, 48, 49, 88, 112, 113, 160, largest, largest + 1, 4096 }) {
        SCOPED_TRACE(size);
        // A block that went back to a pool comes out zeroed again.
        for (int round = 0; round < 2; ++round) {
            char* data = nullptr;
            State made(1001, size, &data);
            ASSERT_NE(data, nullptr);
            for (int i = 0; i < size; ++i) {
                ASSERT_EQ(data[i], 0) << i;
            }
            fill(data, size, 7);
        }
        char* data = nullptr;
        State original(0, size, &data);
        fill(data, size, 3);
        State copy = original;
        EXPECT_TRUE(copy.sharesBytesWith(original));
        EXPECT_EQ(copy.data(), original.data());
        State clone = State::clone(original);
        EXPECT_FALSE(clone.sharesBytesWith(original));
        EXPECT_TRUE(clone.equals(original));
        original = State();
        EXPECT_TRUE(holds(copy, 3));
        EXPECT_TRUE(holds(clone, 3));
        State moved = std::move(copy);
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_EQ(copy.data(), nullptr);
        EXPECT_TRUE(holds(moved, 3));
    }
    const State empty(5, 0);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(State::clone(empty).size(), 0);
}

TEST(StateTest, BlocksPassBetweenThreadsWithoutEverHavingTwoOwners)
{
    // Each thread makes states with its own pattern and hands half of them to the next thread,
    // which checks and releases them: a block handed out twice would show another pattern.
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::mutex handOverLock;
    std::vector<std::vector<std::pair<State, char>>> handOver(kThreads);
    std::atomic<int> damaged { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::pair<State, char>> kept;
            for (int i = 0; i < kRounds; ++i) {
                const int size = 1 + (i * 37 + t * 11) % 300;
                const auto seed = static_cast<char>(t * 50 + i % 50);
                char* data = nullptr;
                State state(0, size, &data);
                fill(data, size, seed);
                if (i % 2 == 0) {
                    std::lock_guard<std::mutex> guard(handOverLock);
                    handOver[(t + 1) % kThreads].emplace_back(state, seed);
                } else {
                    kept.emplace_back(state, seed);
                }
                if (kept.size() > 16) {
                    for (const auto& entry : kept) {
                        damaged += holds(entry.first, entry.second) ? 0 : 1;
                    }
                    kept.clear();
                }
                if (i % 64 == 0) {
                    std::vector<std::pair<State, char>> received;
                    {
                        std::lock_guard<std::mutex> guard(handOverLock);
                        received.swap(handOver[t]);
                    }
                    for (const auto& entry : received) {
                        damaged += holds(entry.first, entry.second) ? 0 : 1;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& list : handOver) {
        for (const auto& entry : list) {
            damaged += holds(entry.first, entry.second) ? 0 : 1;
        }
    }
    EXPECT_EQ(damaged.load(), 0);
}
