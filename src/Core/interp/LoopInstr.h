#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Index sets and aggregates over them.
// The index set of children 0 (pattern tuple), 1 (set) and 2 (condition).
CodeNodePtr i_idxset_new(CodeNodePtr node);
// The sum of body child 1 over the index set of child 0.
CodeNodePtr i_expr_sum(CodeNodePtr node);

}  // namespace core
