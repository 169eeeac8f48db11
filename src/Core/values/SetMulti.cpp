/*
 * Builds a read-only set of d-tuples from a list. Each component's values go into their own
 * SetList, and each member becomes the vector of its d component positions, stored flat in
 * positions_. The constructor optionally drops repeated position vectors through a temporary
 * open-addressing table, trims the component sets, radix-sorts the members lexicographically, and
 * then builds one ordering per component k >= 1. indexOf turns a probe into positions and
 * binary-searches the sorted vectors. makeIterator binary-searches the order of the last bound
 * component for a slice, and filters that slice further when more components are bound.
 */
#include "Core/values/SetMulti.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

constexpr int32_t kDuplicateMessage = 164;
// Source of an iterator's matches that is an explicit list of members.
constexpr int32_t kListed = -2;

[[noreturn]] void dimensionMismatch() { throw Exception(IndexError, "tuple dimension mismatch"); }

// The tuple item i of the list stands for: an entry's index or the tuple.
const TuplePtr& sourceTuple(const List& list, std::size_t i) {
  const ListItem& item = list[i];
  // An entry yields its index tuple. A null entry or tuple falls through to the TypeError.
  if (const EntryPtr* entry = std::get_if<EntryPtr>(&item); entry && *entry)
    return (*entry)->index();
  if (const TuplePtr* tuple = std::get_if<TuplePtr>(&item); tuple && *tuple) return *tuple;
  throw Exception(TypeError, fmt::format("set from a list: item {} is not a tuple or an entry", i));
}

// Mixes the d positions into 64 bits by xor, multiply and shift-xor per position. Only the
// constructor uses it, masking the result to the table size, so it need only agree with itself
// within one build.
uint64_t hashPositions(const int32_t* key, int32_t d) {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  for (int32_t k = 0; k < d; ++k) {
    h ^= static_cast<uint32_t>(key[k]);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  return h;
}

// Stable counting sort of the members in `in` by their position in one
// component; `extent` bounds the positions.
void countingSort(const std::vector<int32_t>& in, std::vector<int32_t>& out, int64_t extent,
                  const std::vector<int32_t>& positions, int32_t d, int32_t k) {
  // starts holds extent+1 counters. Value v is counted in starts[v+1], and after the prefix sums
  // starts[v] is the first output slot for v. With values [2,0,2] the counts are [0,1,0,2] and the
  // sums [0,1,1,3], so the output is m1, m0, m2, with the two 2s kept in input order.
  std::vector<int64_t> starts(static_cast<std::size_t>(extent) + 1, 0);
  const std::size_t stride = static_cast<std::size_t>(d);
  // Every position read must be below extent, which callers pass as the component set's count.
  for (int32_t m : in) ++starts[static_cast<std::size_t>(positions[m * stride + k]) + 1];
  for (std::size_t v = 1; v < starts.size(); ++v) starts[v] += starts[v - 1];
  out.resize(in.size());
  for (int32_t m : in) out[static_cast<std::size_t>(starts[positions[m * stride + k]]++)] = m;
}

}  // namespace

SetMulti::SetMultiIterator::SetMultiIterator(const SetMulti* set, TuplePtr pattern)
    : SetIterator(MultiKind, set, std::move(pattern), 0, 0, 0) {}

SetIterator& SetMulti::SetMultiIterator::next() {
  ++position;
  return *this;
}

int64_t SetMulti::SetMultiIterator::memberAt(int64_t p) const {
  // Three cases: a listed member number, a plain member number offset by base_, or an entry of
  // component order order_.
  if (order_ == kListed) return matches_[static_cast<std::size_t>(p)];
  if (order_ < 0) return base_ + p;
  const auto* multi = static_cast<const SetMulti*>(set);
  return multi->orders_[static_cast<std::size_t>(order_)][static_cast<std::size_t>(base_ + p)];
}

