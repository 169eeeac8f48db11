#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Parameter declarations and parameter tables.
// A parameter from an entry list (child 2) with a default (child 3).
CodeNodePtr i_newsym_para1(CodeNodePtr node);

// A parameter over an index set whose values one expression gives: children
// 0 the name, 1 the index, 2 the defining expression, 3 a placeholder.
CodeNodePtr i_newsym_para2(CodeNodePtr node);

// A parameter from a value list spread over an optional index set.
CodeNodePtr i_newsym_parm_bylist(CodeNodePtr node);

// Parameters of a table over a key set (children 0 set name, 1 names).
CodeNodePtr i_newsym_parm_group(CodeNodePtr node);

// Parameters of a table indexed by row number (child 0 names).
CodeNodePtr i_newsym_parm_table(CodeNodePtr node);

// The entry list of a matrix of column heads (child 0) and rows (child 1).
CodeNodePtr i_list_matrix(CodeNodePtr node);

// A list of one matrix row (child 0 head, child 1 values).
CodeNodePtr i_matrix_list_new(CodeNodePtr node);

// The row list of child 0 extended by one row (children 1 and 2).
CodeNodePtr i_matrix_list_add(CodeNodePtr node);

}  // namespace core
