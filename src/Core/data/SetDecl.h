#pragma once
#include <memory>

#include "Core/interp/CodeNode.h"

namespace core {

// Set declarations.
// A set symbol whose member sets one expression gives (child 2).
CodeNodePtr i_newsym_set1(CodeNodePtr node);

// A set symbol from an entry list (child 2).
CodeNodePtr i_newsym_set2(CodeNodePtr node);

// A set symbol that partitions the index set of child 1 by child 2.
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

}  // namespace core