TuplePtr SetMulti::SetMultiIterator::tuple() {
  if (position < start || position >= end) return TuplePtr();
  const auto* multi = static_cast<const SetMulti*>(set);
  // An end iterator of a listed kind stores only the match count. When it is reset and read, a
  // begin iterator rebuilt from the same pattern and offset supplies the list.
  if (order_ == kListed && matches_.size() != static_cast<std::size_t>(end)) {
    std::unique_ptr<SetMultiIterator> full(multi->makeIterator(pattern, offset_, false));
    matches_.swap(full->matches_);
  }
  const int64_t m = memberAt(position);
  auto t = Tuple::ofSize(static_cast<std::size_t>(multi->dimension));
  for (int32_t k = 0; k < multi->dimension; ++k)
    t->elems()[k] = copyElem(multi->components_[k]->memberAt(multi->componentPosition(m, k)));
  return t;
}

void SetMulti::SetMultiIterator::reset() { position = start; }

SetMulti::SetMulti(Workspace& workspace, const ListPtr& list, uint32_t mode) {
  kind = MultiKind;
  count = 0;
  if (!list || list->empty()) throw Exception(ValueError, "cannot make a set from an empty list");
  if (list->size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    throw Exception(OverflowError, fmt::format("list of {} items is too long for a set", list->size()));
  const auto n = static_cast<int32_t>(list->size());
  // The first item fixes the dimension; a size that does not fit int32_t counts as a mismatch.
  const int64_t firstSize = sourceTuple(*list, 0)->size();
  if (firstSize > std::numeric_limits<int32_t>::max()) dimensionMismatch();
  const auto d = static_cast<int32_t>(firstSize);
  dimension = d;

  components_.reserve(static_cast<std::size_t>(d));
  // Each component set gets capacity n, since every item may bring a new value; trim shrinks it
  // later. With n above 12 each one also gets a hash index, which trim keeps.
  for (int32_t k = 0; k < d; ++k) components_.push_back(std::make_unique<SetList>(n));
  positions_.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(d));

  // Repeats are found by their position vectors: two tuples are equal
  // exactly when their components sit at the same positions. Open
  // addressing over the accepted members; dropped after the build.
  std::vector<int32_t> slots;
  uint64_t mask = 0;
  // The table size is a power of two, at least 16 and at least 2n, so it is at most half full and
  // each probe stops at an empty slot. For n = 20 the size grows 16, 32, 64.
  if (mode != 0) {
    uint64_t size = 16;
    while (size < 2 * static_cast<uint64_t>(n)) size <<= 1;
    slots.assign(size, -1);
    mask = size - 1;
  }

  std::vector<int32_t> key(static_cast<std::size_t>(d));
  for (int32_t i = 0; i < n; ++i) {
    const TuplePtr& t = sourceTuple(*list, static_cast<std::size_t>(i));
    if (t->size() != d) dimensionMismatch();
    for (int32_t k = 0; k < d; ++k) {
      const ElemPtr& e = t->elems()[static_cast<std::size_t>(k)];
      if (!e) throw Exception(TypeError, fmt::format("set from a list: item {} has no component {}", i, k));
      // Mode 1 means a repeated value returns its existing position without warning, so equal
      // components always give equal positions and equal tuples give equal keys.
      key[k] = static_cast<int32_t>(components_[k]->add(workspace, e, 1));
    }
    if (mode != 0) {
      uint64_t s = hashPositions(key.data(), d) & mask;
      bool repeated = false;
      // Linear probing: each occupied slot's member vector is compared whole with the key.
      for (; slots[s] >= 0; s = (s + 1) & mask) {
        // Slots hold member numbers from before the sort, which index positions_ as it is being
        // filled.
        const int32_t* other = positions_.data() + static_cast<std::size_t>(slots[s]) * d;
        if (std::equal(key.begin(), key.end(), other)) {
          repeated = true;
          break;
        }
      }
      if (repeated) {
        if (mode != 1 && workspace.allowMessage(kDuplicateMessage)) {
          const std::string line =
              "Warning: duplicate element " + t->toString(0, false) + " for set rejected.\n";
          std::fputs(line.c_str(), stderr);
          std::fflush(stderr);
        }
        // A dropped tuple's component values were already added above and stay in the component
        // sets.
        continue;
      }
      // s is the empty slot where the probe stopped.
      slots[s] = static_cast<int32_t>(count);
    }
    positions_.insert(positions_.end(), key.begin(), key.end());
    ++count;
  }
  // Swapping with an empty vector releases the table's memory, which clear alone would keep.
  std::vector<int32_t>().swap(slots);
  positions_.shrink_to_fit();
  for (auto& component : components_) component->trim();
  // Sorting must come before buildOrders, because the orders record member numbers that are valid
  // only after the sort.
  sortMembers();
  buildOrders();
}

