#pragma once
#include <cstdint>

#include "Core/Forward.h"
#include "Core/values/Set.h"
#include "Core/values/SetIterator.h"

namespace core {

// The set of dimension 0 whose only member is the empty tuple: the index set
// of scalar symbols. A loop over it runs its body once with an empty index.
class SetPseudo : public Set {
 public:
  class SetPseudoIterator : public SetIterator {
   public:
    SetPseudoIterator(const SetPseudo* set, TuplePtr pattern, int64_t position);
    SetIterator& next() override;
    // The empty tuple at position 0, an empty pointer anywhere else.
    TuplePtr tuple() override;
    void reset() override;
  };

  SetPseudo();

  // 0 for any tuple and offset.
  int64_t indexOf(const Tuple& t, int32_t offset) const override;
  // Writes nothing: the one member has no components.
  void getTuple(int64_t position, const TuplePtr& out, int32_t offset) const override;
  bool isValid() const override;
  // Range [0, 1) whatever the pattern and offset.
  SetIterator* newBegin(const TuplePtr& pattern, int32_t offset) const override;
  SetIterator* newEnd(const TuplePtr& pattern, int32_t offset) const override;
};

// A new pseudo set in shared ownership.
SetPtr makeSetPseudo();

}  // namespace core
