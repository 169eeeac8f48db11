#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Arithmetic of constant expressions.
// Sum, difference, product, quotient and power of children 0 and 1.
CodeNodePtr i_expr_add(CodeNodePtr node);
CodeNodePtr i_expr_sub(CodeNodePtr node);

// The product of child 0 and child 1.
CodeNodePtr i_expr_mul(CodeNodePtr node);
CodeNodePtr i_expr_div(CodeNodePtr node);
CodeNodePtr i_expr_pow(CodeNodePtr node);

// The negation of child 0.
CodeNodePtr i_expr_neg(CodeNodePtr node);

}  // namespace core