std::shared_ptr<SetMulti> SetMulti::build(Workspace& workspace, const ListPtr& list,
                                          uint32_t mode) {
  return std::make_shared<SetMulti>(workspace, list, mode);
}

SetMulti::~SetMulti() = default;

// Least significant component first, each pass a stable counting sort: the
// result is the lexicographic order of the position vectors, repeats in
// insertion order.
void SetMulti::sortMembers() {
  if (count < 2 || dimension == 0) return;
  std::vector<int32_t> perm(static_cast<std::size_t>(count));
  for (int32_t m = 0; m < count; ++m) perm[m] = m;
  std::vector<int32_t> sorted;
  // LSD radix sort. For d = 2 the members are first sorted by component 1, then stably by
  // component 0, so ties in component 0 keep the component-1 order.
  for (int32_t k = dimension - 1; k >= 0; --k) {
    countingSort(perm, sorted, components_[k]->count, positions_, dimension, k);
    perm.swap(sorted);
  }
  // perm[i] is the old member that becomes member i; its position vector is copied into slot i.
  std::vector<int32_t> reordered(positions_.size());
  const std::size_t d = static_cast<std::size_t>(dimension);
  for (std::size_t i = 0; i < perm.size(); ++i)
    std::copy_n(positions_.data() + static_cast<std::size_t>(perm[i]) * d, d, reordered.data() + i * d);
  positions_.swap(reordered);
}

void SetMulti::buildOrders() {
  // orders_ always gets d entries; entry 0 stays empty because member order already sorts by
  // component 0.
  orders_.resize(static_cast<std::size_t>(dimension));
  if (dimension < 2) return;
  std::vector<int32_t> identity(static_cast<std::size_t>(count));
  for (int32_t m = 0; m < count; ++m) identity[m] = m;
  // Sorting the identity stably keeps members with the same component-k position in member order.
  for (int32_t k = 1; k < dimension; ++k)
    countingSort(identity, orders_[k], components_[k]->count, positions_, dimension, k);
}

void SetMulti::checkCover(const Tuple& t, int32_t offset) const {
  if (offset < 0 || t.size() < static_cast<int64_t>(offset) + dimension) dimensionMismatch();
}

