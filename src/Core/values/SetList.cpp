/*
 * Stores a one-dimensional set as a vector of deep-copied elements whose size is fixed once by the
 * capacity. When the capacity exceeds kScanLimit, a hash index answers lookups. add looks the
 * element up (unless mode is 0) and otherwise appends it at position count; find goes through the
 * index or a linear scan; trim shrinks everything to count. The three builders size a set to the
 * list length and feed add in list order. Iterators walk a [start, end) range of positions,
 * narrowed to one position when the pattern binds the component.
 */
#include "Core/values/SetList.h"

#include <cassert>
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

// Message id passed to Workspace::allowMessage before a duplicate warning is printed.
constexpr int32_t kDuplicateMessage = 164;

// Positions and capacities are int32_t, so a longer list raises OverflowError instead of wrapping
// to a negative capacity.
int32_t capacityFor(const List& list) {
  if (list.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    throw Exception(OverflowError, fmt::format("list of {} items is too long for a set", list.size()));
  return static_cast<int32_t>(list.size());
}

}  // namespace

SetList::SetListIterator::SetListIterator(const SetList* set, TuplePtr pattern, int64_t start,
                                          int64_t end, int64_t position)
    : SetIterator(ListKind, set, std::move(pattern), start, end, position) {}

SetIterator& SetList::SetListIterator::next() {
  ++position;
  return *this;
}

TuplePtr SetList::SetListIterator::tuple() {
  if (position < start || position >= end) return TuplePtr();
  auto t = Tuple::ofSize(1);
  // The downcast matches because makeIterator constructs every SetListIterator with its own
  // SetList.
  t->elems()[0] = copyElem(static_cast<const SetList*>(set)->members_[position]);
  return t;
}

void SetList::SetListIterator::reset() { position = start; }

TuplePtr SetList::SetListIterator::peekTuple() { return tuple(); }

// A negative capacity clamps to 0. The index exists only from 13 slots up; it is sized once here
// for the full capacity.
SetList::SetList(int32_t capacity) : capacity_(capacity > 0 ? capacity : 0) {
  dimension = 1;
  count = 0;
  kind = ListKind;
  members_.resize(static_cast<std::size_t>(capacity_));
  if (capacity_ > kScanLimit)
    index_ = std::make_unique<HashIndex>(HashIndex::ElemKind, static_cast<uint32_t>(capacity_));
}

SetList::~SetList() = default;

int64_t SetList::find(const ElemPtr& element) const { return find(*element); }

int64_t SetList::find(const Elem& element) const {
  // With an index the hash lookup alone decides. Otherwise only the first count slots are scanned,
  // and the first equal member wins.
  if (index_) return index_->findElem(element);
  for (int64_t p = 0; p < count; ++p)
    if (Elem::compare(element, *members_[p]) == 0) return p;
  return -1;
}

int64_t SetList::add(Workspace& workspace, const ElemPtr& element, uint32_t mode) {
  // The element's hash serves both the search and the insertion.
  const uint32_t hash = index_ ? element->hash() : 0;
  // Mode 0 skips the lookup, so a repeated element gets a new position.
  if (mode != 0) {
    const int64_t p = index_ ? index_->findElem(*element, hash) : find(*element);
    if (p >= 0) {
      // Mode 1 returns the existing position silently; mode 2 and above also print, if the
      // workspace still allows this message.
      if (mode != 1 && workspace.allowMessage(kDuplicateMessage)) {
        const std::string line = "Warning: duplicate element " + keyText(*element, true) +
                                 "when add it into set. discard.\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
      }
      return p;
    }
  }
  // Only a member stored is checked: one found is a key already.
  checkKey(*element);
  const int64_t i = count;
  // The assert vanishes in release builds, but at() still throws std::out_of_range once count
  // reaches the vector's size, which after trim equals count.
  assert(i < capacity_ && "SetList::add beyond the capacity");
  members_.at(static_cast<std::size_t>(i)) = copyElem(*element);
  // The index refers to the stored copy, not to the caller's element.
  if (index_) index_->insertElem(members_[i], static_cast<uint32_t>(i), hash);
  // count advances only after the copy and the index insert, so a throw in either leaves the
  // member count unchanged.
  count = i + 1;
  return i;
}

