#pragma once
#include <cstddef>

#include "Core/model/EntityPool.h"

namespace core {

// The calling thread's pool of symbol entries and index tuples (see
// EntityPool), made on the thread's first call and the thread's own until it
// ends: a slot takes the exact size of its entry or tuple with its shared
// count. They may die on any thread; the pool lives while the thread or any
// of them does, and when the last of a workspace's entries is let go on the
// thread, its blocks go back to the heap. Null once the thread is ending
// (its thread-local objects are being destroyed, or static objects after
// them on the main thread): entries and tuples then come from the heap.
EntityPool* threadEntryPool();

// The longest tuple made in the pool: one run of slots per length.
inline constexpr std::size_t kPooledTuplePositions = 8;

}  // namespace core
