#include "Core/model/EntityPool.h"

#include <algorithm>

#include "Core/model/HugePages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace core {

namespace {

// A region of blocks, mapped on its own rather than taken from the heap: a
// model holds its first region for as long as it or a handle on one of its
// entities lives, and regions of half a megabyte and more taken from the
// heap and given back in another order than they were taken fragment it
// (the heap's threshold for mapping grows with the sizes given back, so
// later ones stay on it). Mapped, only the pages in use are resident, and
// all go back to the system with the pool.
void* newRegion(std::size_t bytes, bool hugePages) {
  if (hugePages && mapsOnItsOwn(bytes)) return allocateHugeMemory(bytes);
#if defined(__linux__)
  void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  showToLeakCheck(m, bytes);
  return m;
#else
  return ::operator new(bytes);
#endif
}

void deleteRegion(void* region, std::size_t bytes, bool hugePages) noexcept {
  if (hugePages && mapsOnItsOwn(bytes)) {
    freeHugeMemory(region, bytes);
    return;
  }
#if defined(__linux__)
  hideFromLeakCheck(region, bytes);
  ::munmap(region, bytes);
#else
  ::operator delete(region);
#endif
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
void EntityPool::poison(const void* p, std::size_t size) noexcept {
  ASAN_POISON_MEMORY_REGION(p, size);
}

void EntityPool::unpoison(const void* p, std::size_t size) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(p, size);
}
#endif

void EntityPool::giveApart(void* p) noexcept {
  const BlockHeader* header = headerOf(p);
  EntityPool* pool = header->pool;
  Run& run = *header->run;
  auto* slot = static_cast<FreeSlot*>(p);
  poison(slot + 1, run.size - sizeof(FreeSlot));
  if (isOwned(pool)) {
    pool->giveOwned(run, slot);
    return;
  }
  // The store's teardown: the slot's reference joins those the store lets
  // go when it closes the pool.
  if (pool == draining_) {
    ++pool->ahead_;
    return;
  }
  // Whether the store still lives decides only whether the slot is kept for
  // reuse: a slot pushed just after the store let the pool go is harmless,
  // since the slot's reference, released below, keeps the blocks until then.
  if (!pool->closed_.load(std::memory_order_relaxed)) {
    FreeSlot* head = run.returned.load(std::memory_order_relaxed);
    do {
      slot->next = head;
    } while (!run.returned.compare_exchange_weak(head, slot, std::memory_order_release,
                                                 std::memory_order_relaxed));
  }
  pool->release(1);
}

void EntityPool::reset() noexcept {
  freeRegions();
  regions_.clear();
  emptyBlocks_.clear();
  resetsWhenIdle_ = false;
  spare_ = nullptr;
  spareBlocks_ = 0;
  regionBlocks_ = 1;
  for (Run& run : runs_) {
    run.next = nullptr;
    run.end = nullptr;
    run.free = nullptr;
    run.returned.store(nullptr, std::memory_order_relaxed);
  }
}

bool EntityPool::takeReturned(Run& run) noexcept {
  if (!run.returned.load(std::memory_order_relaxed)) return false;
  run.free = run.returned.exchange(nullptr, std::memory_order_acquire);
  return run.free != nullptr;
}

void EntityPool::grow(Run& run) {
  if (!emptyBlocks_.empty()) {
    char* block = emptyBlocks_.back();
    emptyBlocks_.pop_back();
    ::new (block) BlockHeader{this, &run};
    run.next = block + kHeaderBytes;
    run.end = block + kBlockBytes;
    poison(run.next, kBlockBytes - kHeaderBytes);
    return;
  }
  if (spareBlocks_ == 0) {
    const std::size_t n = regionBlocks_;
    regions_.reserve(regions_.size() + 1);
    const std::size_t bytes = (n + 1) * kBlockBytes;
    char* region = static_cast<char*>(newRegion(bytes, hugePages_));
    regions_.push_back(region);
    resetsWhenIdle_ = regions_.size() > kIdleRegions;
    spare_ = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(region) + kBlockBytes - 1) &
                                     ~uintptr_t{kBlockBytes - 1});
    spareBlocks_ = n;
    regionBlocks_ = std::min(2 * n, kMaxRegionBlocks);
  }
  char* block = spare_;
  spare_ += kBlockBytes;
  --spareBlocks_;
  ::new (block) BlockHeader{this, &run};
  run.next = block + kHeaderBytes;
  run.end = block + kBlockBytes;
  poison(run.next, kBlockBytes - kHeaderBytes);
}

bool EntityPool::owns(const void* p) const noexcept {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::size_t blocks = 1;
  for (void* region : regions_) {
    const auto start = reinterpret_cast<uintptr_t>(region);
    if (at >= start && at - start < (blocks + 1) * kBlockBytes) return true;
    blocks = std::min(2 * blocks, kMaxRegionBlocks);
  }
  return false;
}

void EntityPool::releaseEmptyBlocks(const void* slot, std::size_t given) noexcept {
  if (!isOwned(this) || !owns(slot)) return;
  Run& run = *headerOf(slot)->run;
  // Every slot of a block but the one being carved was carved.
  const std::size_t full = (kBlockBytes - kHeaderBytes) / run.size;
  const auto blockOf = [](const FreeSlot* s) {
    return reinterpret_cast<uintptr_t>(s) & ~uintptr_t{kBlockBytes - 1};
  };
  const uintptr_t carving = reinterpret_cast<uintptr_t>(run.end) - kBlockBytes;
  // The free list is walked a run of slots of one block at a time, from
  // the front, over the given slots and to the end of the run they end in.
  // A block has no slot in use when all its slots stand in one such run (a
  // slot is on the list once).
  FreeSlot** link = &run.free;
  std::size_t walked = 0;
  while (*link && walked < given) {
    FreeSlot* first = *link;
    const uintptr_t block = blockOf(first);
    FreeSlot* last = first;
    std::size_t count = 1;
    while (last->next && blockOf(last->next) == block) {
      last = last->next;
      ++count;
    }
    walked += count;
    if (count != full || block == carving) {
      link = &last->next;
      continue;
    }
    *link = last->next;
    auto* memory = reinterpret_cast<char*>(block);
#if defined(__linux__)
    (void)::madvise(memory, kBlockBytes, MADV_DONTNEED);
#endif
    try {
      emptyBlocks_.push_back(memory);
    } catch (...) {
      // The block is merely not taken again.
    }
  }
}

void EntityPool::takeAhead() noexcept {
  refs_.fetch_add(kAhead, std::memory_order_relaxed);
  ahead_ = kAhead;
}

void EntityPool::close() noexcept {
  closed_.store(true, std::memory_order_relaxed);
  const std::size_t n = ahead_ + 1;
  ahead_ = 0;
  release(n);
}

void EntityPool::release(std::size_t n) noexcept {
  if (refs_.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  freeRegions();
  delete this;
}

void EntityPool::freeRegions() noexcept {
  std::size_t blocks = 1;
  for (void* region : regions_) {
    const std::size_t bytes = (blocks + 1) * kBlockBytes;
    unpoison(region, bytes);
    deleteRegion(region, bytes, hugePages_);
    blocks = std::min(2 * blocks, kMaxRegionBlocks);
  }
}

}  // namespace core
