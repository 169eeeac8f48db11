#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Forward.h"
#include "Core/values/HashIndex.h"
#include "Core/values/Set.h"
#include "Core/values/SetIterator.h"

namespace core {

// A one-dimensional set stored member by member, in insertion order. The
// member vector is sized once to a capacity; from 13 slots on an element hash
// index serves lookups, below that a linear scan does.
//
// Duplicate modes of add: 0 stores without looking (a repeated element takes
// several positions), 1 keeps the first occurrence silently, 2 and above keep
// the first occurrence and warn under message number 164.
class SetList : public Set {
 public:
  static constexpr int32_t kScanLimit = 12;

  class SetListIterator : public SetIterator {
   public:
    SetListIterator(const SetList* set, TuplePtr pattern, int64_t start, int64_t end,
                    int64_t position);
    SetIterator& next() override;
    // A one-element tuple holding a copy of the member at the position; an
    // empty pointer outside the iterator's range.
    TuplePtr tuple() override;
    void reset() override;
    TuplePtr peekTuple() override;
  };

  explicit SetList(int32_t capacity);
  ~SetList() override;

  // Adds a deep copy of element (or finds it, by mode) and answers its
  // position. The caller keeps the member count below the capacity.
  int64_t add(Workspace& workspace, const ElemPtr& element, uint32_t mode);
  // Position of a member equal to element, -1 when none. Elements of another
  // alternative than a member met on the way raise TypeError.
  int64_t find(const ElemPtr& element) const;
  int64_t find(const Elem& element) const;
  // The stored element of the member at position (0 <= position < count).
  const ElemPtr& memberAt(int64_t position) const { return members_[position]; }

  int32_t capacity() const noexcept { return capacity_; }
  // Ends the filling: the capacity shrinks to the member count and an
  // element index, when there is one, is remade for that count (lookups
  // stay hashed). For sets built with room for far more members than they
  // got, such as the component sets of a multi-dimensional set.
  void trim();
  bool hasIndex() const noexcept { return index_ != nullptr; }

  // Builders: a set of capacity = the number of list items, filled by add in
  // list order. fromElems adds each element item; fromTuples component 0 of
  // each tuple item; fromEntries component 0 of each entry's index. An item
  // of another kind, or an empty tuple or index, raises TypeError.
  static std::shared_ptr<SetList> fromElems(Workspace& workspace, const ListPtr& list,
                                            uint32_t mode);
  static std::shared_ptr<SetList> fromTuples(Workspace& workspace, const ListPtr& list,
                                             uint32_t mode);
  static std::shared_ptr<SetList> fromEntries(Workspace& workspace, const ListPtr& list,
                                              uint32_t mode);

  int64_t indexOf(const Tuple& t, int32_t offset) const override;
  void getTuple(int64_t position, const TuplePtr& out, int32_t offset) const override;
  bool isValid() const override;
  SetIterator* newBegin(const TuplePtr& pattern, int32_t offset) const override;
  SetIterator* newEnd(const TuplePtr& pattern, int32_t offset) const override;

 private:
  SetListIterator* makeIterator(const TuplePtr& pattern, int32_t offset, bool atEnd) const;

  int32_t capacity_;
  std::vector<ElemPtr> members_;
  std::unique_ptr<HashIndex> index_;
};

}  // namespace core
