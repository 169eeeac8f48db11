#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "Core/Forward.h"

namespace core {

// Walks the members of a set that match a pattern. Made on the heap by
// Set::newBegin / Set::newEnd, never copied. What a position denotes is the
// set class's business; the iterator is exhausted when it equals the end
// iterator made with the same pattern.
class SetIterator {
 public:
  SetIterator(int32_t kind, const Set* set, TuplePtr pattern, int64_t start, int64_t end,
              int64_t position);
  SetIterator(const SetIterator&) = delete;
  SetIterator& operator=(const SetIterator&) = delete;
  virtual ~SetIterator();

  // Advances the position by one; never compares it with the end.
  virtual SetIterator& next() = 0;
  // A new tuple holding copies of the current member's components; an empty
  // pointer where the iterator stands on no member.
  virtual TuplePtr tuple() = 0;
  // The same copies appended to out, without a tuple to hold them: false,
  // with out as it was, where the iterator stands on no member.
  virtual bool appendElems(std::vector<ElemPtr>& out);
  // A new tuple of the current member for callers that change no element in
  // place: its numbers, texts and names may be shared with other members,
  // terms and tensors are copies. tuple() unless a class says otherwise.
  virtual TuplePtr sharedTuple();
  // The components of sharedTuple() appended to out, as appendElems.
  virtual bool appendSharedElems(std::vector<ElemPtr>& out);
  // The components of sharedTuple() put in place of those of elems, a
  // member of the same length that only the caller holds, where the
  // iterator has them at hand; a slot that already holds its element is left
  // alone. False, with elems as they were, where it has not (the caller
  // then appends them): so unless a class says otherwise.
  virtual bool refreshSharedElems(std::span<ElemPtr> elems);
  // The current member's number, for a set whose members are single
  // numbers that the iterator computes (a range): false for any other set
  // or where the iterator stands on no member.
  virtual bool currentNumber(double& out) const;
  // Back to the start of the range.
  virtual void reset() = 0;
  // No loop uses it; an empty pointer unless a class says otherwise.
  virtual TuplePtr peekTuple();

  // Same kind, position and set, and patterns both absent or equal tuples.
  // The range is not compared: a begin and an end iterator made from one set
  // and pattern carry the same range.
  bool operator==(const SetIterator& other) const;
  bool operator!=(const SetIterator& other) const { return !(*this == other); }

  int32_t kind;       // kind code of the iterated set's class
  int64_t position;   // current position
  const Set* set;     // the iterated set; it must outlive the iterator
  TuplePtr pattern;   // the pattern given at creation, shared; may be empty
  int64_t start;      // first position of the range
  int64_t end;        // one past the last position of the range
};

}  // namespace core
