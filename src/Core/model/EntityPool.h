#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace core {

// The memory of one store's variables, constraints and objectives (and of
// one thread's monomials, with the thread in the store's place): each
// entity and its shared count (std::allocate_shared) take one fixed-size
// slot, carved from large blocks, one run of blocks per slot size.
//
// A block is aligned to its size and begins with a header naming its pool
// and run, so that a slot finds both from its own address: the allocator is
// empty, and a count block is laid out as make_shared lays it (the count
// just before the entity), without malloc's header in front. Blocks are cut
// from regions taken from the heap a few at a time (each region one block
// larger than the blocks it holds, for the alignment; that block's pages
// are never touched).
//
// The pool lives as long as its store or any entity from it: the store holds
// one reference and every slot in use one more (the store takes them in
// batches, so that making an entity touches no atomic). The last release
// frees the blocks, all at once. A slot given back while the store lives
// goes to a free list and is handed out again; once the store has let the
// pool go, slots given back are only counted.
//
// Threads: the store makes entities on one thread at a time, but an entity
// may die on any thread its last holder lets it go on. Giving a slot back
// therefore touches atomics only: the count, and the run's list of returned
// slots. Givers push onto that list and the making side takes the whole
// list over when its own free list runs dry; since only the making side
// removes, and all at once, pushing needs no lock and suffers no ABA.
//
// A store releasing its own entities at its end marks its pool as draining
// on its thread (Draining): slots given back there are only counted, without
// an atomic, and their references go with the store's own when it closes
// the pool.
//
// A pool always made from on the same thread (a thread's monomials, its
// symbol entries and index tuples) can be marked as that thread's own
// (setOwned; a thread owns up to kOwnedPools pools at a time): slots given
// back on that thread then go straight to the free list, their reference
// kept for the next slot, without an atomic; and when such a give leaves
// no slot in use, a pool grown beyond a few blocks frees its blocks at
// once, so that memory left by many dead entities serves the heap again.
class EntityPool {
  // Points one of the calling thread's pool pointers at a pool for as long
  // as it lives, then back at what it held before.
  class ThreadScope {
   public:
    ThreadScope(EntityPool*& slot, EntityPool* pool) noexcept : slot_(slot), before_(slot) {
      slot = pool;
    }
    ~ThreadScope() { slot_ = before_; }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

   private:
    EntityPool*& slot_;
    EntityPool* before_;
  };

 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

  // Closes the pool (see close) when the store lets it go.
  struct Closer {
    void operator()(EntityPool* pool) const noexcept { pool->close(); }
  };
  using Handle = std::unique_ptr<EntityPool, Closer>;

  // A new pool, held by the handle. With hugePages, its big regions (those
  // mapped on their own, see HugePages.h) are backed by huge pages: fewer
  // faults and address-translation misses where many entities are made. A
  // small pool's regions come from the heap either way.
  static Handle create(bool hugePages = false) {
    Handle pool(new EntityPool());
    pool->hugePages_ = hugePages;
    return pool;
  }

  // Marks pool (null: none) as one the calling thread makes from, in place
  // which of its own pools, for as long as it is open; it must be cleared
  // before the pool is closed.
  static constexpr int kOwnedPools = 2;
  static void setOwned(EntityPool* pool, int which = 0) noexcept { owned_[which] = pool; }
  // The pool the calling thread owns in place which, or null.
  static EntityPool* owned(int which) noexcept { return owned_[which]; }

  // One of a thread's own pools (place Which), held until the thread ends
  // and then closed: entities still alive (held by static objects, say, or
  // handed to another thread) keep its blocks until they die. Made through
  // ThreadOwned.
  template <int Which, bool HugePages>
  struct ThreadPool {
    Handle pool = create(HugePages);
    ThreadPool() noexcept { setOwned(pool.get(), Which); }
    ~ThreadPool() { setOwned(nullptr, Which); }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
  };

