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

// What the handler of the node, an operator +, -, *, / or mod with two
// operands, gives when its tree of such operators has for leaves only
// numbers written in the text, loop indexes bound to numbers and bare names
// of named numbers: true with each operator's result stored in its node and
// no node run; false, with no effect of its own, for any other tree, which
// is then run as ever.
bool numberTree(CodeNode& node);

// numberTree for a node about to be evaluated, with its number: false, with
// nothing done, for a node that is not such an operator or is read under a
// bare name.
bool operatorNumber(CodeNode& node, double& out);

// The number of an operand read without running it: a number written in
// the text, a loop index bound to a number, a bare name of a named number
// found as its read last found it, or arithmetic of those (operatorNumber);
// false, with nothing done, for any other operand, which is then run as
// ever.
bool plainNumber(CodeNode& node, double& out);

// The negation of child 0.
CodeNodePtr i_expr_neg(CodeNodePtr node);

// The text repeated n times, n truncated toward zero; empty for n below 1.
// A result longer than 2^28 bytes raises ValueError at the node.
std::string repeatString(const CodeNode& node, const std::string& text, double n);

}  // namespace core
