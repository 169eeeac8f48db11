#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Core/Forward.h"
#include "Core/values/SetHead.h"

namespace core {

// The name of a set kind code ("Empty", "Pseudo", "List", "Range",
// "Product", "Multi").
const char* setKindName(int32_t kind) noexcept;

// The polymorphic set: an immutable index domain whose members are tuples of
// `dimension` elements. Always held through a shared pointer, never copied.
//
// Patterns and offsets: a pattern is a tuple laid over the whole index tuple
// of a loop; this set's components occupy pattern elements offset ..
// offset+dimension-1. A pattern element holding an interned name leaves its
// position free, any other element binds it. An empty pattern pointer selects
// every member. indexOf reads its probe tuple with the same convention.
//
// Iteration protocol (every loop):
//   auto it = set.begin(pattern), e = set.end(pattern);
//   for (; *it != *e; it->next()) {
//     auto t = it->tuple();
//     if (!t) break;
//     ... use t ...
//   }
class Set : public SetHead {
 public:
  Set() = default;
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;
  virtual ~Set();

  // Position of the member equal to t[offset .. offset+dimension-1], -1 when
  // there is none. A tuple too short for this set raises IndexError.
  virtual int64_t indexOf(const Tuple& t, int32_t offset) const = 0;
  // The same for a shared tuple; a missing tuple counts as the empty tuple.
  virtual int64_t indexOfPtr(const TuplePtr& t, int32_t offset) const;
  // Writes copies of the components of the member at position into
  // out[offset .. offset+dimension-1] (Tuple::set: out must be long enough).
  virtual void getTuple(int64_t position, const TuplePtr& out, int32_t offset) const = 0;
  virtual bool isValid() const = 0;

  // The member at position as a new tuple of `dimension` fresh elements
  // (0 <= position < count).
  TuplePtr tupleAt(int64_t position) const;
  // Mode 1, the detailed text: kind name, ": |", the dimension, "|{", every
  // member with strings quoted, "}" (as in "List: |1|{1, 2, 3}"). Any other
  // mode, the short text: "{", at most five members, strings bare, "..."
  // right after the fifth, "}".
  std::string toString(int32_t mode) const;

  // Owning iterators at the start and at the end of the range that the
  // pattern selects, offset 0.
  std::unique_ptr<SetIterator> begin(const TuplePtr& pattern) const;
  std::unique_ptr<SetIterator> end(const TuplePtr& pattern) const;
  // Plain-pointer forms; the caller deletes the iterator.
  SetIterator* beginAll() const;
  SetIterator* endAll() const;
  SetIterator* beginAt(int32_t offset) const;
  SetIterator* endAt(int32_t offset) const;
  SetIterator* beginRaw(const TuplePtr& pattern) const;
  SetIterator* endRaw(const TuplePtr& pattern) const;

  // A new iterator whose range [start, end) covers exactly the members the
  // pattern selects, at its start; an empty selection gives start = end = 0.
  virtual SetIterator* newBegin(const TuplePtr& pattern, int32_t offset) const = 0;
  // The iterator newBegin makes for the same arguments, at its end.
  virtual SetIterator* newEnd(const TuplePtr& pattern, int32_t offset) const = 0;

 protected:
  // Element i of t; IndexError when t has no element i.
  const Elem& componentAt(const Tuple& t, int32_t i) const;
  // Whether pattern position i is free: no pattern, or a name element there.
  // A pattern too short for this set raises IndexError.
  bool isFreeAt(const TuplePtr& pattern, int32_t i) const;
  // IndexError unless 0 <= position < count.
  void checkPosition(int64_t position) const;
};

}  // namespace core