  // While one lives, slots of pool given back on the calling thread are
  // counted with the references the store holds: the store's thread only,
  // and the pool is closed only after it.
  class Draining : ThreadScope {
   public:
    explicit Draining(EntityPool* pool) noexcept : ThreadScope(draining_, pool) {}
  };

  // Keeps p alive as long as the pool: as long as its store or any entity
  // made in it (the names the entities' model read, say). The store's
  // thread only, before the pool is closed.
  void keep(std::shared_ptr<const void> p) noexcept { kept_ = std::move(p); }
  // Names, weakly, what the store belongs to, for ownerOf. The store's
  // thread only, before any entity is asked.
  void setOwner(std::weak_ptr<const void> owner) noexcept { owner_ = std::move(owner); }
  // What setOwner named for the pool p was made in, while it lives; null
  // after. p is a live entity of make or makeWithRoom (of no other
  // allocation: the pool is found from its address).
  static std::shared_ptr<const void> ownerOf(const void* p) noexcept {
    return headerOf(p)->pool->owner_.lock();
  }

  // A T made from args in a slot of this pool. The store's thread only.
  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    MakingScope scope(this);
    return std::allocate_shared<T>(Allocator<T>(), std::forward<Args>(args)...);
  }
  // make with room bytes more in the slot, right after the T (the last part
  // of the block allocate_shared asks for); like createWithRoom, each size
  // takes a run of its own.
  template <class T, class... Args>
  std::shared_ptr<T> makeWithRoom(std::size_t room, Args&&... args) {
    if (room > kBlockBytes / 2) throw std::bad_alloc();
    MakingScope scope(this);
    // Read by the one allocation below only: plain make does not look.
    makingRoom_ = room;
    return std::allocate_shared<T>(Allocator<T, WithRoom>(), std::forward<Args>(args)...);
  }

  // A T made from args in a slot of this pool, owned by the caller alone
  // (no shared count) until destroy. The store's thread only.
  template <class T, class... Args>
  T* create(Args&&... args) {
    return createWithRoom<T>(0, std::forward<Args>(args)...);
  }
  // create with room bytes more in the slot, right after the T; the slot
  // takes a run of its own for each size (at most kRuns sizes a pool).
  template <class T, class... Args>
  T* createWithRoom(std::size_t room, Args&&... args) {
    static_assert(alignof(T) <= kSlotAlign && sizeof(T) <= kBlockBytes - kHeaderBytes);
    if (room > kBlockBytes - kHeaderBytes - sizeof(T)) throw std::bad_alloc();
    void* p = take((sizeof(T) + room + kSlotAlign - 1) & ~(kSlotAlign - 1));
    try {
      return ::new (p) T(std::forward<Args>(args)...);
    } catch (...) {
      give(p);
      throw;
    }
  }
  // The pool of a slot of create or make while its store has it open, so
  // that something made beside the slot can be made in the same pool; null
  // once the store has let it go. The store's thread only.
  static EntityPool* openPoolOf(const void* p) noexcept {
    EntityPool* pool = headerOf(p)->pool;
    return pool->closed_.load(std::memory_order_relaxed) ? nullptr : pool;
  }

  // After slots were given back on the owning thread (the calling thread's
  // own pool only; see setOwned): the blocks those slots left without a
  // slot in use go back to the system, their memory to be taken again by
  // the next block the pool needs. slot is a slot (or any address in one)
  // of the run they belong to, given counts them (or more). Only blocks
  // whose every slot lies at the front of the run's free list are seen, as
  // they do when a long list of entities made one after the other is let
  // go in order. Anything else changes nothing, as does a slot that is not
  // this pool's.
  void releaseEmptyBlocks(const void* slot, std::size_t given) noexcept;

  // Destroys a T of create and gives its slot back, on any thread.
  template <class T>
  static void destroy(T* p) noexcept {
    p->~T();
    give(p);
  }

  // The room the allocator of make (NoRoom) and of makeWithRoom (WithRoom)
  // adds to a slot.
  struct NoRoom {
    static constexpr std::size_t bytes() noexcept { return 0; }
  };
  struct WithRoom {
    static std::size_t bytes() noexcept { return makingRoom_; }
  };

  // The allocator of make: a slot of the pool make runs for, given back to
  // the pool its block names.
  template <class T, class Room = NoRoom>
  class Allocator {
   public:
    using value_type = T;
    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U, Room>&) noexcept {}

    T* allocate(std::size_t n) {
      static_assert(alignof(T) <= kSlotAlign && sizeof(T) <= kBlockBytes / 2 - kHeaderBytes);
      EntityPool* pool = making_;
      if (n != 1 || !pool) throw std::bad_alloc();
      const std::size_t size = sizeof(T) + Room::bytes();
      return static_cast<T*>(pool->take((size + kSlotAlign - 1) & ~(kSlotAlign - 1)));
    }
    void deallocate(T* p, std::size_t) noexcept { EntityPool::give(p); }

    template <class U>
    bool operator==(const Allocator<U, Room>&) const noexcept {
      return true;
    }
  };

 private:
  static constexpr std::size_t kSlotAlign = alignof(void*);
  static constexpr std::size_t kHeaderBytes = 64;
  // Slot sizes one pool serves: a store's variables, constraints and
  // objectives, the constraints' blocks of rare fields in a few sizes, and
  // the writers' variable sets; a thread's entries and its index tuples of
  // up to eight positions.
  static constexpr int kRuns = 12;
  // References the store takes at a time for the slots it hands out.
  static constexpr std::size_t kAhead = 1024;
  static constexpr std::size_t kMaxRegionBlocks = 32;
  // Regions an owned pool keeps when no slot is in use (1 + 2 blocks).
  static constexpr std::size_t kIdleRegions = 2;

  struct FreeSlot {
    FreeSlot* next;
  };
  // The slots of one size.
  struct Run {
    std::size_t size = 0;  // 0 while unused
    char* next = nullptr;  // the rest of the newest block
    char* end = nullptr;
    FreeSlot* free = nullptr;  // the making side's
    std::atomic<FreeSlot*> returned{nullptr};
  };
  struct BlockHeader {
    EntityPool* pool;
    Run* run;
  };
  static_assert(sizeof(BlockHeader) <= kHeaderBytes);
  static const BlockHeader* headerOf(const void* p) noexcept {
    return reinterpret_cast<const BlockHeader*>(reinterpret_cast<uintptr_t>(p) &
                                                ~uintptr_t{kBlockBytes - 1});
  }

  // Sets the pool allocate takes from while make runs.
  class MakingScope : ThreadScope {
   public:
    explicit MakingScope(EntityPool* pool) noexcept : ThreadScope(making_, pool) {}
  };

  EntityPool() = default;
  EntityPool(const EntityPool&) = delete;
  EntityPool& operator=(const EntityPool&) = delete;
  ~EntityPool() = default;

  // Slots ahead of the one carved whose lines take is fetching.
  static constexpr std::size_t kCarveAhead = 4;
  // A slot of size bytes: a freed one when there is one, else carved.
  void* take(std::size_t size) {
    Run& run = runOf(size);
    void* p;
    if (run.free || takeReturned(run)) {
      p = popFree(run);
    } else {
      if (static_cast<std::size_t>(run.end - run.next) < size) grow(run);
      p = run.next;
      run.next += size;
      // A new slot is written at once, and the next ones soon: the lines
      // of the slot a few ahead are fetched for writing now (past the
      // run's end the fetch is merely wasted).
      const uintptr_t ahead = reinterpret_cast<uintptr_t>(run.next) + kCarveAhead * size;
      for (std::size_t at = 0; at < size; at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + at), 1);
    }
    if (ahead_ == 0) takeAhead();
    --ahead_;
    unpoison(p, size);
    return p;
  }

  Run& runOf(std::size_t size) {
    for (Run& run : runs_) {
      if (run.size == size) return run;
      if (run.size == 0) {
        run.size = size;
        return run;
      }
    }
    throw std::bad_alloc();
  }

  // Gives the slot at p back. The common cases are taken here, inline: a
  // slot of the calling thread's own pool (a monomial dying where it was
  // made) and a store's teardown, which gives back most slots on its
  // draining thread, where a slot is only counted. Under AddressSanitizer
  // the slot is poisoned first, so every case goes out of line.
  static void give(void* p) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
    const BlockHeader* header = headerOf(p);
    EntityPool* pool = header->pool;
    if (isOwned(pool)) {
      pool->giveOwned(*header->run, static_cast<FreeSlot*>(p));
      return;
    }
    if (pool == draining_) {
      ++pool->ahead_;
      return;
    }
