#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Forward.h"
#include "Core/values/Set.h"
#include "Core/values/SetIterator.h"

namespace core {

// The cross product of two shared sets, computed lazily. Member p is member
// p / count(b) of a followed by member p mod count(b) of b: a's member varies
// slowest.
class SetProd : public Set {
 public:
  // Walks the factors like an odometer, each factor restricted by its part of
  // the pattern. The position counts the product members visited.
  class SetProdIterator : public SetIterator {
   public:
    SetProdIterator(const SetProd* set, TuplePtr pattern, int32_t offset, bool atEnd);
    ~SetProdIterator() override;
    SetIterator& next() override;
    TuplePtr tuple() override;
    bool appendElems(std::vector<ElemPtr>& out) override;
    TuplePtr sharedTuple() override;
    bool appendSharedElems(std::vector<ElemPtr>& out) override;
    bool refreshSharedElems(std::span<ElemPtr> elems) override;
    void reset() override;

   private:
    // The current member's components appended to out: a's part as copies,
    // or with share shared where it is plain; false as appendElems.
    bool fill(std::vector<ElemPtr>& out, bool share);
    TuplePtr makeTuple(bool share);
    // The components fill shares at hand: a's in cache_ (dimA of them) and
    // b's kept ones, whose first is returned (dim of them); null where fill
    // has still to fetch or copy some.
    const ElemPtr* keptComponents(std::size_t& dimA, std::size_t& dim) const;
    // b's shared components appended to out, from bCache_ where it has
    // them; false, with out cut back to mark, where b has no member.
    bool appendSharedB(std::vector<ElemPtr>& out, std::size_t mark);
    std::unique_ptr<SetIterator> itA_;
    std::unique_ptr<SetIterator> itB_;
    // The components of a's current member as a shares them, filled once
    // per member of a; empty when not yet filled.
    std::vector<ElemPtr> cache_;
    // b's components by step of b since its last start, dimension(b) each,
    // kept for shared members so that later passes over b make no new
    // elements; a null slot is not filled yet. Only for a b of at most
    // kMostCachedSteps steps.
    static constexpr int64_t kMostCachedSteps = 1 << 16;
    std::vector<ElemPtr> bCache_;
    int64_t bStep_ = 0;
    // The components of the member makeTuple is making; empty in between.
    std::vector<ElemPtr> scratch_;
  };

  // Shares both factors. A member count beyond 64 bits raises OverflowError.
  SetProd(const SetPtr& a, const SetPtr& b);

  const SetPtr& first() const noexcept { return a_; }
  const SetPtr& second() const noexcept { return b_; }

  int64_t indexOf(const Tuple& t, int32_t offset) const override;
  void getTuple(int64_t position, const TuplePtr& out, int32_t offset) const override;
  bool isValid() const override;
  SetIterator* newBegin(const TuplePtr& pattern, int32_t offset) const override;
  SetIterator* newEnd(const TuplePtr& pattern, int32_t offset) const override;

 private:
  SetPtr a_;
  SetPtr b_;
};

}  // namespace core
