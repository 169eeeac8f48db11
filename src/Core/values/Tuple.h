#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// An ordered sequence of shared elements: the index of a symbol instance, a
// member of a multi-dimensional set, a loop-index value or a pattern.
//
// A tuple made by the factories below is one block: the shared count, the
// tuple and its element pointers right after it (an index tuple is kept per
// entry of every symbol, so a second block for a vector would cost both a
// block and its header per entry). The number of positions is therefore
// fixed when the tuple is made; the elements at the positions can be
// replaced. A tuple made on the stack is the empty tuple.
class Tuple {
 private:
  // Only the factories choose the number of positions.
  class Positions {
    explicit Positions(std::size_t n) noexcept : n(n) {}
    std::size_t n;
    friend class Tuple;
  };

 public:
  Tuple() noexcept = default;
  // n positions holding empty pointers, in storage the factories provide.
  explicit Tuple(Positions n) noexcept;
  ~Tuple();
  Tuple(const Tuple&) = delete;
  Tuple& operator=(const Tuple&) = delete;

  // A new tuple of n positions holding empty pointers, to be filled
  // through elems().
  static TuplePtr ofSize(std::size_t n);
  static TuplePtr fromInts(const std::vector<int32_t>& values);
  static TuplePtr fromElems(std::span<const ElemPtr> elems);
  static TuplePtr fromElems(const std::vector<ElemPtr>& elems) {
    return fromElems(std::span<const ElemPtr>(elems));
  }
  // The same, moving the pointers over; elems is left empty, with its
  // capacity.
  static TuplePtr fromElems(std::vector<ElemPtr>&& elems);
  // Deep copies of a's elements followed by deep copies of b's.
  static TuplePtr concatInit(const Tuple& a, const Tuple& b);

  int64_t size() const noexcept { return static_cast<int64_t>(size_); }
  // Empty pointer for a position outside the tuple.
  ElemPtr get(int32_t i) const noexcept;
  // Shares e at position i; throws std::out_of_range outside the tuple.
  void set(int32_t i, ElemPtr e);

  std::span<const ElemPtr> elems() const noexcept { return {data(), size_}; }
  std::span<ElemPtr> elems() noexcept { return {data(), size_}; }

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
  // The element pointers follow the tuple in its block.
  ElemPtr* data() noexcept { return reinterpret_cast<ElemPtr*>(this + 1); }
  const ElemPtr* data() const noexcept { return reinterpret_cast<const ElemPtr*>(this + 1); }

  alignas(ElemPtr) uint32_t size_ = 0;
};

static_assert(sizeof(Tuple) % alignof(ElemPtr) == 0);

// A new tuple sharing t's elements.
TuplePtr makeTuple(const Tuple& t);
inline TuplePtr makeTuple(const TuplePtr& t) { return makeTuple(*t); }
// A new tuple of n fresh elements; n = 0 is the index of a scalar entry.
TuplePtr makeEmptyTuple(int32_t n = 0);
// Both present: deep copies of both; one missing or empty-pointer: the other's
// elements shared; both missing: a tuple of size 0.
TuplePtr concatTuples(const TuplePtr& a, const TuplePtr& b);

}  // namespace core
