#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Set instructions.
// The empty set of the dimension of child 0.
CodeNodePtr i_set_empty(CodeNodePtr node);

// The pseudo set.
CodeNodePtr i_set_pseudo(CodeNodePtr node);

// The index set of the symbol of child 0.
CodeNodePtr i_set_indexset(CodeNodePtr node);

// The set of the element list of child 0.
CodeNodePtr i_set_new_elem(CodeNodePtr node);

// The set of the tuple list of child 0.
CodeNodePtr i_set_new_tuple(CodeNodePtr node);

// The range from child 0 to child 1 by step child 2, written with "until"
// and with "to".
CodeNodePtr i_set_range(CodeNodePtr node);
CodeNodePtr i_set_range2(CodeNodePtr node);

// Product, union, difference, intersection and symmetric difference of
// the sets of children 0 and 1.
CodeNodePtr i_set_cross(CodeNodePtr node);
CodeNodePtr i_set_union(CodeNodePtr node);
CodeNodePtr i_set_minus(CodeNodePtr node);
CodeNodePtr i_set_inter(CodeNodePtr node);
CodeNodePtr i_set_sdiff(CodeNodePtr node);

// Union and intersection of child 1 over the index set of child 0.
CodeNodePtr i_set_union2(CodeNodePtr node);
CodeNodePtr i_set_inter2(CodeNodePtr node);

// The projection of the set of child 0 on the components of child 1.
CodeNodePtr i_set_proj(CodeNodePtr node);

// The set of the values of child 1 over the index set of child 0.
CodeNodePtr i_set_expr(CodeNodePtr node);

// The members of the index set of child 0 that pass its condition.
CodeNodePtr i_set_idxset(CodeNodePtr node);

// The child 0 members of the index set of child 1 with the smallest and
// the largest values of child 2.
CodeNodePtr i_set_argmin(CodeNodePtr node);
CodeNodePtr i_set_argmax(CodeNodePtr node);

// Whether the tuple of child 0 is a member of the set of child 1.
CodeNodePtr i_bool_is_elem(CodeNodePtr node);

}  // namespace core
