#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Whether the leak check of AddressSanitizer runs in this build (gcc says
// so with a macro; clang, before version 16, only through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define QIRO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QIRO_LEAK_CHECKED 1
#endif
#endif
#if defined(QIRO_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace core {

// The leak check looks for pointers to the heap's blocks in the heap, the
// stacks and the globals, not in memory mapped on its own: such memory that
// holds pointers to the heap (the entities of a model, which own blocks of
// their own) is shown to it while it is mapped, so that what is reachable
// only through it is not reported as leaked.
inline void showToLeakCheck(const void* p, std::size_t bytes) noexcept {
#if defined(QIRO_LEAK_CHECKED)
  __lsan_register_root_region(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

// Takes memory shown by showToLeakCheck away again, before it is unmapped.
inline void hideFromLeakCheck(const void* p, std::size_t bytes) noexcept {
#if defined(QIRO_LEAK_CHECKED)
  __lsan_unregister_root_region(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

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

// Big memory is mapped on its own, aligned to a huge page and advised as
// above; unmapped, it goes back to the system at once instead of staying in
// the heap. Smaller memory, and all memory under AddressSanitizer (which
// watches the heap), comes from operator new.
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMapsHugeMemory = true;
#else
inline constexpr bool kMapsHugeMemory = false;
#endif

inline bool mapsOnItsOwn(std::size_t bytes) noexcept {
  return kMapsHugeMemory && bytes >= 2 * kHugePageBytes;
}

inline std::size_t mappedBytes(std::size_t bytes) noexcept {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// Memory for bytes bytes, given back with freeHugeMemory(p, bytes).
inline void* allocateHugeMemory(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (mapsOnItsOwn(bytes)) {
    // Map a huge page more than needed and cut off the unaligned ends.
    const std::size_t size = mappedBytes(bytes);
    void* m = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    if (aligned > start) ::munmap(m, aligned - start);
    const uintptr_t end = start + size + kHugePageBytes;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    auto* p = reinterpret_cast<void*>(aligned);
    (void)::madvise(p, size, MADV_HUGEPAGE);
    showToLeakCheck(p, size);
    return p;
  }
#endif
  return ::operator new(bytes);
}

inline void freeHugeMemory(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (mapsOnItsOwn(bytes)) {
    hideFromLeakCheck(p, mappedBytes(bytes));
    ::munmap(p, mappedBytes(bytes));
    return;
  }
#endif
  ::operator delete(p);
}

// An allocator for vectors that grow big, from the memory above.
template <class T>
struct HugePageAllocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  using value_type = T;

  HugePageAllocator() noexcept = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateHugeMemory(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { freeHugeMemory(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace core