void SetList::trim() {
  if (count == capacity_) return;
  // The vector shrinks to count, so later adds fail at the at() bound.
  members_.resize(static_cast<std::size_t>(count));
  members_.shrink_to_fit();
  capacity_ = static_cast<int32_t>(count);
  if (index_) {
    // A fresh index sized for count replaces the old one. Each member is reinserted under its
    // position. The index stays even when count is 12 or less: capacity 1000 trimmed to 5 keeps
    // hashed lookups.
    index_ = std::make_unique<HashIndex>(HashIndex::ElemKind, static_cast<uint32_t>(count));
    for (int64_t p = 0; p < count; ++p) index_->insertElem(members_[p], static_cast<uint32_t>(p));
  }
}

std::shared_ptr<SetList> SetList::fromElems(Workspace& workspace, const ListPtr& list,
                                            uint32_t mode) {
  auto set = std::make_shared<SetList>(capacityFor(*list));
  List::Cursor cursor = list->cbegin();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const ElemPtr e = list->nextElem(cursor);
    // A throw here drops the partly filled set with the local shared_ptr.
    if (!e) throw Exception(TypeError, fmt::format("set from a list: item {} is not an element", i));
    set->add(workspace, e, mode);
  }
  return set;
}

std::shared_ptr<SetList> SetList::fromTuples(Workspace& workspace, const ListPtr& list,
                                             uint32_t mode) {
  auto set = std::make_shared<SetList>(capacityFor(*list));
  List::Cursor cursor = list->cbegin();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const TuplePtr t = list->nextTuple(cursor);
    if (!t) throw Exception(TypeError, fmt::format("set from a list: item {} is not a tuple", i));
    // Only component 0 is used; further components of the tuple are ignored.
    const ElemPtr e = t->get(0);
    if (!e) throw Exception(TypeError, fmt::format("set from a list: item {} is an empty tuple", i));
    set->add(workspace, e, mode);
  }
  return set;
}

std::shared_ptr<SetList> SetList::fromEntries(Workspace& workspace, const ListPtr& list,
                                              uint32_t mode) {
  auto set = std::make_shared<SetList>(capacityFor(*list));
  List::Cursor cursor = list->cbegin();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const EntryPtr entry = list->nextEntry(cursor);
    if (!entry) throw Exception(TypeError, fmt::format("set from a list: item {} is not an entry", i));
    // Component 0 of the entry's index tuple is the element added; the entry's value plays no
    // part.
    const ElemPtr e = entry->index()->get(0);
    if (!e) throw Exception(TypeError, fmt::format("set from a list: item {} has an empty index", i));
    set->add(workspace, e, mode);
  }
  return set;
}

int64_t SetList::indexOf(const Tuple& t, int32_t offset) const {
  return find(componentAt(t, offset));
}

void SetList::getTuple(int64_t position, const TuplePtr& out, int32_t offset) const {
  // checkPosition guards the unchecked vector indexing below.
  checkPosition(position);
  out->set(offset, copyElem(*members_[position]));
}

bool SetList::isValid() const {
  // A null slot below count, or a count outside 0..capacity, marks the set invalid.
  if (dimension != 1 || count < 0 || count > capacity_) return false;
  for (int64_t p = 0; p < count; ++p)
    if (!members_[p]) return false;
  return true;
}

SetList::SetListIterator* SetList::makeIterator(const TuplePtr& pattern, int32_t offset,
                                                bool atEnd) const {
  int64_t first = 0;
  int64_t last = count;
  // A bound pattern narrows the range to the one matching position: a member found at 4 gives [4,
  // 5), and an element that is absent gives the empty [0, 0).
  if (!isFreeAt(pattern, offset)) {
    const int64_t p = find(*pattern->get(offset));
    first = p >= 0 ? p : 0;
    last = p >= 0 ? p + 1 : 0;
  }
  // Each call returns a newly allocated iterator through a raw pointer. An end iterator starts at
  // last, a begin iterator at first.
  return new SetListIterator(this, pattern, first, last, atEnd ? last : first);
}

SetIterator* SetList::newBegin(const TuplePtr& pattern, int32_t offset) const {
  return makeIterator(pattern, offset, false);
}

SetIterator* SetList::newEnd(const TuplePtr& pattern, int32_t offset) const {
  return makeIterator(pattern, offset, true);
}

}  // namespace core
