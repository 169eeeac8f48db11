#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Forward.h"
#include "Core/values/Set.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetList.h"

namespace core {

// A set whose members are tuples of a fixed dimension d (normally two or
// more), built once from a list of tuples or entries and read-only after.
//
// Every member is split into its components: component set k (a SetList)
// holds the distinct values met at position k, in order of first appearance,
// and a member is stored only as the vector of its component positions. The
// members are sorted lexicographically by these position vectors, so member
// order groups the tuples by their first component's order of first
// appearance, then by the second's, and so on. For every component k >= 1 a
// second ordering of the members by their position in component k lets a
// pattern that binds k visit only the members that can match.
class SetMulti : public Set {
 public:
  // Walks the members a pattern selects. Start is 0, end the number of
  // matches, and the position indexes the matches in visiting order. The
  // matches are usually a slice of the member order or of one component
  // order, read in place; only a pattern binding two or more components
  // keeps its own list of matching members. An end iterator holds no list.
  class SetMultiIterator : public SetIterator {
   public:
    SetMultiIterator(const SetMulti* set, TuplePtr pattern);
    SetIterator& next() override;
    // A tuple of d copies of the current member's components; an empty
    // pointer outside the range.
    TuplePtr tuple() override;
    void reset() override;

   private:
    friend class SetMulti;
    // The member the match at position p denotes (0 <= p < end).
    int64_t memberAt(int64_t p) const;

    // -1: the matches are members base_ .. base_+end-1 (or matches_ when it
    // is not empty); k >= 1: entries base_ .. of component order k.
    int32_t order_ = -1;
    int64_t base_ = 0;
    // Filled for a begin iterator; an end iterator that is reset and read
    // fills it on first use.
    std::vector<int32_t> matches_;
    int32_t offset_ = 0;
  };

  // Builds the set from a list of tuples, or of entries (their index tuples),
  // in duplicate mode 0 (keep repeats), 1 (drop repeats silently) or 2 and
  // above (drop repeats, warning 164). The first tuple gives the dimension; a
  // later tuple of another size raises IndexError "tuple dimension mismatch",
  // an item that is not a tuple (or entry) TypeError. Component values of
  // different alternatives meeting in a lookup raise the element comparison's
  // TypeError.
  SetMulti(Workspace& workspace, const ListPtr& list, uint32_t mode);
  static std::shared_ptr<SetMulti> build(Workspace& workspace, const ListPtr& list,
                                         uint32_t mode);
  ~SetMulti() override;

  const SetList& componentSet(int32_t k) const { return *components_.at(static_cast<std::size_t>(k)); }
  // Position of member `member`'s component k in component set k.
  int32_t componentPosition(int64_t member, int32_t k) const {
    return positions_[static_cast<std::size_t>(member) * static_cast<std::size_t>(dimension) +
                      static_cast<std::size_t>(k)];
  }

  // A probe or pattern shorter than offset + d raises IndexError
  // "tuple dimension mismatch".
  int64_t indexOf(const Tuple& t, int32_t offset) const override;
  void getTuple(int64_t position, const TuplePtr& out, int32_t offset) const override;
  bool isValid() const override;
  SetIterator* newBegin(const TuplePtr& pattern, int32_t offset) const override;
  SetIterator* newEnd(const TuplePtr& pattern, int32_t offset) const override;

 private:
  SetMultiIterator* makeIterator(const TuplePtr& pattern, int32_t offset, bool atEnd) const;
  void checkCover(const Tuple& t, int32_t offset) const;
  // First member whose position vector is not less than key.
  int64_t lowerBound(const int32_t* key) const;
  void sortMembers();
  void buildOrders();

  // Component set k for k = 0 .. d-1.
  std::vector<std::unique_ptr<SetList>> components_;
  // Position vectors, member after member: member i at [i*d, (i+1)*d).
  std::vector<int32_t> positions_;
  // orders_[k] for k >= 1: the members ordered by their position in
  // component k (stable). orders_[0] stays empty: member order itself.
  std::vector<std::vector<int32_t>> orders_;
};

}  // namespace core