int64_t SetMulti::lowerBound(const int32_t* key) const {
  const std::size_t d = static_cast<std::size_t>(dimension);
  int64_t lo = 0;
  int64_t hi = count;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const int32_t* p = positions_.data() + static_cast<std::size_t>(mid) * d;
    if (std::lexicographical_compare(p, p + d, key, key + d))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int64_t SetMulti::indexOf(const Tuple& t, int32_t offset) const {
  checkCover(t, offset);
  // Up to 8 components the key lives on the stack, avoiding a heap allocation per lookup.
  constexpr int32_t kInline = 8;
  int32_t inlineKey[kInline];
  std::vector<int32_t> longKey;
  int32_t* key = inlineKey;
  if (dimension > kInline) {
    longKey.resize(static_cast<std::size_t>(dimension));
    key = longKey.data();
  }
  for (int32_t k = 0; k < dimension; ++k) {
    const int64_t p = components_[k]->find(componentAt(t, offset + k));
    // A component value absent from its set means no member can match.
    if (p < 0) return -1;
    key[k] = static_cast<int32_t>(p);
  }
  const int64_t m = lowerBound(key);
  // lowerBound gives the insertion point; only an exact match of the vector there counts as found.
  if (m >= count) return -1;
  const int32_t* found = positions_.data() + static_cast<std::size_t>(m) * dimension;
  return std::equal(key, key + dimension, found) ? m : -1;
}

void SetMulti::getTuple(int64_t position, const TuplePtr& out, int32_t offset) const {
  checkPosition(position);
  for (int32_t k = 0; k < dimension; ++k)
    out->set(offset + k, copyElem(components_[k]->memberAt(componentPosition(position, k))));
}

bool SetMulti::isValid() const {
  // A SetMulti of dimension 1 counts as invalid.
  return dimension > 1 && components_.size() == static_cast<std::size_t>(dimension) &&
         positions_.size() == static_cast<std::size_t>(count) * dimension;
}

SetMulti::SetMultiIterator* SetMulti::makeIterator(const TuplePtr& pattern, int32_t offset,
                                                   bool atEnd) const {
  // The unique_ptr frees the iterator if a find or checkCover throws; release hands it over on
  // return.
  auto it = std::make_unique<SetMultiIterator>(this, pattern);
  it->offset_ = offset;
  // -1 marks a free component; a bound one holds its position.
  std::vector<int32_t> target(static_cast<std::size_t>(dimension), -1);
  int32_t keyComponent = -1;
  int32_t boundCount = 0;
  if (pattern) {
    checkCover(*pattern, offset);
    for (int32_t k = 0; k < dimension; ++k) {
      if (isFreeAt(pattern, offset + k)) continue;
      const int64_t p = components_[k]->find(componentAt(*pattern, offset + k));
      // An unknown value returns the iterator as its constructor left it: start, end and position
      // all 0, an empty range.
      if (p < 0) return it.release();  // nothing can match: empty range
      target[k] = static_cast<int32_t>(p);
      // keyComponent ends up as the last bound component, whose order supplies the slice.
      keyComponent = k;
      ++boundCount;
    }
  }

  if (keyComponent < 0) {
    it->order_ = -1;
    it->base_ = 0;
    it->end = count;
  } else {
    // The slice of the key component's order whose members hold the target
    // there: member order for component 0, component order k otherwise.
    const std::size_t d = static_cast<std::size_t>(dimension);
    const int32_t want = target[keyComponent];
    // Along member order the component-0 positions never decrease, because of the lexicographic
    // sort, and along orders_[k] the component-k positions never decrease. So the two binary
    // searches bound the run equal to want as [first, last).
    auto valueAt = [&](int64_t i) {
      const int64_t m = keyComponent == 0 ? i : orders_[keyComponent][static_cast<std::size_t>(i)];
      return positions_[static_cast<std::size_t>(m) * d + keyComponent];
    };
    int64_t lo = 0, hi = count;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (valueAt(mid) < want) lo = mid + 1; else hi = mid;
    }
    const int64_t first = lo;
    hi = count;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (valueAt(mid) <= want) lo = mid + 1; else hi = mid;
    }
    const int64_t last = lo;

    // With one bound component every member in the slice matches, so it is read in place: first =
    // 3 and last = 7 give base_ 3 and end 4.
    if (boundCount == 1) {
      it->order_ = keyComponent == 0 ? -1 : keyComponent;
      it->base_ = first;
      it->end = last - first;
    } else {
      // With several bound components each member in the slice is tested on all of them. An end
      // iterator only counts the matches and does not store them.
      it->order_ = kListed;
      int64_t matches = 0;
      for (int64_t i = first; i < last; ++i) {
        const int64_t m = keyComponent == 0 ? i : orders_[keyComponent][static_cast<std::size_t>(i)];
        bool all = true;
        for (int32_t k = 0; k < dimension && all; ++k)
          all = target[k] < 0 || positions_[static_cast<std::size_t>(m) * d + k] == target[k];
        if (!all) continue;
        ++matches;
        if (!atEnd) it->matches_.push_back(static_cast<int32_t>(m));
      }
      it->end = matches;
    }
  }
  it->start = 0;
  // Positions index the matches, so start is 0 whatever the slice.
  it->position = atEnd ? it->end : 0;
  return it.release();
}

SetIterator* SetMulti::newBegin(const TuplePtr& pattern, int32_t offset) const {
  return makeIterator(pattern, offset, false);
}

SetIterator* SetMulti::newEnd(const TuplePtr& pattern, int32_t offset) const {
  return makeIterator(pattern, offset, true);
}

}  // namespace core
