#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Element lists and tuples written in the model text.
// An element list of its one child.
CodeNodePtr i_elem_list_new(CodeNodePtr node);

// The element list of child 0 extended by child 1.
CodeNodePtr i_elem_list_add(CodeNodePtr node);

// The tuple of the element list of child 0.
CodeNodePtr i_tuple_new(CodeNodePtr node);

// A new empty tuple.
CodeNodePtr i_tuple_empty(CodeNodePtr node);

// The elements of the tuple of child 0 followed by those of child 1.
CodeNodePtr i_tuple_combine(CodeNodePtr node);

// A list of the tuple of child 0.
CodeNodePtr i_tuple_list_new(CodeNodePtr node);

// The tuple list of child 0 extended by the tuple of child 1.
CodeNodePtr i_tuple_list_add(CodeNodePtr node);

// An entry of the tuple of child 0 and the value of child 1.
CodeNodePtr i_entry(CodeNodePtr node);

// A list of the entry of child 0.
CodeNodePtr i_entry_list_new(CodeNodePtr node);

// The entry list of child 0 extended by the entry of child 1.
CodeNodePtr i_entry_list_add(CodeNodePtr node);

// The subsets of the set of child 0 with sizes child 1 to child 2.
CodeNodePtr i_entry_list_subsets(CodeNodePtr node);

// All subsets of the set of child 0.
CodeNodePtr i_entry_list_powerset(CodeNodePtr node);

}  // namespace core
