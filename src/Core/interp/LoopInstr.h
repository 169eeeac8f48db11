#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Index sets, loops and aggregates over them. The index-set value and the
// iteration protocol every looping instruction follows are in IdxSet.h.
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

// The index set of two i_idxset_new nodes a and b, made while parsing (it
// evaluates nothing): a new i_idxset_new node over i_tuple_combine of their
// patterns, i_set_cross of their sets and the merged condition (b's when it
// is i_bool_false, a's when b's is i_bool_true, b's when a's is, else
// i_bool_and of both). The new nodes belong to a's parser state.
CodeNodePtr mergeIndexSetNodes(CodeNodePtr a, CodeNodePtr b);

}  // namespace core
