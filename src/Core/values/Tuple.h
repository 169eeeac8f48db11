#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// An ordered sequence of shared elements: the index of a symbol instance, a
// member of a multi-dimensional set, a loop-index value or a pattern.
class Tuple {
 public:
  Tuple() = default;
  // n positions, each a new element holding nothing.
  explicit Tuple(int32_t n);

  static TuplePtr fromInts(const std::vector<int32_t>& values);
  static TuplePtr fromElems(const std::vector<ElemPtr>& elems);
  // The same, taking the vector over (a braced list of elements needs no
  // second copy).
  static TuplePtr fromElems(std::vector<ElemPtr>&& elems);
  // Deep copies of a's elements followed by deep copies of b's.
  static TuplePtr concatInit(const Tuple& a, const Tuple& b);

  int64_t size() const noexcept { return static_cast<int64_t>(elems_.size()); }
  // Empty pointer for a position outside the tuple.
  ElemPtr get(int32_t i) const noexcept;
  // Shares e at position i; throws std::out_of_range outside the tuple.
  void set(int32_t i, ElemPtr e);

  const std::vector<ElemPtr>& elems() const noexcept { return elems_; }
  std::vector<ElemPtr>& elems() noexcept { return elems_; }

  // Length first, then element by element; 0 when equal.
  static int compare(const Tuple& a, const Tuple& b);
  static bool equals(const Tuple& a, const Tuple& b);
  // Like equals, but elements of different kinds are unequal instead of an
  // error.
  static bool matches(const Tuple& a, const Tuple& b);
  uint32_t hash() const;
  // Brackets for mode 1 or more than one element; the empty tuple is "".
  std::string toString(int mode = 0, bool quote = false) const;
  // The same text appended to out.
  void appendText(std::string& out, int mode = 0, bool quote = false) const;

 private:
  std::vector<ElemPtr> elems_;
};

// A new tuple sharing t's elements.
TuplePtr makeTuple(const Tuple& t);
inline TuplePtr makeTuple(const TuplePtr& t) { return makeTuple(*t); }
// A new tuple of n fresh elements; n = 0 is the index of a scalar entry.
TuplePtr makeEmptyTuple(int32_t n = 0);
// Both present: deep copies of both; one missing or empty-pointer: the other's
// elements shared; both missing: a tuple of size 0.
TuplePtr concatTuples(const TuplePtr& a, const TuplePtr& b);

}  // namespace core
