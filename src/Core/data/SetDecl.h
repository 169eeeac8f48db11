#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Core/interp/CodeNode.h"

namespace core {

// Set declarations. Each makes a set symbol (type 3) in the workspace's
// symbols from children 0 the name, 1 the index set and 2 the value, and
// leaves the node void.

// One set per member of the index set: the set expression of child 2,
// evaluated anew with the member's names bound. The symbol is made first,
// so an empty index set (IndexError "empty index set for set") or a failing
// member leaves it with the entries made so far.
CodeNodePtr i_newsym_set1(CodeNodePtr node);

// The sets of an entry list (child 2), in list order. An empty index set
// fails before the symbol is made. Without an index set (dimension 0) the
// entries' tuples make it, repeats dropped with warning 164; with one,
// every entry's tuple must fit it (checkIndexTuple) and be one of its
// members (NameError "invalid element T for symbol `NAME`: not in its index
// set").
CodeNodePtr i_newsym_set2(CodeNodePtr node);

// The members of the index set of child 1 grouped by the key tuple of
// child 2, evaluated per member: one entry per distinct key (compared by
// value) holding the whole member tuples of its group, in the order the
// keys first appear, which is also the order of the symbol's index set. An
// empty index set fails before the symbol is made.
CodeNodePtr i_newsym_set_partition(CodeNodePtr node);

// The set form of an index set: the members whose condition holds, in the
// set's order, never an empty pointer.
// - A set of dimension 0 gives a new pseudo set when it has its member, and
//   itself (no member) when it is empty.
// - An unconditional index set gives its set itself, shared.
// - Otherwise the members that the pattern selects and the condition
//   accepts (walked as loops walk them, without the fixed-pattern warning)
//   make a new set, repeats dropped with warning 164; none gives an empty
//   set of the pattern's length.
// The workspace (LogicError when null) builds the set and gates its
// warnings; a condition that is not a bool throws std::bad_variant_access.
SetPtr expandIdxSet(Workspace* workspace, const std::shared_ptr<IdxSet>& idxSet);

// The name (child 0), the index set (child 1) and its expansion of a
// declaration.
struct DeclaredIndex {
  std::string name;
  std::shared_ptr<IdxSet> idxSet;
  SetPtr members;
};
DeclaredIndex declaredIndex(CodeNode& node);

// The index set a declaration walks once it has expanded idxSet into
// expanded: idxSet's pattern over the expanded set, with no condition left
// to test (the expansion applied it), so each member is bound for its
// turn.
std::shared_ptr<IdxSet> expandedIndexSet(const std::shared_ptr<IdxSet>& idxSet, SetPtr expanded);

// The entry count a symbol's index is sized for: the count, at most the
// largest hint a symbol takes.
uint32_t entryCountHint(uint64_t count);

}  // namespace core
