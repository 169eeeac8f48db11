#pragma once
#include <cstdint>

#include "Core/Forward.h"
#include "Core/values/Set.h"
#include "Core/values/SetIterator.h"

namespace core {

// The arithmetic progression begin, begin+step, ... of integers not beyond
// end, handed out as number elements. Stores no members.
class SetRange : public Set {
 public:
  class SetRangeIterator : public SetIterator {
   public:
    SetRangeIterator(const SetRange* set, TuplePtr pattern, int64_t start, int64_t end,
                     int64_t position);
    SetIterator& next() override;
    // A one-element tuple of the number at the position; an empty pointer
    // outside the iterator's range.
    TuplePtr tuple() override;
    bool appendElems(std::vector<ElemPtr>& out) override;
    // The number as sharedNumberElem hands it out: members of the range
    // walked anywhere in the thread share one element per number.
    TuplePtr sharedTuple() override;
    bool appendSharedElems(std::vector<ElemPtr>& out) override;
    bool currentNumber(double& out) const override;
    void reset() override;
  };

  // count = (end - begin) / step + 1 in 64-bit arithmetic, truncating toward
  // zero; a step pointing away from end gives no members. A zero step raises
  // ValueError "Zero step value in range".
  SetRange(int32_t begin, int32_t end, int32_t step);

  int32_t first() const noexcept { return begin_; }
  int32_t last() const noexcept { return end_; }
  int32_t step() const noexcept { return step_; }
  // The member at position, begin + step * position.
  double valueAt(int64_t position) const noexcept {
    return static_cast<double>(static_cast<int64_t>(begin_) + static_cast<int64_t>(step_) * position);
  }

  // Only numbers that are integers inside the 32-bit range are members; any
  // other element answers -1.
  int64_t indexOf(const Tuple& t, int32_t offset) const override;
  void getTuple(int64_t position, const TuplePtr& out, int32_t offset) const override;
  bool isValid() const override;
  SetIterator* newBegin(const TuplePtr& pattern, int32_t offset) const override;
  SetIterator* newEnd(const TuplePtr& pattern, int32_t offset) const override;

 private:
  int64_t positionOf(const Elem& e) const;
  SetRangeIterator* makeIterator(const TuplePtr& pattern, int32_t offset, bool atEnd) const;

  int32_t begin_;
  int32_t end_;
  int32_t step_;
};

}  // namespace core