#endif
    giveApart(p);
  }
  static void giveApart(void* p) noexcept;
  // Whether pool is one of the calling thread's own.
  static bool isOwned(const EntityPool* pool) noexcept {
    static_assert(kOwnedPools == 2);
    return pool == owned_[0] || pool == owned_[1];
  }
  // give on the owning thread.
  void giveOwned(Run& run, FreeSlot* slot) noexcept {
    slot->next = run.free;
    run.free = slot;
    ++ahead_;
    // No slot in use: only the references of the owner are left, and no
    // other thread is giving a slot back.
    if (resetsWhenIdle_ && refs_.load(std::memory_order_acquire) == ahead_ + 1) reset();
  }
  // Frees the blocks, no slot being in use; the pool stays open.
  void reset() noexcept;
  void freeRegions() noexcept;
  bool takeReturned(Run& run) noexcept;
  static void* popFree(Run& run) noexcept {
    FreeSlot* slot = run.free;
    run.free = slot->next;
    return slot;
  }
  // A new block for run.
  void grow(Run& run);
  // Whether p lies in one of the regions taken.
  bool owns(const void* p) const noexcept;
  void takeAhead() noexcept;
  // The store lets the pool go: slots given back from now on stay unused,
  // and the store's references (its own and those taken ahead) go.
  void close() noexcept;
  void release(std::size_t n) noexcept;
  // Under AddressSanitizer, free slots and the uncarved rest of a block are
  // poisoned, so that a use of an entity after its slot went back shows;
  // otherwise these do nothing.
