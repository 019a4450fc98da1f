#pragma once

#include <cstddef>

// Memory for the small blocks that reference counting makes on one thread and frees on another
// (objects, their LifeSigns, the collector's entries). Released objects are destroyed about a
// second later on the collector's thread; with the general allocator every block then travels
// to that thread's cache and the making thread always allocates on the slow path, from memory
// nobody has touched for a second. Here freed blocks go back in magazines of 64 that any thread
// takes whole, a thread's next blocks are fetched into the processor cache before it asks for
// them, and new blocks are cut one after the other from the thread's current chunk. Pooled
// memory is kept for reuse, never given back: the pool stays at the largest size it reached.
// Blocks above kMaxPooledSize go to the general allocator.
namespace vyx::blockpool {

constexpr std::size_t kMaxPooledSize = 256;

// Any thread. A block of at least `size` bytes, aligned like operator new's.
void* allocate(std::size_t size);
// Any thread. `size` is the size the block was allocated with.
void release(void* block, std::size_t size) noexcept;

} // namespace vyx::blockpool
