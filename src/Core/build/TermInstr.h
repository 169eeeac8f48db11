#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Term arithmetic.
// A new empty term (constant 0, no monomials), owned by a shared pointer.
TermPtr makeTerm();

// Sum and difference of the operands children 0 and 1.
CodeNodePtr i_term_add(CodeNodePtr node);
CodeNodePtr i_term_sub(CodeNodePtr node);

// A variable operand scaled by a constant operand.
CodeNodePtr i_term_coeff(CodeNodePtr node);

// Product, quotient and fraction of variable operands.
CodeNodePtr i_term_mul(CodeNodePtr node);
CodeNodePtr i_term_div(CodeNodePtr node);
CodeNodePtr i_term_frac(CodeNodePtr node);

// The negation of the operand of child 0.
CodeNodePtr i_term_neg(CodeNodePtr node);

// The term of a constant expression (child 0).
CodeNodePtr i_term_expr(CodeNodePtr node);

// The operand of child 0 raised to the number of child 1.
CodeNodePtr i_term_power(CodeNodePtr node);

// The sum of term child 1 over the index set of child 0.
CodeNodePtr i_term_sum(CodeNodePtr node);

}  // namespace core
