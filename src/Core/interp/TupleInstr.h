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

}  // namespace core