#if defined(__SANITIZE_ADDRESS__)
  static void poison(const void* p, std::size_t size) noexcept;
  static void unpoison(const void* p, std::size_t size) noexcept;
#else
  static void poison(const void*, std::size_t) noexcept {}
  static void unpoison(const void*, std::size_t) noexcept {}
#endif

  static inline thread_local EntityPool* making_ = nullptr;
  static inline thread_local std::size_t makingRoom_ = 0;
  static inline thread_local EntityPool* owned_[kOwnedPools] = {};
  static inline thread_local EntityPool* draining_ = nullptr;

  Run runs_[kRuns];
  // The regions taken from the heap, the blocks of the newest not yet used,
  // and the blocks the next region holds (doubling up to kMaxRegionBlocks).
  std::vector<void*> regions_;
  char* spare_ = nullptr;
  std::size_t spareBlocks_ = 0;
  std::size_t regionBlocks_ = 1;
  // Blocks whose memory went back to the system (releaseEmptyBlocks), taken
  // again before new ones.
  std::vector<char*> emptyBlocks_;
  bool hugePages_ = false;
  // More than kIdleRegions regions are taken: giveOwned resets the pool
  // when no slot is left in use.
  bool resetsWhenIdle_ = false;
  // References not yet given to a slot, of those the store took.
  std::size_t ahead_ = 0;
  std::atomic<std::size_t> refs_{1};
  std::atomic<bool> closed_{false};
  // What keep was given; released when the pool is deleted.
  std::shared_ptr<const void> kept_;
  std::weak_ptr<const void> owner_;
};

}  // namespace core
