#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Parameter declarations.
// A parameter over an index set whose values one expression gives: children
// 0 the name, 1 the index, 2 the defining expression, 3 a placeholder.
CodeNodePtr i_newsym_para2(CodeNodePtr node);

}  // namespace core
