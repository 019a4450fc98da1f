#include "vyx/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlocks = 4096;

} // namespace

// Blocks made on one thread and freed on another come back to the making thread: that is what
// keeps it off the general allocator's slow path while the collector frees what it made.
TEST(BlockPool, BlocksFreedOnAnotherThreadServeTheMakingThreadAgain)
{
    for (const std::size_t size : { std::size_t(24), std::size_t(72), std::size_t(256) }) {
        SCOPED_TRACE(size);
        std::vector<void*> made;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            void* block = vyx::blockpool::allocate(size);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
            // The whole size is usable.
            static_cast<unsigned char*>(block)[size - 1] = 1;
            made.push_back(block);
        }
        std::thread([&made, size] {
            for (void* block : made) {
                vyx::blockpool::release(block, size);
            }
        }).join();

        const std::set<void*> freed(made.begin(), made.end());
        std::size_t reused = 0;
        std::vector<void*> again;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            again.push_back(vyx::blockpool::allocate(size));
            reused += freed.count(again.back());
        }
        // The freeing thread has ended: the blocks in its own magazines came back as well.
        EXPECT_EQ(reused, kBlocks);
        for (void* block : again) {
            vyx::blockpool::release(block, size);
        }
    }
    // Beyond the pooled sizes the general allocator serves.
    void* large = vyx::blockpool::allocate(vyx::blockpool::kMaxPooledSize + 1);
    ASSERT_NE(large, nullptr);
    vyx::blockpool::release(large, vyx::blockpool::kMaxPooledSize + 1);
}
