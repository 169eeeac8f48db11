/*
 * Implements the one-member set of dimension 0 as a fixed position range [0, 1): a begin iterator
 * stands on the empty tuple, one next reaches the end at position 1, and lookups answer position 0
 * and write nothing, whatever the pattern or offset.
 */
#include "Core/values/SetPseudo.h"

#include "Core/values/Tuple.h"

namespace core {

SetPseudo::SetPseudoIterator::SetPseudoIterator(const SetPseudo* set, TuplePtr pattern,
                                                int64_t position)
    : SetIterator(PseudoKind, set, std::move(pattern), 0, 1, position) {}

SetIterator& SetPseudo::SetPseudoIterator::next() {
  ++position;
  return *this;
}

TuplePtr SetPseudo::SetPseudoIterator::tuple() {
  // Position 1 is the end iterator's place, and any further next keeps moving past it; both give
  // an empty pointer.
  if (position != 0) return TuplePtr();
  return makeEmptyTuple(set->dimension);
}

void SetPseudo::SetPseudoIterator::reset() { position = 0; }

SetPseudo::SetPseudo() {
  dimension = 0;
  count = 1;
  kind = PseudoKind;
}

int64_t SetPseudo::indexOf(const Tuple&, int32_t) const { return 0; }

void SetPseudo::getTuple(int64_t, const TuplePtr&, int32_t) const {}

// Holds only while the constructor's dimension 0 and count 1 are unchanged.
bool SetPseudo::isValid() const { return dimension == 0 && count == 1; }

SetIterator* SetPseudo::newBegin(const TuplePtr& pattern, int32_t) const {
  return new SetPseudoIterator(this, pattern, 0);
}

SetIterator* SetPseudo::newEnd(const TuplePtr& pattern, int32_t) const {
  return new SetPseudoIterator(this, pattern, 1);
}

SetPtr makeSetPseudo() { return std::make_shared<SetPseudo>(); }

}  // namespace core
