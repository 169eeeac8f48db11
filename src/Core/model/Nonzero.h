#pragma once
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/single_threaded.h>

#include "Core/Forward.h"
#include "Core/model/HugePages.h"
#include "Core/model/RecordLink.h"

namespace core {

template <class T>
class NameMap;

// One coefficient of the constraint matrix, linked into the chain of its
// variable (both ways) and the chain of its constraint (forward), both newest
// first. Records live in blocks of the store's record pool and link by
// number (RecordLink); the pool keeps every variable its records name alive.
class Nonzero {
 public:
  double value() const;
  std::string toString() const;

  Var* var = nullptr;
  double coef = 0.0;
  RecordLink<Nonzero> prevInVar;
  RecordLink<Nonzero> nextInVar;  // also the free-list link
  RecordLink<Nonzero> nextInCons;
  RecordOwner<Cons> cons;
};

// One coefficient of an objective, linked like Nonzero.
class NonzeroObj {
 public:
  double value() const;
  std::string toString() const;

  Var* var = nullptr;
  double coef = 0.0;
  RecordLink<NonzeroObj> prevInVar;
  RecordLink<NonzeroObj> nextInVar;  // also the free-list link
  RecordLink<NonzeroObj> nextInObj;
  RecordOwner<Obj> obj;
};
static_assert(sizeof(Nonzero) == kRecordBytes && sizeof(NonzeroObj) == kRecordBytes);

// A product term a * b * coef of a quadratic part; a and b may be the same.
struct QuadTerm {
  double value() const;
  std::string toString() const;

  VarPtr a;
  VarPtr b;
  double coef = 0.0;
};
// The quadratic terms of a body, read-only.
using QuadTerms = std::span<const QuadTerm>;

// A variable and the coefficient of a record to make.
struct RowEntry {
  const VarPtr* var;
  double coef;
};

// A storage block of records; next is the block made before it. The records
// themselves lie in the memory of the pool.
template <class Record>
struct RecordBlock {
  int32_t count = 0;
  Record* first = nullptr;
  std::unique_ptr<RecordBlock> next;
};
using StoNzo = RecordBlock<Nonzero>;
using NzoObjStorage = RecordBlock<NonzeroObj>;

// A counted reference to a record pool, one pointer wide: the store holds
// one, and so does every constraint or objective holding records of the
// pool. The last one let go deletes the pool. References may be let go on
// any thread.
template <class Pool>
class PoolRef {
 public:
  PoolRef() noexcept = default;
  // A new pool and its first reference.
  template <class... Args>
  static PoolRef make(Args&&... args) {
    return PoolRef(new Pool(std::forward<Args>(args)...));
  }
  PoolRef(const PoolRef& other) noexcept : pool_(other.pool_) {
    if (pool_) pool_->addRef();
  }
  PoolRef(PoolRef&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)) {}
  PoolRef& operator=(const PoolRef& other) noexcept {
    if (other.pool_) other.pool_->addRef();
    Pool* const old = std::exchange(pool_, other.pool_);
    if (old && old->dropRef()) delete old;
    return *this;
  }
  PoolRef& operator=(PoolRef&& other) noexcept {
    PoolRef(std::move(other)).swap(*this);
    return *this;
  }
  ~PoolRef() {
    if (pool_ && pool_->dropRef()) delete pool_;
  }
  void swap(PoolRef& other) noexcept { std::swap(pool_, other.pool_); }

  Pool* get() const noexcept { return pool_; }
  Pool& operator*() const noexcept { return *pool_; }
  Pool* operator->() const noexcept { return pool_; }
  explicit operator bool() const noexcept { return pool_ != nullptr; }
  // The references held, as shared_ptr counts them.
  long use_count() const noexcept { return pool_ ? pool_->refs() : 0; }
  friend bool operator==(const PoolRef& a, const PoolRef& b) noexcept {
    return a.pool_ == b.pool_;
  }

 private:
  explicit PoolRef(Pool* pool) noexcept : pool_(pool) {}

