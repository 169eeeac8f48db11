#pragma once
#include <string>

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

// The text repeated n times, n truncated toward zero; empty for n below 1.
// A result longer than 2^28 bytes raises ValueError at the node.
std::string repeatString(const CodeNode& node, const std::string& text, double n);

}  // namespace core
