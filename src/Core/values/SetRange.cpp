/*
 * Implements the integer progression without storing members: valueAt computes each member from
 * its position and positionOf maps a number back to its position. Each iterator carries a [start,
 * end) range of positions; a pattern that binds the component narrows that range to one position,
 * or to none. The helpers turn the current position into a number element, either made fresh or
 * shared, and report an empty pointer or false off the range.
 */
#include "Core/values/SetRange.h"

#include <cmath>
#include <utility>
#include <vector>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// The number the iterator stands on, as make makes it; an empty pointer
// outside the iterator's range.
ElemPtr currentElem(const SetIterator& it, ElemPtr (*make)(double)) {
  // Off the range the empty pointer makes tupleOf return an empty tuple pointer and appendTo
  // return false without touching out.
  if (it.position < it.start || it.position >= it.end) return nullptr;
  return make(static_cast<const SetRange*>(it.set)->valueAt(it.position));
}

TuplePtr tupleOf(ElemPtr e) {
  if (!e) return TuplePtr();
  auto t = Tuple::ofSize(1);
  t->elems()[0] = std::move(e);
  return t;
}

bool appendTo(std::vector<ElemPtr>& out, ElemPtr e) {
  if (!e) return false;
  out.push_back(std::move(e));
  return true;
}

}  // namespace

SetRange::SetRangeIterator::SetRangeIterator(const SetRange* set, TuplePtr pattern, int64_t start,
                                             int64_t end, int64_t position)
    : SetIterator(RangeKind, set, std::move(pattern), start, end, position) {}

SetIterator& SetRange::SetRangeIterator::next() {
  ++position;
  return *this;
}

TuplePtr SetRange::SetRangeIterator::tuple() { return tupleOf(currentElem(*this, makeNumberElem)); }

bool SetRange::SetRangeIterator::appendElems(std::vector<ElemPtr>& out) {
  return appendTo(out, currentElem(*this, makeNumberElem));
}

TuplePtr SetRange::SetRangeIterator::sharedTuple() {
  return tupleOf(currentElem(*this, sharedNumberElem));
}

bool SetRange::SetRangeIterator::appendSharedElems(std::vector<ElemPtr>& out) {
  return appendTo(out, currentElem(*this, sharedNumberElem));
}

bool SetRange::SetRangeIterator::currentNumber(double& out) const {
  if (position < start || position >= end) return false;
  out = static_cast<const SetRange*>(set)->valueAt(position);
  return true;
}

void SetRange::SetRangeIterator::reset() { position = start; }

SetRange::SetRange(int32_t begin, int32_t end, int32_t step) : begin_(begin), end_(end), step_(step) {
  if (step == 0) throw Exception(ValueError, "Zero step value in range");
  dimension = 1;
  kind = RangeKind;
  // Widening to 64 bits keeps end - begin from overflowing. For example, begin 1, end 10, step 3
  // gives 9 / 3 + 1 = 4 members (1, 4, 7, 10); begin 10, end 1, step 1 gives -9 + 1 = -8, clamped
  // to 0.
  const int64_t n = (static_cast<int64_t>(end) - begin) / step + 1;
  count = n > 0 ? n : 0;
}

int64_t SetRange::positionOf(const Elem& e) const {
  if (e.kind() != Elem::Number) return -1;
  const double x = e.getNumber();
  // Only integers inside the 32-bit range can be members; NaN fails here too.
  if (!(x >= -2147483648.0 && x <= 2147483647.0) || std::trunc(x) != x) return -1;
  const int64_t v = static_cast<int64_t>(x);
  const int64_t b = begin_, en = end_, s = step_;
  if (s > 0) {
    // With a positive step, members lie between begin and end and sit a whole number of steps from
    // begin.
    if (v < b || v > en || (v - b) % s != 0) return -1;
  } else {
    // With a negative step, members lie between end and begin. The remainder's sign follows b - v,
    // so the zero test still works: begin 10, step -3, v 4 gives 6 % -3 = 0 and position (4 - 10)
    // / -3 = 2.
    if (v > b || v < en || (b - v) % s != 0) return -1;
  }
  return (v - b) / s;
}

int64_t SetRange::indexOf(const Tuple& t, int32_t offset) const {
  return positionOf(componentAt(t, offset));
}

void SetRange::getTuple(int64_t position, const TuplePtr& out, int32_t offset) const {
  checkPosition(position);
  out->set(offset, makeNumberElem(valueAt(position)));
}

bool SetRange::isValid() const { return dimension == 1; }

SetRange::SetRangeIterator* SetRange::makeIterator(const TuplePtr& pattern, int32_t offset,
                                                   bool atEnd) const {
  int64_t first = 0;
  int64_t last = count;
  if (!isFreeAt(pattern, offset)) {
    // A bound position selects its one member; a non-number selects nothing.
    const int64_t p = positionOf(*pattern->get(offset));
    // A non-member gives the empty range [0, 0), so begin and end iterators both stand at 0.
    first = p >= 0 ? p : 0;
    last = p >= 0 ? p + 1 : 0;
  }
  // An end iterator starts at the range's end, and a begin iterator at its start.
  return new SetRangeIterator(this, pattern, first, last, atEnd ? last : first);
}

SetIterator* SetRange::newBegin(const TuplePtr& pattern, int32_t offset) const {
  return makeIterator(pattern, offset, false);
}

SetIterator* SetRange::newEnd(const TuplePtr& pattern, int32_t offset) const {
  return makeIterator(pattern, offset, true);
}

}  // namespace core
