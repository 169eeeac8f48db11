#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace core {

// The store's big arrays (entity and record regions, name tables) are walked
// in no particular order while a model is built; backed by 2 MiB pages they
// cost a fraction of the address-translation misses of 4 KiB pages. Where the
// kernel gives huge pages only on request, the request is made here.
inline constexpr std::size_t kHugePageBytes = std::size_t{1} << 21;

// Asks for huge pages behind the whole 2 MiB pages inside [p, p + bytes).
// Only advice: nothing changes where the kernel says no.
inline void adviseHugePages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
  const uintptr_t last = (start + bytes) & ~uintptr_t{kHugePageBytes - 1};
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// An allocator for vectors that grow big: arrays of a few huge pages or more
// are advised as above.
template <class T>
struct HugePageAllocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  using value_type = T;

  HugePageAllocator() noexcept = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    void* p = ::operator new(bytes);
    if (bytes >= 2 * kHugePageBytes) adviseHugePages(p, bytes);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace core
