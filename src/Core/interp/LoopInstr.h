#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Index sets, loops and aggregates over them.
// The index set of children 0 (pattern tuple), 1 (set) and 2 (condition).
CodeNodePtr i_idxset_new(CodeNodePtr node);

// The index set over the pseudo set with the condition of child 0.
CodeNodePtr i_idxset_pseudo_new(CodeNodePtr node);

// Runs body child 1 once per member of the index set of child 0.
CodeNodePtr i_forall(CodeNodePtr node);

// The sum of body child 1 over the index set of child 0.
CodeNodePtr i_expr_sum(CodeNodePtr node);

// The product, minimum and maximum of body child 1 over the index set of
// child 0.
CodeNodePtr i_expr_prod(CodeNodePtr node);
CodeNodePtr i_expr_min(CodeNodePtr node);
CodeNodePtr i_expr_max(CodeNodePtr node);

// Whether a member of the index set of child 0 passes its condition.
CodeNodePtr i_bool_exists(CodeNodePtr node);

}  // namespace core