  Pool* pool_ = nullptr;
};

// Records made kBlockSize at a time (the memory of a block at once, each
// record as it is first handed out) and, once given back, handed out again
// from a free list. Shared (PoolRef) by the store and by every constraint
// or objective that holds records, so the records outlive the store as
// long as an entity using them does.
//
// A record names its variable by a plain pointer, so something must keep
// the variable alive while its records are in use. Each variable notes which
// pool its chain belongs to (consNzPool, objNzPool): a pool's number while
// every record of the chain is that pool's, kMixedChain once records of two
// pools share it, 0 for an empty chain that no store answers for. A variable
// its store makes carries the number of the store's pools from the start:
// the store's map keeps it alive, and the store hands it to the pool when it
// lets the variable go while records still name it (replacement by name,
// teardown with a constraint kept). Any other variable is held by the pool
// itself, one reference per variable, from its first record on.
//
// A record names its owner by a number among the pool's owners: an owner
// takes one with its first record and gives it back when its chain empties
// (or when its chain is dropped with the pool's blocks, with the pool).
template <class Record>
class RecordPool {
 public:
  static constexpr int32_t kBlockSize = kRecordBlockSlots - 1;
  static constexpr uint32_t kMixedChain = UINT32_MAX;

  // With hugePages, the pool's big regions (those mapped on their own, see
  // HugePages.h) are backed by huge pages: fewer faults where many records
  // are made, and fewer address-translation misses where they are reached
  // in no useful order (a constraint matrix built row by row and walked by
  // column).
  explicit RecordPool(bool hugePages = false)
      : id_(nextPoolId()), hugePages_(hugePages), owners_(1, nullptr) {}
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool() {
    // Release the block chain without recursion, then the block numbers and
    // the record memory.
    while (blocks_) blocks_ = std::move(blocks_->next);
    std::vector<uint32_t> numbers;
    numbers.reserve(blockBases_.size());
    for (Record* base : blockBases_) numbers.push_back(RecordBlocks::headerOf(base).number);
    RecordBlocks::leave(numbers.data(), numbers.size());
    for (const auto& [region, bytes] : regions_) {
      if (hugePages_ && mapsOnItsOwn(bytes)) {
        freeHugeMemory(region, bytes);
      } else {
        ::operator delete(region, std::align_val_t{kRecordBlockBytes});
      }
    }
  }

