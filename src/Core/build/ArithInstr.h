#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Arithmetic of constant expressions.
// The product of child 0 and child 1.
CodeNodePtr i_expr_mul(CodeNodePtr node);

}  // namespace core
