/*
 * Represents the Cartesian product of two sets a and b, whose dimension is the sum of theirs and
 * whose member i pairs a's member i / b.count with b's member i % b.count. Lookups and getTuple
 * split a probe tuple at offset + a's dimension. The iterator drives one iterator per factor, with
 * b inner and a outer. It keeps a's current member components in cache_ across b's steps and, when
 * b's range is short, keeps b's components per step in bCache_, handing out shared pointers
 * instead of copies for kinds other than TermVal and Tensor.
 */
#include "Core/values/SetProd.h"

#include <algorithm>

#include <fmt/format.h>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace core {

SetProd::SetProdIterator::SetProdIterator(const SetProd* set, TuplePtr pattern, int32_t offset,
                                          bool atEnd)
    : SetIterator(ProdKind, set, pattern, 0, 0, 0),
      itA_(set->a_->newBegin(pattern, offset)),
      itB_(set->b_->newBegin(pattern, offset + set->a_->dimension)) {
  // Both factors' ranges are bounded by their member counts, whose product
  // fits 64 bits (checked by the constructor of the set).
  end = (itA_->end - itA_->start) * (itB_->end - itB_->start);
  position = atEnd ? end : 0;
}

SetProd::SetProdIterator::~SetProdIterator() = default;

SetIterator& SetProd::SetProdIterator::next() {
  // b is the inner loop: while b has members left, only the b step and the position advance.
  itB_->next();
  if (itB_->position != itB_->end) {
    ++bStep_;
    ++position;
    return *this;
  }
  itA_->next();
  // Once a is past its end, only the position moves, to the product iterator's end.
  if (itA_->position >= itA_->end) {
    ++position;  // exhausted
    return *this;
  }
  // b restarts for a's next member. cache_ is emptied so fill fetches the new a components.
  // bCache_ stays, because its slots are keyed by the b step, which repeats for every a member.
  itB_->reset();
  bStep_ = 0;
  cache_.clear();
  ++position;
  return *this;
}

TuplePtr SetProd::SetProdIterator::tuple() { return makeTuple(false); }

TuplePtr SetProd::SetProdIterator::sharedTuple() { return makeTuple(true); }

TuplePtr SetProd::SetProdIterator::makeTuple(bool share) {
  std::size_t dimA = 0, dim = 0;
  // When both parts are already kept, the tuple is assembled from those pointers without calling
  // either factor.
  if (const ElemPtr* b = share ? keptComponents(dimA, dim) : nullptr) {
    TuplePtr t = Tuple::ofSize(dimA + dim);
    ElemPtr* out = t->elems().data();
    for (std::size_t k = 0; k < dimA; ++k) *out++ = cache_[k];
    for (std::size_t k = 0; k < dim; ++k) *out++ = b[k];
    return t;
  }
  scratch_.clear();
  if (!fill(scratch_, share)) return TuplePtr();
  // scratch_ is moved into the tuple, leaving it to be cleared before its next use.
  return Tuple::fromElems(std::move(scratch_));
}

bool SetProd::SetProdIterator::appendElems(std::vector<ElemPtr>& out) { return fill(out, false); }

bool SetProd::SetProdIterator::appendSharedElems(std::vector<ElemPtr>& out) {
  return fill(out, true);
}

bool SetProd::SetProdIterator::fill(std::vector<ElemPtr>& out, bool share) {
  if (position < start || position >= end) return false;
  const std::size_t mark = out.size();
  // The components of a's member are fetched once per member of a and kept;
  // every member then gets copies of them (or shares the plain ones),
  // followed by b's components, which b hands out as fresh copies nobody
  // else holds.
  if (cache_.empty() && !itA_->appendSharedElems(cache_)) return false;
  for (const auto& e : cache_) {
    const int32_t k = e->kind();
    // When sharing, TermVal and Tensor components are still copied; every other kind is shared.
    out.push_back(share && k != Elem::TermVal && k != Elem::Tensor ? e : copyElem(*e));
  }
  if (!share) {
    if (itB_->appendElems(out)) return true;
    // Dropping back to mark removes the a components already pushed, so a failed call leaves out
    // unchanged.
    out.resize(mark);
    return false;
  }
  return appendSharedB(out, mark);
}

