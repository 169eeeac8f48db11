#pragma once
#include <cstdint>
#include <memory>

#include "Core/Forward.h"

namespace core {

// The set factory and the set algebra. Every operation works through the set
// interface, so it takes sets of any class; results are new sets made by the
// factory, or empty sets. The workspace's message limiter gates the numbered
// warnings (164 duplicates while building, 165 comparing sets of different
// dimensions).

// The set of a list of elements (a list set), of tuples or of entries (their
// index tuples): one-component members give a list set, longer ones a
// multi-dimensional set. Duplicate mode 0 keeps repeats, 1 drops them
// silently, 2 and above drop them with warning 164. A list without items
// raises ValueError; a list of nested lists, TypeError.
SetPtr makeSet(Workspace& workspace, const ListPtr& list, uint32_t mode);

// The set operators. Members are tested for membership by size and position
// lookup; the results keep the operand order (a's members first, in a's
// order). No member gives an empty set of a's dimension (b's when a is an
// empty set). Operands that both have members but differ in dimension raise
// ValueError.
//   setMinus: a's members not in b. setIntersect: a's members in b.
//   setUnion: a's members, then b's members not in a.
//   setSymDiff: a's members not in b, then b's members not in a.
SetPtr setMinus(Workspace& workspace, const SetPtr& a, const SetPtr& b);
SetPtr setIntersect(Workspace& workspace, const SetPtr& a, const SetPtr& b);
SetPtr setUnion(Workspace& workspace, const SetPtr& a, const SetPtr& b);
SetPtr setSymDiff(Workspace& workspace, const SetPtr& a, const SetPtr& b);

// The members' components at the 1-based numbers that indices holds (the
// integer parts), in that order; repeated projections are dropped silently.
// An index that is not a number raises TypeError, one outside 1..dimension
// IndexError.
SetPtr setProject(Workspace& workspace, const SetPtr& set, const TuplePtr& indices);

// Appends to out one set entry per subset of k members, indexed by the
// counter (which advances by one per subset). The subsets come in
// colexicographic order of their member positions, each listing its members
// from the highest position down. k = 0 instead replaces out by a list of one
// entry holding the empty set. Calling it for k = 0 .. count with the same
// out and a counter starting at 0 gives the power set. k outside 0..count
// raises ValueError.
ListPtr& setSubsets(Workspace& workspace, const SetPtr& set, int32_t k, ListPtr& out,
                    int64_t& counter);

// Steps the combination c[0] > c[1] > ... > c[k-1] of positions below n to
// the next one, from component i on; true when all were visited.
bool stepCombination(int32_t c[], int32_t n, int32_t k, int32_t i);

// Every member of a is a member of b. An empty a is a subset of anything;
// other sets of different dimensions are not comparable: false, with warning
// 165 and the texts of both sets on standard error when the limiter allows.
bool setIsSubset(Workspace& workspace, const SetPtr& a, const SetPtr& b);
bool setIsProperSubset(Workspace& workspace, const SetPtr& a, const SetPtr& b);
bool setEquals(Workspace& workspace, const SetPtr& a, const SetPtr& b);

}  // namespace core
