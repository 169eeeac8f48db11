/*
 * The memberless set of a given dimension. Lookups always answer -1, and begin and end iterators
 * are both built by newEnd with range and position 0, so they compare equal at once and a loop
 * over them runs no step. Asking it for a member by position is an internal error.
 */
#include "Core/values/SetEmpty.h"

#include "Core/values/Exception.h"

namespace core {

SetEmpty::SetEmptyIterator::SetEmptyIterator(const SetEmpty* set, TuplePtr pattern)
    : SetIterator(EmptyKind, set, std::move(pattern), 0, 0, 0) {}

SetIterator& SetEmpty::SetEmptyIterator::next() { return *this; }

TuplePtr SetEmpty::SetEmptyIterator::tuple() { return TuplePtr(); }

void SetEmpty::SetEmptyIterator::reset() { position = 0; }

SetEmpty::SetEmpty(int32_t dim) {
  dimension = dim;
  count = 0;
  kind = EmptyKind;
}

int64_t SetEmpty::indexOf(const Tuple&, int32_t) const { return -1; }

int64_t SetEmpty::indexOfPtr(const TuplePtr&, int32_t) const { return -1; }

void SetEmpty::getTuple(int64_t, const TuplePtr&, int32_t) const {
  throw Exception(FatalError, "internal_error: set_empty_get_tuple called");
}

// Holds as long as the constructor's count of 0 is left untouched.
bool SetEmpty::isValid() const { return count == 0; }

SetIterator* SetEmpty::newBegin(const TuplePtr& pattern, int32_t offset) const {
  return newEnd(pattern, offset);
}

SetIterator* SetEmpty::newEnd(const TuplePtr& pattern, int32_t) const {
  return new SetEmptyIterator(this, pattern);
}

}  // namespace core
