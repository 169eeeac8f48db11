#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Variable declarations.
// The finite bound, or bound per cell, of the value of child 0.
CodeNodePtr i_bound_new(CodeNodePtr node);

// A variable symbol: children 0 the name, 1 the index, 2 the class, 3 and
// 4 the bounds, 5 the priority, 6 the start value, 7 the extents.
CodeNodePtr i_newsym_var(CodeNodePtr node);

// Several variables with one set of properties.
CodeNodePtr i_newsym_ndvar(CodeNodePtr node);

// A variable that takes only the values of the set of child 7.
CodeNodePtr i_newsym_mulval_var(CodeNodePtr node);

}  // namespace core
