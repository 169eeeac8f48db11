#pragma once
#include <cstddef>
#include <string>

namespace core {

// The writers walk rows and columns whose records, variables and
// constraints lie scattered over the model, one cache miss after the other.
// Asking for the memory of the entities a few steps ahead lets those misses
// overlap: `prefetch` starts fetching the cache line at p without waiting
// for it (a hint; it never faults). A helper made of prefetches alone is
// always inlined: the compiler sees that it changes nothing and drops the
// calls of it that it does not inline.
[[gnu::always_inline]] inline void prefetch(const void* p) noexcept { __builtin_prefetch(p); }
// The same for memory about to be written.
[[gnu::always_inline]] inline void prefetchForWrite(const void* p) noexcept { __builtin_prefetch(p, 1); }

// Starts fetching a string held in place (the header and the characters of
// a short string, which may straddle two cache lines).
[[gnu::always_inline]] inline void prefetchString(const std::string& s) noexcept {
  prefetch(&s);
  prefetch(reinterpret_cast<const char*>(&s) + sizeof(std::string) - 1);
}

// How many rows (or columns) ahead the writers fetch the entities of a step.
constexpr std::size_t kPrefetchSteps = 32;

}  // namespace core
