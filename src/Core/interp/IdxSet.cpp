#include "Core/interp/IdxSet.h"

#include <span>
#include <string>
#include <utility>
#include <variant>

#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/LogicInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/SetIterator.h"
#include "Core/values/Tuple.h"

namespace core {

IdxSet::IdxSet(const Tuple& pattern, SetPtr set, CodeNodePtr condition, bool unconditional)
    : pattern_(makeTuple(pattern)), set_(std::move(set)), condition_(std::move(condition)),
      unconditional_(unconditional) {}

IdxSetPtr loopIndexSet(CodeNode& node, int32_t i) {
  IdxSetPtr idx = node.evalChildIdxSet(i);
  warnFixedIndexTuple(*node.children[static_cast<std::size_t>(i)], *idx->pattern());
  return idx;
}

namespace {

LocalManager& localsOf(const IdxSet& idx) {
  const CodeNodePtr& condition = idx.condition();
  if (!condition || !condition->owner())
    throw Exception(LogicError, "index set condition without parser state");
  return *condition->owner();
}

}  // namespace

IndexWalk::IndexWalk(IdxSetPtr idxSet)
    : idxSet_(std::move(idxSet)),
      locals_(&localsOf(*idxSet_)),
      it_(idxSet_->set()->beginRaw(idxSet_->pattern())),
      end_(idxSet_->set()->endRaw(idxSet_->pattern())),
      always_(idxSet_->condition()->handler() == i_bool_true) {
  const auto& pattern = idxSet_->pattern()->elems();
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] && pattern[i]->kind() == Elem::Name) names_.push_back(static_cast<uint32_t>(i));
}

IndexWalk::~IndexWalk() = default;

bool IndexWalk::next() {
  if (scope_) it_->next();
  const Tuple& pattern = *idxSet_->pattern();
  while (bindingsDiffer(*it_, *end_)) {
    if (!fetchMember()) break;
    // The frame of the member before takes this member's values in place
    // when it is still on top of the bindings (frames nest: one at the same
    // depth is this walk's); otherwise a new one opens.
    if (!scope_ || locals_->depth() != frameDepth_ ||
        !locals_->rebindTopFrame(member_->elems(), names_.data(), names_.size())) {
      scope_.reset();
      scope_.emplace(*locals_, pattern, *member_, LocalScope::Shared);
      frameDepth_ = locals_->depth();
    }
    if (always_ || std::get<BoolKind>(idxSet_->condition()->eval()->value)) return true;
    it_->next();
  }
  scope_.reset();
  member_.reset();
  return false;
}

bool IndexWalk::fetchMember() {
  // Members share their plain components with each other, and the
  // bindings share them instead of copying each: nothing changes an element
  // of a member once made that anyone but the walk may hold. A member
  // nobody else took is refilled when the next one has as many components.
  if (member_ && member_.use_count() == 1) {
    if (renumberMember()) return true;
    if (it_->refreshSharedElems(member_->elems())) return true;
    scratch_.clear();
    if (!it_->appendSharedElems(scratch_)) {
      member_.reset();
      return false;
    }
    const std::span<ElemPtr> elems = member_->elems();
    if (scratch_.size() == elems.size()) {
      for (std::size_t k = 0; k < elems.size(); ++k)
        if (elems[k] != scratch_[k]) elems[k] = std::move(scratch_[k]);
    } else {
      member_ = Tuple::fromElems(std::move(scratch_));
    }
    return true;
  }
  member_ = it_->sharedTuple();
  return member_ != nullptr;
}

bool IndexWalk::renumberMember() {
  // A member of one number (a range's) takes the next number without an
  // element made and freed per member: an element of the integer table
  // moves on to the next number's in its chunk (next() rebinds the name to
  // it); an element only this member and the walk's own binding of it hold
  // is rewritten in place. An element of the table is never rewritten: its
  // use count is its chunk's.
  const std::span<ElemPtr> elems = member_->elems();
  if (elems.size() != 1 || names_.size() != 1 || names_[0] != 0 || !scope_ ||
      locals_->depth() != frameDepth_)
    return false;
  ElemPtr& e = elems[0];
  double x = 0;
  if (!e || e->kind() != Elem::Number || !it_->currentNumber(x)) return false;
  if (stepIntegerTableElem(e, x)) return true;
  if (e.use_count() != 2 || isIntegerTableElem(e)) return false;
  const Elem* bound = locals_->boundValue(idxSet_->pattern()->elems()[0]->getName());
  if (bound != e.get()) return false;
  e->value().emplace<double>(x);
  return true;
}

void warnFixedIndexTuple(const CodeNode& idxSetNode, const Tuple& pattern) {
  if (pattern.size() == 0) return;
  for (const ElemPtr& e : pattern.elems())
    if (e && e->kind() == Elem::Name) return;
  warnAt(idxSetNode, 203, "Warning: indexing tuple is fixed");
}

void checkIndexTuple(const CodeNode& node, const Tuple& t, const Set& s) {
  if (s.count == 0 || s.kind == Set::PseudoKind) return;
  if (t.size() != s.dimension) {
    node.fail(IndexError, "index tuple " + t.toString() + " has wrong dimension " +
                              std::to_string(t.size()) + ", expected " +
                              std::to_string(s.dimension));
  }
  const TuplePtr first = s.tupleAt(0);
  for (int32_t k = 0; k < s.dimension; ++k) {
    if (t.elems()[k]->kind() != first->elems()[k]->kind()) {
      node.fail(IndexError, "incompatible index tuple, component " + std::to_string(k + 1) +
                                " of <" + t.toString() + "> is not compatible with <" +
                                first->toString() + ">");
    }
  }
}

}  // namespace core