  // The count of PoolRef: made with one reference.
  // While the process has a single thread, no other can count at the same
  // time: the count changes without a locked instruction, as shared_ptr's
  // does.
  void addRef() const noexcept {
    if (__libc_single_threaded) {
      refs_.store(refs_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
      refs_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Answers whether that was the last reference.
  bool dropRef() const noexcept {
    if (__libc_single_threaded) {
      const long left = refs_.load(std::memory_order_relaxed) - 1;
      refs_.store(left, std::memory_order_relaxed);
      return left == 0;
    }
    return refs_.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
  long refs() const noexcept { return refs_.load(std::memory_order_relaxed); }

  uint32_t live() const noexcept { return live_; }
  uint32_t blockCount() const noexcept { return blockCount_; }
  const RecordBlock<Record>* blocks() const noexcept { return blocks_.get(); }
  uint32_t id() const noexcept { return id_; }
  // Set when the store releases the pool with every owner of its records:
  // the owners then let their chains go without unlinking them.
  bool released() const noexcept { return released_; }
  void markReleased() noexcept { released_ = true; }
  // While the store releases its owners at its end, whether their records
  // go with the pool's blocks is known only once it is seen whether any
  // owner lives on. Meanwhile an owner dying hands its chain over (defer)
  // instead of unlinking it; the chains handed over are then either dropped
  // with the pool (endDeferring) or unlinked (removeDeferred).
  //
  // A chain handed over is noted by one bit, its head's, in a map of the
  // records the pool has (by block, in the order made): a few hundred
  // kilobytes for millions of records, where a list of heads would be
  // written to fresh memory a pointer per owner. The map is taken at the
  // start (throws bad_alloc); an owner whose head it does not cover unlinks
  // its chain itself.
  void startDeferring() {
    deferredHeads_.reset(
        new uint64_t[(std::size_t{blockCount_} * kRecordBlockSlots + 63) / 64]());
    deferBlocks_ = blockCount_;
    deferring_ = true;
  }
  bool defer(Record* head) noexcept {
    if (!deferring_) return false;
    const uint32_t local = RecordBlocks::headerOf(head).local;
    if (local >= deferBlocks_) return false;
    const std::size_t bit = std::size_t{local} * kRecordBlockSlots +
                            (RecordLink<Record>::numberOf(head) & (kRecordBlockSlots - 1));
    deferredHeads_[bit / 64] |= uint64_t{1} << (bit % 64);
    return true;
  }
  void endDeferring() noexcept {
    deferring_ = false;
    deferredHeads_.reset();
  }
  // Keeps v alive as long as the pool (its records name it).
  void holdVar(const VarPtr& v) { holders_.push_back(v); }
  // Whether r is one of this pool's records.
  bool owns(const Record* r) const noexcept { return RecordBlocks::headerOf(r).pool == this; }
  // Calls f on every variable the pool keeps alive (with repeats).
  template <class F>
  void forEachHolder(F f) const {
    for (const VarPtr& v : holders_) f(v);
  }
  // Calls f on every variable the pool keeps alive (with repeats), then lets
  // them go.
  template <class F>
  void releaseHolders(F f) {
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < holders_.size(); ++i) {
      if (i + kAhead < holders_.size()) __builtin_prefetch(holders_[i + kAhead].get());
      f(*holders_[i]);
    }
    std::deque<VarPtr>().swap(holders_);
  }

 protected:
  // A record given back (the free list) when there is one, else the next
  // of the newest block, made here, with its number. Either has a null back
  // link and variable (give leaves them so): linking need not clear them.
  struct Taken {
    Record* record;
    uint32_t number;
  };
  Taken take() {
    uint32_t n = free_.number();
    Record* r;
    if (n != 0) {
      r = free_.get();
      free_ = r->nextInVar;
    } else {
      if (carved_ == carveEnd_) grow();
      r = ::new (carved_++) Record();
      n = carvedNumber_++;
    }
    assert(!r->prevInVar && !r->var);
    ++live_;
    return {r, n};
  }
  void give(Record* r) noexcept {
    r->var = nullptr;
    r->prevInVar = nullptr;
    r->nextInVar = free_;
    free_ = r;
    --live_;
  }
  // Before a record of v is linked in front of v's chain, whose owner is
  // chainPool: keeps v alive unless the chain is this pool's already, and
  // notes the chain's new owner.
  void hold(const VarPtr& v, uint32_t& chainPool) {
    if (chainPool == id_) return;
    holders_.push_back(v);
    chainPool = chainPool == 0 ? id_ : kMixedChain;
  }
  // Room for one owner more, so that newOwner does not throw.
  void reserveOwner() {
    if (freeOwner_ == 0 && owners_.size() == owners_.capacity()) {
      if (owners_.size() > UINT32_MAX / 2) throw std::length_error("too many owners of records");
      owners_.reserve(2 * owners_.size());
    }
  }
  // A number for an owner about to take its first record (after
  // reserveOwner), and its return once the owner has none. A free number's
  // entry holds the next free one, marked by its low bit.
  uint32_t newOwner(void* owner) noexcept {
    if (const uint32_t n = freeOwner_) {
      freeOwner_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owners_[n]) >> 1);
      owners_[n] = owner;
      return n;
    }
    owners_.push_back(owner);
    return static_cast<uint32_t>(owners_.size() - 1);
  }
  void dropOwner(uint32_t n) noexcept {
    owners_[n] = reinterpret_cast<void*>(uintptr_t{freeOwner_} << 1 | 1);
    freeOwner_ = n;
  }

  // The chain work of both kinds of record; Links names the fields of one
  // kind (Nonzero.cpp).
  template <class Links>
  Record* link(const VarPtr& v, typename Links::Owner& owner, double k);
  // link with the owner's number, 0 for an owner without records yet (the
  // caller has called reserveOwner): the number given it is set then.
  template <class Links>
  Record* linkNumbered(const VarPtr& v, typename Links::Owner& owner, double k,
                       uint32_t& ownerNumber);
  // link for each entry in its order: the records of a new row at once.
  template <class Links>
  void linkAll(const RowEntry* entries, std::size_t n, typename Links::Owner& owner);
  template <class Links>
  void unlink(Record* r) noexcept;
  template <class Links>
  void unlinkAll(typename Links::Owner& owner) noexcept;
  template <class Links>
  void leave(Var& v) noexcept;
  // Unlinks the chains handed over while deferring, whose owners are gone.
  template <class Links>
  void unlinkDeferred() noexcept;

  // A record linked in front of a chain that holds this pool's records
  // alone leaves the back link of the record it displaces (prevInVar) to be
  // set later, with those of other links, in one batch: the displaced
  // record lies wherever an earlier row left it, and fetching it for the
  // write, after the variable, would keep the next link waiting. Nothing
  // but unlinking reads the back links, so every unlinking path sets the
  // waiting ones first. Only this pool's records wait, and only this pool
  // unlinks its records.
  void noteBackLink(Record* displaced, uint32_t number) noexcept {
    pendingNumbers_[pendingCount_] = number;
    pending_[pendingCount_++] = displaced;
    if (pendingCount_ == kPendingBackLinks) setBackLinks();
  }
  void setPendingBackLinks() noexcept {
    if (pendingCount_ != 0) setBackLinks();
  }

  // The first slot of the blocks, in the order made.
  std::vector<Record*> blockBases_;
  std::size_t deferBlocks_ = 0;
  std::unique_ptr<uint64_t[]> deferredHeads_;

 private:
  // 1, 2, ... up to kMixedChain - 1, then from 1 again; pools are made on
  // any thread.
  static uint32_t nextPoolId() noexcept {
    static std::atomic<uint32_t> next{0};
    uint32_t id = next.fetch_add(1, std::memory_order_relaxed) + 1;
    while (id == 0 || id == kMixedChain) id = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
  }

  // Records are plain data: their memory is given back without destroying
  // them one by one.
  static_assert(std::is_trivially_destructible_v<Record>);
  static_assert(sizeof(Record) == kRecordBytes);
  // Regions of blocks, doubling up to kMaxRegionBlocks blocks.
  static constexpr std::size_t kMaxRegionBlocks = 128;

  char* newBlockMemory() {
    if (spareBlocks_ == 0) {
      regions_.reserve(regions_.size() + 1);
      std::size_t bytes = regionBlocks_ * kRecordBlockBytes;
      // A mapped region takes whole huge pages (aligned to them): as many
      // blocks as fit in them. Other regions are aligned to a block.
      const bool mapped = hugePages_ && mapsOnItsOwn(bytes);
      if (mapped) bytes = mappedBytes(bytes) / kRecordBlockBytes * kRecordBlockBytes;
      spare_ = static_cast<char*>(mapped ? allocateHugeMemory(bytes)
                                         : ::operator new(bytes, std::align_val_t{kRecordBlockBytes}));
      regions_.emplace_back(spare_, bytes);
      spareBlocks_ = bytes / kRecordBlockBytes;
      regionBlocks_ = std::min(2 * regionBlocks_, kMaxRegionBlocks);
    }
    char* first = spare_;
    spare_ += kRecordBlockBytes;
    --spareBlocks_;
    return first;
  }

  static constexpr uint32_t kPendingBackLinks = 256;
  void setBackLinks() noexcept {
    constexpr uint32_t kAhead = 16;
    const uint32_t n = pendingCount_;
    for (uint32_t i = 0; i < n && i < kAhead; ++i) __builtin_prefetch(&pending_[i]->prevInVar, 1);
    for (uint32_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(&pending_[i + kAhead]->prevInVar, 1);
      pending_[i]->prevInVar.setNumber(pendingNumbers_[i]);
    }
    pendingCount_ = 0;
  }

  // A new block, whose records take hands out in their order as they are
  // needed: each is first written where it is linked, not once more ahead.
  void grow() {
    auto block = std::make_unique<RecordBlock<Record>>();
    blockBases_.reserve(blockBases_.size() + 1);
    const uint32_t number = RecordBlocks::enter();
    char* base;
    try {
      base = newBlockMemory();
    } catch (...) {
      RecordBlocks::leave(&number, 1);
      throw;
    }
    ::new (base) RecordBlockHeader{number, blockCount_, this, &owners_};
    RecordBlocks::place(number, base);
    blockBases_.push_back(reinterpret_cast<Record*>(base));
    block->count = kBlockSize;
    block->first = reinterpret_cast<Record*>(base) + 1;
    block->next = std::move(blocks_);
    carved_ = block->first;
    carvedNumber_ = number << kRecordSlotBits | 1;
    carveEnd_ = block->first + kBlockSize;
    blocks_ = std::move(block);
    ++blockCount_;
  }

  mutable std::atomic<long> refs_{1};
  const uint32_t id_;
  const bool hugePages_;
  std::unique_ptr<RecordBlock<Record>> blocks_;
  std::vector<std::pair<char*, std::size_t>> regions_;  // with their bytes
  char* spare_ = nullptr;
  std::size_t spareBlocks_ = 0;
  std::size_t regionBlocks_ = 1;
  RecordLink<Record> free_;
  // The records of the newest block not yet handed out.
  Record* carved_ = nullptr;
  Record* carveEnd_ = nullptr;
  uint32_t carvedNumber_ = 0;
  uint32_t live_ = 0;
  uint32_t blockCount_ = 0;
  bool released_ = false;
  bool deferring_ = false;
  std::deque<VarPtr> holders_;
  // The owners by number (entry 0 is none), and the numbers free.
  std::vector<void*> owners_;
  uint32_t freeOwner_ = 0;
  // Records displaced from the front of their variable's chain whose back
  // link to the record now before them is still to be set (noteBackLink),
  // and the numbers of those records.
  uint32_t pendingCount_ = 0;
  Record* pending_[kPendingBackLinks];
  uint32_t pendingNumbers_[kPendingBackLinks];
};

// The constraint records of one store.
class NonzeroPool : public RecordPool<Nonzero> {
 public:
  NonzeroPool() : RecordPool(true) {}
  // Links a new record (v, c, k) in front of both chains.
  Nonzero* add(const VarPtr& v, Cons& c, double k);
  // add for each of n entries in their order.
  void addAll(Cons& c, const RowEntry* entries, std::size_t n);
  // Unlinks r from both chains and returns it to the free list.
  void remove(Nonzero* r) noexcept;
  // Unlinks every record of c (the whole chain of c).
  void removeAll(Cons& c) noexcept;
  // Unlinks this pool's records from the chain of v, shared with another
  // pool's records; the constraints of the records keep their chains.
  void leaveChain(Var& v) noexcept;
  // Unlinks the chains handed over while deferring, then ends deferring.
  void removeDeferred() noexcept;
};

// The objective records of one store.
class NonzeroObjPool : public RecordPool<NonzeroObj> {
 public:
  NonzeroObjPool() : RecordPool(true) {}
  // The store's map of variables while the store lives: the variables of
  // this pool's records that the pool does not hold itself are the map's
  // (see RecordPool). Null once the store has let them go.
  void setStoreVars(const NameMap<Var>* vars) noexcept { storeVars_ = vars; }
  const NameMap<Var>* storeVars() const noexcept { return storeVars_; }
  NonzeroObj* add(const VarPtr& v, Obj& o, double k);
  void remove(NonzeroObj* r) noexcept;
  void removeAll(Obj& o) noexcept;
  void leaveChain(Var& v) noexcept;

 private:
  const NameMap<Var>* storeVars_ = nullptr;
};

}  // namespace core
