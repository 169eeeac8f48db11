#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The hash table of the value layer: tuples, entries by index, elements with
// their positions, numbers and monomials. Sized once, grows by inserts only,
// never removes. Each operation uses the table of its own kind.
//
// Buckets are allocated in pages on first use, so an index sized for ten
// million records that receives ten costs a few pages, not the whole table.
// Numbers compare exactly (0.0 equal to -0.0) and hash alike when equal, so
// a lookup finds the same records whatever the table size.
class HashIndex {
 public:
  enum Kind : uint32_t { TupleKind = 1, EntryKind = 2, ElemKind = 3, NumberKind = 4, MonoKind = 5 };

  HashIndex(uint32_t kind, uint32_t expected);
  ~HashIndex();
  HashIndex(const HashIndex&) = delete;
  HashIndex& operator=(const HashIndex&) = delete;

  // The table size for an expected record count.
  static uint64_t tableSizeFor(uint64_t expected) noexcept;

  uint64_t tableSize() const noexcept { return size_; }
  uint32_t count() const noexcept { return count_; }
  uint32_t kind() const noexcept { return kind_; }

  void insertTuple(const TuplePtr& t);
  void insertEntry(const EntryPtr& e);
  void insertElem(const ElemPtr& e, uint32_t position);
  // The same for an element whose hash() the caller has at hand.
  void insertElem(const ElemPtr& e, uint32_t position, uint32_t hash);
  void insertNumber(double x);
  void insertMono(const MonoPtr& m);

  bool findTuple(const Tuple& t) const;
  EntryPtr findEntry(const Tuple& index) const;
  // The insertion number of the first entry with this index, or -1.
  int64_t findEntryNumber(const Tuple& index) const;
  // Whether an entry has this index; an index with elements of other kinds
  // is not equal to it (no error).
  bool hasEntryMatching(const Tuple& index) const;
  int64_t findElem(const Elem& e) const;
  int64_t findElem(const Elem& e, uint32_t hash) const;
  bool containsNumber(double x) const;
  MonoPtr findMono(const Mono& m) const;

  // One statistics line for the table of this index's kind.
  void printStat(std::FILE* out) const;

  // Chained buckets over a paged head/tail table; records are numbered in
  // insertion order and linked through `next`.
  struct Chains {
    static constexpr uint32_t kNone = 0xffffffffu;
    static constexpr uint32_t kPageBits = 12;
    struct Bucket {
      uint32_t head = kNone;
      uint32_t tail = kNone;
    };
    std::vector<std::unique_ptr<Bucket[]>> pages;
    std::vector<uint32_t> next;

    // The buckets of one page: a whole page, or the whole table when it is
    // smaller (a table sized for a handful of records stays that small).
    static std::size_t pageBuckets(uint64_t tableSize) noexcept {
      constexpr uint64_t kFull = uint64_t{1} << kPageBits;
      return static_cast<std::size_t>(tableSize < kFull ? tableSize : kFull);
    }

    void link(uint64_t bucket, uint32_t record, uint64_t tableSize);
    uint32_t head(uint64_t bucket) const noexcept;
  };

 private:
  uint64_t bucketOf(uint32_t key) const noexcept { return key % size_; }
  // Stores the record, then links it into its bucket; when either step
  // runs out of memory the index is left as it was.
  template <class T>
  void store(Chains& chains, std::vector<T>& records, T record, uint32_t key);

  struct ElemRecord {
    ElemPtr elem;
    uint32_t position;
  };

  uint64_t size_;
  uint32_t count_ = 0;
  uint32_t kind_;

  Chains tupleChains_, entryChains_, elemChains_, numberChains_, monoChains_;
  std::vector<TuplePtr> tuples_;
  std::vector<EntryPtr> entries_;
  std::vector<ElemRecord> elems_;
  std::vector<double> numbers_;
  std::vector<MonoPtr> monos_;
};

}  // namespace core
