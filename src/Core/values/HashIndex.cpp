/*
 * Keeps one chained table per record kind (tuples, entries, elements, numbers, monomials), all
 * using one prime bucket count fixed at construction. An insert appends the record to its kind's
 * vector, then links its insertion number onto the tail of its bucket's chain, so every chain
 * lists records in insertion order and a lookup finds the earliest match. Bucket heads live in
 * pages of 4096 made on first touch. Lookups walk a chain from its head and compare records in
 * full, since different keys can share a bucket.
 */
#include "Core/values/HashIndex.h"

#include <array>
#include <cmath>

#include "Core/algebra/Mono.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"

namespace core {

namespace {
// The table size is the first prime not below the expected count, capped at the largest: an
// expected 600 gives 1009.
constexpr std::array<uint64_t, 13> kPrimes = {
    53, 103, 503, 1009, 5003, 10007, 50021, 100003, 500009, 1000003, 5000011, 10000019, 50000017};

uint32_t numberKey(double x) noexcept { return hashNumber(x); }

// The key of a tuple in this index: its last element's hash added last, so
// that tuples differing in the last element by one consecutive integer land
// in nearby buckets (an integer's hash steps by a power of two). Entries are
// mostly inserted and looked up in that order, which keeps the buckets
// touched in cache instead of one random miss per record.
uint32_t tupleKey(const Tuple& t) {
  uint32_t h = 0;
  // An empty tuple gets key 0.
  for (const auto& e : t.elems()) h = h * 1664525u + e->hash();
  return h;
}
}  // namespace

uint64_t HashIndex::tableSizeFor(uint64_t expected) noexcept {
  for (uint64_t p : kPrimes)
    if (p >= expected) return p;
  return kPrimes.back();
}

void HashIndex::Chains::link(uint64_t bucket, uint32_t record, uint64_t tableSize) {
  const uint64_t page = bucket >> kPageBits;
  // The page vector is sized for the whole table on the first link only: a size of 10007 gives
  // (10006 >> 12) + 1 = 3 pages.
  if (pages.empty()) pages.resize(((tableSize - 1) >> kPageBits) + 1);
  // Each page holds pageBuckets(tableSize) buckets, so a table of 53 gets one page of 53; bucket &
  // 4095 stays below 53 because bucket is below size_.
  if (!pages[page]) pages[page] = std::make_unique<Bucket[]>(pageBuckets(tableSize));
  Bucket& b = pages[page][bucket & ((1u << kPageBits) - 1)];
  // next grows by one per record, so a record number indexes it directly; the new record ends its
  // chain.
  next.push_back(kNone);
  // Appending at the tail keeps each chain in insertion order, which lets findEntryNumber return
  // the first entry inserted with an index.
  if (b.tail == kNone) {
    b.head = record;
  } else {
    next[b.tail] = record;
  }
  b.tail = record;
}

uint32_t HashIndex::Chains::head(uint64_t bucket) const noexcept {
  const uint64_t page = bucket >> kPageBits;
  // A bucket on a page not yet made holds no records.
  if (page >= pages.size() || !pages[page]) return kNone;
  return pages[page][bucket & ((1u << kPageBits) - 1)].head;
}

HashIndex::HashIndex(uint32_t kind, uint32_t expected) : size_(tableSizeFor(expected)), kind_(kind) {}

HashIndex::~HashIndex() {
  if (verbose > 2) printStat(stderr);
}

template <class T>
void HashIndex::store(Chains& chains, std::vector<T>& records, T record, uint32_t key) {
  const uint64_t bucket = bucketOf(key);
  // The record goes in before linking; if link throws while making a page or growing next, the
  // pop_back below leaves records and next aligned again.
  records.push_back(std::move(record));
  try {
    chains.link(bucket, static_cast<uint32_t>(records.size() - 1), size_);
  } catch (...) {
    records.pop_back();
    throw;
  }
  // count_ totals the records of all kinds together.
  ++count_;
}

void HashIndex::insertTuple(const TuplePtr& t) { store(tupleChains_, tuples_, t, tupleKey(*t)); }

void HashIndex::insertEntry(const EntryPtr& e) {
  store(entryChains_, entries_, e, tupleKey(*e->index()));
}

void HashIndex::insertElem(const ElemPtr& e, uint32_t position) { insertElem(e, position, e->hash()); }

void HashIndex::insertElem(const ElemPtr& e, uint32_t position, uint32_t hash) {
  store(elemChains_, elems_, ElemRecord{e, position}, hash);
}

void HashIndex::insertNumber(double x) { store(numberChains_, numbers_, x, numberKey(x)); }

void HashIndex::insertMono(const MonoPtr& m) {
  store(monoChains_, monos_, m, static_cast<uint32_t>(m->hash()));
}

bool HashIndex::findTuple(const Tuple& t) const {
  for (uint32_t r = tupleChains_.head(bucketOf(tupleKey(t))); r != Chains::kNone;
       r = tupleChains_.next[r]) {
    if (Tuple::compare(*tuples_[r], t) == 0) return true;
  }
  return false;
}

EntryPtr HashIndex::findEntry(const Tuple& index) const {
  const int64_t r = findEntryNumber(index);
  // A negative record number means no match and gives null.
  return r < 0 ? nullptr : entries_[static_cast<std::size_t>(r)];
}

int64_t HashIndex::findEntryNumber(const Tuple& index) const {
  for (uint32_t r = entryChains_.head(bucketOf(tupleKey(index))); r != Chains::kNone;
       r = entryChains_.next[r]) {
    if (entries_[r]->compareIndex(index) == 0) return r;
  }
  return -1;
}

int64_t HashIndex::findElem(const Elem& e) const { return findElem(e, e.hash()); }

int64_t HashIndex::findElem(const Elem& e, uint32_t hash) const {
  for (uint32_t r = elemChains_.head(bucketOf(hash)); r != Chains::kNone;
       r = elemChains_.next[r]) {
    if (Elem::compare(*elems_[r].elem, e) == 0) return elems_[r].position;
  }
  return -1;
}

bool HashIndex::hasEntryMatching(const Tuple& index) const {
  for (uint32_t r = entryChains_.head(bucketOf(tupleKey(index))); r != Chains::kNone;
       r = entryChains_.next[r]) {
    if (Tuple::matches(*entries_[r]->index(), index)) return true;
  }
  return false;
}

bool HashIndex::containsNumber(double x) const {
  for (uint32_t r = numberChains_.head(bucketOf(numberKey(x))); r != Chains::kNone;
       r = numberChains_.next[r]) {
    if (numbers_[r] == x) return true;  // exact, as the key; 0.0 finds -0.0, NaN nothing
  }
  return false;
}

MonoPtr HashIndex::findMono(const Mono& m) const {
  for (uint32_t r = monoChains_.head(bucketOf(static_cast<uint32_t>(m.hash())));
       r != Chains::kNone; r = monoChains_.next[r]) {
    if (Mono::sameVars(*monos_[r], m)) return monos_[r];
  }
  return nullptr;
}

void HashIndex::printStat(std::FILE* out) const {
  const Chains* chains = nullptr;
  switch (kind_) {
    case TupleKind: chains = &tupleChains_; break;
    case EntryKind: chains = &entryChains_; break;
    case ElemKind: chains = &elemChains_; break;
    case NumberKind: chains = &numberChains_; break;
    case MonoKind: chains = &monoChains_; break;
    default: break;
  }
  uint64_t sum = 0, filled = 0, maxLen = 0;
  // minLen starts at size_ as an upper bound; any empty bucket then sets it to 0.
  uint64_t minLen = size_;
  if (chains) {
    for (const auto& page : chains->pages) {
      if (!page) continue;
      for (std::size_t i = 0; i < Chains::pageBuckets(size_); ++i) {
        uint64_t len = 0;
        for (uint32_t r = page[i].head; r != Chains::kNone; r = chains->next[r]) ++len;
        if (len == 0) continue;
        ++filled;
        sum += len;
        if (len > maxLen) maxLen = len;
        if (len < minLen) minLen = len;
      }
    }
  }
  // Buckets on pages never made count as empty here, along with empty buckets on made pages.
  const uint64_t zero = size_ - filled;
  if (zero > 0) minLen = 0;
  const double avg = filled ? static_cast<double>(sum) / static_cast<double>(filled) : 0.0;
  std::fprintf(out, "HashStat: size=%8zu sum=%6d min=%3d max=%3d avg=%4.1f zero=%6d filled=%6d\n",
               static_cast<std::size_t>(size_), static_cast<int>(sum), static_cast<int>(minLen),
               static_cast<int>(maxLen), avg, static_cast<int>(zero), static_cast<int>(filled));
}

}  // namespace core
