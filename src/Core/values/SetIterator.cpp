/*
 * Holds the state every set iterator shares and the default forms of the optional calls. Defaults
 * that cannot help answer false or an empty pointer, and the shared forms fall back to tuple() and
 * appendElems, so a subclass needs only next, tuple and reset.
 */
#include "Core/values/SetIterator.h"

#include <utility>

#include "Core/values/Tuple.h"

namespace core {

SetIterator::SetIterator(int32_t kind, const Set* set, TuplePtr pattern, int64_t start,
                         int64_t end, int64_t position)
    : kind(kind), position(position), set(set), pattern(std::move(pattern)), start(start),
      end(end) {}

SetIterator::~SetIterator() = default;

bool SetIterator::appendElems(std::vector<ElemPtr>& out) {
  const TuplePtr t = tuple();
  if (!t) return false;
  // The elements can be moved out because tuple() returns a new tuple that only this call holds.
  for (ElemPtr& e : t->elems()) out.push_back(std::move(e));
  return true;
}

TuplePtr SetIterator::sharedTuple() { return tuple(); }

bool SetIterator::appendSharedElems(std::vector<ElemPtr>& out) { return appendElems(out); }

bool SetIterator::refreshSharedElems(std::span<ElemPtr>) { return false; }

bool SetIterator::currentNumber(double&) const { return false; }

TuplePtr SetIterator::peekTuple() { return TuplePtr(); }

bool SetIterator::operator==(const SetIterator& other) const {
  if (kind != other.kind || position != other.position || set != other.set) return false;
  // An absent pattern equals only another absent one; two present patterns compare by content, not
  // by pointer.
  if (!pattern || !other.pattern) return !pattern && !other.pattern;
  return Tuple::equals(*pattern, *other.pattern);
}

}  // namespace core