bool SetProd::SetProdIterator::appendSharedB(std::vector<ElemPtr>& out, std::size_t mark) {
  const auto dim = static_cast<std::size_t>(set->dimension - itA_->set->dimension);
  // Caching is used only when b contributes components and b's range has at most kMostCachedSteps
  // members.
  const bool cached = dim > 0 && itB_->end - itB_->start <= kMostCachedSteps;
  // Each b step owns dim slots: with dim 2, step 3 starts at slot 6.
  const std::size_t slot = static_cast<std::size_t>(bStep_) * dim;
  // A non-null first slot means this step was kept on an earlier a member.
  if (cached && slot + dim <= bCache_.size() && bCache_[slot]) {
    out.insert(out.end(), bCache_.begin() + slot, bCache_.begin() + slot + dim);
    return true;
  }
  const std::size_t first = out.size();
  if (!itB_->appendSharedElems(out)) {
    out.resize(mark);
    return false;
  }
  // Only a full set of dim components, none of them TermVal or Tensor, is kept; anything else is
  // returned without caching.
  if (!cached || out.size() - first != dim) return true;
  for (std::size_t k = first; k < out.size(); ++k) {
    const int32_t kind = out[k]->kind();
    if (kind == Elem::TermVal || kind == Elem::Tensor) return true;
  }
  // bCache_ grows on demand up to the highest step kept.
  if (bCache_.size() < slot + dim) bCache_.resize(slot + dim);
  std::copy(out.begin() + first, out.end(), bCache_.begin() + slot);
  return true;
}

const ElemPtr* SetProd::SetProdIterator::keptComponents(std::size_t& dimA,
                                                       std::size_t& dim) const {
  // What fill shares: the components of a's member, once fetched for this
  // member of a, and b's components kept for this step, once kept.
  if (position < start || position >= end || cache_.empty()) return nullptr;
  dimA = static_cast<std::size_t>(itA_->set->dimension);
  dim = static_cast<std::size_t>(set->dimension) - dimA;
  const std::size_t slot = static_cast<std::size_t>(bStep_) * dim;
  // Any missing piece returns null, sending makeTuple and refreshSharedElems to their slower or
  // failing paths.
  if (dim == 0 || cache_.size() != dimA || itB_->end - itB_->start > kMostCachedSteps ||
      slot + dim > bCache_.size() || !bCache_[slot])
    return nullptr;
  for (const ElemPtr& e : cache_) {
    const int32_t k = e->kind();
    if (k == Elem::TermVal || k == Elem::Tensor) return nullptr;  // fill copies these
  }
  return bCache_.data() + slot;
}

// Updates a caller's existing span in place, writing only the pointers that changed. It returns
// false, leaving elems untouched, when not everything is kept or the size differs.
bool SetProd::SetProdIterator::refreshSharedElems(std::span<ElemPtr> elems) {
  std::size_t dimA = 0, dim = 0;
  const ElemPtr* b = keptComponents(dimA, dim);
  if (!b || elems.size() != dimA + dim) return false;
  for (std::size_t k = 0; k < dimA; ++k)
    if (elems[k] != cache_[k]) elems[k] = cache_[k];
  for (std::size_t k = 0; k < dim; ++k)
    if (elems[dimA + k] != b[k]) elems[dimA + k] = b[k];
  return true;
}

void SetProd::SetProdIterator::reset() {
  itA_->reset();
  itB_->reset();
  bStep_ = 0;
  // Clearing cache_ makes the next read fetch a's first member again.
  cache_.clear();
  position = start;
}

SetProd::SetProd(const SetPtr& a, const SetPtr& b) : a_(a), b_(b) {
  dimension = a->dimension + b->dimension;
  kind = ProdKind;
  int64_t n = 0;
  // The member count is int64_t. __builtin_mul_overflow rejects a product that does not fit, which
  // also bounds every iterator's end.
  if (__builtin_mul_overflow(a->count, b->count, &n)) {
    throw Exception(OverflowError, fmt::format("product of sets of {} and {} members is too large",
                                               a->count, b->count));
  }
  count = n;
}

int64_t SetProd::indexOf(const Tuple& t, int32_t offset) const {
  const int64_t ia = a_->indexOf(t, offset);
  if (ia < 0) return -1;
  const int64_t ib = b_->indexOf(t, offset + a_->dimension);
  if (ib < 0) return -1;
  // Row-major numbering with b varying fastest: ia 2, ib 3 and b.count 5 give 13.
  return ia * b_->count + ib;
}

void SetProd::getTuple(int64_t position, const TuplePtr& out, int32_t offset) const {
  checkPosition(position);
  // The inverse of indexOf: 13 / 5 = 2 for a and 13 % 5 = 3 for b.
  a_->getTuple(position / b_->count, out, offset);
  b_->getTuple(position % b_->count, out, offset + a_->dimension);
}

bool SetProd::isValid() const {
  // Both factors are checked recursively; a product always has at least two components.
  return dimension >= 2 && count >= 0 && a_->isValid() && b_->isValid();
}

SetIterator* SetProd::newBegin(const TuplePtr& pattern, int32_t offset) const {
  // Each call returns a newly allocated iterator through a raw pointer.
  return new SetProdIterator(this, pattern, offset, false);
}

SetIterator* SetProd::newEnd(const TuplePtr& pattern, int32_t offset) const {
  return new SetProdIterator(this, pattern, offset, true);
}

}  // namespace core
