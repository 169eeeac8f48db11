#pragma once
#include <cstdint>

#include "Core/Forward.h"
#include "Core/values/Set.h"
#include "Core/values/SetIterator.h"

namespace core {

// A set of a given dimension without members: what an operation that yields
// no members returns.
class SetEmpty : public Set {
 public:
  class SetEmptyIterator : public SetIterator {
   public:
    SetEmptyIterator(const SetEmpty* set, TuplePtr pattern);
    // Changes nothing.
    SetIterator& next() override;
    // An empty pointer: there is no member. (Handing back the pattern would
    // make a loop that misses its end iterator spin on a non-member.)
    TuplePtr tuple() override;
    void reset() override;
  };

  explicit SetEmpty(int32_t dimension);

  int64_t indexOf(const Tuple& t, int32_t offset) const override;
  int64_t indexOfPtr(const TuplePtr& t, int32_t offset) const override;
  // There is no member to write: FatalError.
  void getTuple(int64_t position, const TuplePtr& out, int32_t offset) const override;
  bool isValid() const override;
  SetIterator* newBegin(const TuplePtr& pattern, int32_t offset) const override;
  SetIterator* newEnd(const TuplePtr& pattern, int32_t offset) const override;
};

}  // namespace core
