#include "Core/values/SetProd.h"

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
  itB_->next();
  if (itB_->position != itB_->end) {
    ++position;
    return *this;
  }
  itA_->next();
  if (itA_->position >= itA_->end) {
    ++position;  // exhausted
    return *this;
  }
  itB_->reset();
  cache_.clear();
  ++position;
  return *this;
}

TuplePtr SetProd::SetProdIterator::tuple() { return makeTuple(false); }

TuplePtr SetProd::SetProdIterator::sharedTuple() { return makeTuple(true); }

TuplePtr SetProd::SetProdIterator::makeTuple(bool share) {
  auto out = std::make_shared<Tuple>();
  auto& elems = out->elems();
  elems.reserve(static_cast<std::size_t>(set->dimension));
  if (!fill(elems, share)) return TuplePtr();
  return out;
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
    out.push_back(share && k != Elem::TermVal && k != Elem::Tensor ? e : copyElem(*e));
  }
  if (!itB_->appendElems(out)) {
    out.resize(mark);
    return false;
  }
  return true;
}

void SetProd::SetProdIterator::reset() {
  itA_->reset();
  itB_->reset();
  cache_.clear();
  position = start;
}

SetProd::SetProd(const SetPtr& a, const SetPtr& b) : a_(a), b_(b) {
  dimension = a->dimension + b->dimension;
  kind = ProdKind;
  int64_t n = 0;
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
  return ia * b_->count + ib;
}

void SetProd::getTuple(int64_t position, const TuplePtr& out, int32_t offset) const {
  checkPosition(position);
  a_->getTuple(position / b_->count, out, offset);
  b_->getTuple(position % b_->count, out, offset + a_->dimension);
}

bool SetProd::isValid() const {
  return dimension >= 2 && count >= 0 && a_->isValid() && b_->isValid();
}

SetIterator* SetProd::newBegin(const TuplePtr& pattern, int32_t offset) const {
  return new SetProdIterator(this, pattern, offset, false);
}

SetIterator* SetProd::newEnd(const TuplePtr& pattern, int32_t offset) const {
  return new SetProdIterator(this, pattern, offset, true);
}

}  // namespace core
