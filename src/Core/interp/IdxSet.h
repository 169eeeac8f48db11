#pragma once
// Index sets and the iteration protocol of every looping instruction.
//
// An index set is what a loop, an indexed sum, a set comprehension or an
// indexed declaration runs over: a pattern tuple (one component per set
// dimension; a name component is an index bound anew for every member, any
// other component a fixed value that members must match), the set, and a
// condition node evaluated for every member with its names bound.
//
// Iteration protocol. Every instruction that loops over an index set child
// (forall, sum, prod, min, max, exists, the unions and intersections over
// an index set, comprehensions, argmin and argmax, and the declarations,
// term sums and constraint lists built on them) does this:
//
//   const IdxSetPtr idx = loopIndexSet(*node, 0);   // evaluated anew, warned
//   for (IndexWalk walk(idx); walk.next();) {
//     // The member's names are bound and its condition held.
//     ... evaluate the body (node->evalChild(1)) ...
//     ... walk.member() is the member tuple, the caller's to keep ...
//   }
//
// loopIndexSet evaluates the index-set child every time (its set may depend
// on outer indices) and prints the fixed-pattern warning. IndexWalk walks
// the set's own iterator (nothing is expanded into a list first) over the
// members that the pattern selects, in the set's member order; for each it
// opens one binding frame, evaluates the condition, and hands the member out
// only when the condition holds. The frame stays open until the next call of
// next() or the end of the walk, also when the body throws, so the bindings
// of a member are never visible to the next member or after the loop. An
// inner index of the same name hides an outer one while the inner frame is
// open. Leaving the loop early (break, exists) is just leaving the for.
//
// Routines that are handed an index set value rather than a child (the
// expansion of an index set into a set, minimum and maximum over one) use
// IndexWalk alone: they print no fixed-pattern warning.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Forward.h"
#include "Core/values/LocalManager.h"

namespace core {

class IdxSet {
 public:
  // Keeps a new tuple sharing the pattern's elements; shares the set and the
  // condition node.
  IdxSet(const Tuple& pattern, SetPtr set, CodeNodePtr condition, bool unconditional);

  const TuplePtr& pattern() const noexcept { return pattern_; }
  const SetPtr& set() const noexcept { return set_; }
  // Never empty: i_bool_true when no condition was written.
  const CodeNodePtr& condition() const noexcept { return condition_; }
  // The condition is i_bool_true and no pattern component is fixed: the
  // set form of the index set is its set.
  bool unconditional() const noexcept { return unconditional_; }

 private:
  TuplePtr pattern_;
  SetPtr set_;
  CodeNodePtr condition_;
  bool unconditional_;
};

using IdxSetPtr = std::shared_ptr<IdxSet>;

// Steps 1 and 2 of the protocol: evaluates child i of node as an index set
// (another kind throws std::bad_variant_access) and warns when its pattern
// is fixed (warnFixedIndexTuple at the child).
IdxSetPtr loopIndexSet(CodeNode& node, int32_t i);

// Walks the members of an index set whose condition holds, each inside its
// own binding frame on the local bindings of the condition node's parser
// state (LogicError when it has none). Holds the index set while it lives.
class IndexWalk {
 public:
  explicit IndexWalk(IdxSetPtr idxSet);
  ~IndexWalk();
  IndexWalk(const IndexWalk&) = delete;
  IndexWalk& operator=(const IndexWalk&) = delete;

  // Closes the frame of the current member, then moves to the next member
  // whose condition holds and leaves its frame open: true. False, with every
  // frame closed, when no member is left. A condition that is not a bool
  // throws std::bad_variant_access (the walk's end closes its frame).
  bool next();
  // The current member: a tuple of its own, which the caller may keep.
  const TuplePtr& member() const noexcept { return member_; }
  // Hands the current member over (member() is empty until the next step).
  TuplePtr takeMember() noexcept { return std::move(member_); }
  const IdxSet& idxSet() const noexcept { return *idxSet_; }

 private:
  IdxSetPtr idxSet_;
  LocalManager* locals_;
  std::unique_ptr<SetIterator> it_;
  std::unique_ptr<SetIterator> end_;
  TuplePtr member_;
  std::optional<LocalScope> scope_;
  // The depth of the bindings once scope_ opened, and the positions of the
  // pattern's names, whose bindings make up that frame.
  std::size_t frameDepth_ = 0;
  std::vector<uint32_t> names_;
  // The components of the next member, before they go into member_.
  std::vector<ElemPtr> scratch_;
  // member_ becomes the iterator's member: false where it stands on none.
  bool fetchMember();
  // The refilled member_ when its one number can be rewritten in place.
  bool renumberMember();
  // The condition is i_bool_true: it is not evaluated.
  bool always_;
};

// At the start of every loop over an index set: when the pattern has at
// least one component and none of them is a name, warning 203 "Warning:
// indexing tuple is fixed" at the index-set node.
void warnFixedIndexTuple(const CodeNode& idxSetNode, const Tuple& pattern);

// The check of an index tuple t against a set s, IndexError at the node:
// nothing when s has no members or is the pseudo set; otherwise t must have
// s's dimension ("index tuple T has wrong dimension N, expected D"), and the
// element kinds of t must be those of s's first member, names included
// ("incompatible index tuple, component K of <T> is not compatible with
// <M>").
void checkIndexTuple(const CodeNode& node, const Tuple& t, const Set& s);

}  // namespace core
