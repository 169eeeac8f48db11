#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// Records are numbered with 32 bits, so that a link between two of them
// (or from a variable, constraint or objective to one) takes half a
// pointer. Records lie in blocks of kRecordBlockSlots slots of
// kRecordBytes, each block aligned to its size; the first slot of a block
// is its header (RecordBlockHeader), the others hold records. A record's
// number is the number of its block in a table of the process (the upper
// bits) and its slot in the block (the lower ones): the table gives a
// number's block, the header a record's number. Every block of every pool
// in the process takes a number of the table while its pool lives, so the
// records alive at once are at most kRecordBlockNumbers - 1 blocks (about
// 4.29 * 10^9 records, 128 GiB of them): a pool that would need a block
// more fails with std::length_error instead.
inline constexpr std::size_t kRecordBytes = 32;
inline constexpr unsigned kRecordSlotBits = 10;
inline constexpr uint32_t kRecordBlockSlots = uint32_t{1} << kRecordSlotBits;
inline constexpr std::size_t kRecordBlockBytes = kRecordBytes * kRecordBlockSlots;
inline constexpr uint32_t kRecordBlockNumbers = uint32_t{1} << (32 - kRecordSlotBits);

struct RecordBlockHeader {
  // The number of the block in the table of the process.
  uint32_t number;
  // The number of the block in its pool, in the order made.
  uint32_t local;
  // The pool's (RecordPool<Record>*).
  const void* pool;
  // The owners of the pool's records (constraints or objectives), by the
  // numbers the records hold; entry 0 is none.
  const std::vector<void*>* owners;
};
static_assert(sizeof(RecordBlockHeader) <= kRecordBytes);

// The table of record blocks of the process. Blocks take and give numbers
// on any thread, under a lock; a number is read without one (the block it
// names was entered before any of its records was handed out).
class RecordBlocks {
 public:
  // The address of the record numbered n: its block's entry holds the
  // block's address less the number of its first slot times the record
  // size, so that the record's number times the size lands on it. Entry 0
  // is 0, and the number 0 lands on null.
  static uintptr_t address(uint32_t n) noexcept {
    return table_[n >> kRecordSlotBits].load(std::memory_order_relaxed) +
           uintptr_t{n} * kRecordBytes;
  }
  static const RecordBlockHeader& headerOf(const void* p) noexcept {
    return *reinterpret_cast<const RecordBlockHeader*>(reinterpret_cast<uintptr_t>(p) &
                                                       ~uintptr_t{kRecordBlockBytes - 1});
  }
  // A number for a block (throws std::length_error when every number is
  // taken), and the block it names, set before any of its records is
  // handed out.
  static uint32_t enter();
  static void place(uint32_t number, char* base) noexcept {
    table_[number].store(reinterpret_cast<uintptr_t>(base) -
                             (uintptr_t{number} << kRecordSlotBits) * kRecordBytes,
                         std::memory_order_relaxed);
  }
  // Gives the numbers of blocks let go back.
  static void leave(const uint32_t* numbers, std::size_t n) noexcept;
  // The numbers taken now, and the most that may be taken at once (at most
  // kRecordBlockNumbers - 1, the default); for tests of the limit.
  static uint32_t inUse() noexcept;
  static void setLimit(uint32_t blocks) noexcept;

 private:
  static std::atomic<uintptr_t> table_[kRecordBlockNumbers];
};

// A 32-bit link to a record: its number, 0 for none. Reads and converts
// as a pointer to the record.
template <class Record>
class RecordLink {
 public:
  RecordLink() noexcept = default;
  RecordLink(std::nullptr_t) noexcept {}
  RecordLink(const Record* r) noexcept : n_(numberOf(r)) {}
  RecordLink& operator=(const Record* r) noexcept {
    n_ = numberOf(r);
    return *this;
  }
  RecordLink& operator=(std::nullptr_t) noexcept {
    n_ = 0;
    return *this;
  }
  Record* get() const noexcept { return reinterpret_cast<Record*>(RecordBlocks::address(n_)); }
  operator Record*() const noexcept { return get(); }
  Record* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return n_ != 0; }
  uint32_t number() const noexcept { return n_; }
  void setNumber(uint32_t n) noexcept { n_ = n; }

  static uint32_t numberOf(const Record* r) noexcept {
    if (!r) return 0;
    const auto at = reinterpret_cast<uintptr_t>(r);
    const uintptr_t base = at & ~uintptr_t{kRecordBlockBytes - 1};
    return RecordBlocks::headerOf(r).number << kRecordSlotBits |
           static_cast<uint32_t>((at - base) / kRecordBytes);
  }

 private:
  uint32_t n_ = 0;
};

// The owner (constraint or objective) of a record, by its number among the
// owners of the record's pool (see the block header). Reads and converts as
// a pointer to the owner.
template <class Owner>
class RecordOwner {
 public:
  Owner* get() const noexcept {
    if (n_ == 0) return nullptr;
    return static_cast<Owner*>((*RecordBlocks::headerOf(this).owners)[n_]);
  }
  operator Owner*() const noexcept { return get(); }
  Owner* operator->() const noexcept { return get(); }
  uint32_t number() const noexcept { return n_; }
  void setNumber(uint32_t n) noexcept { n_ = n; }

 private:
  uint32_t n_ = 0;
};

}  // namespace core
