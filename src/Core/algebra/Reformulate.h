#pragma once
#include "Core/Forward.h"

namespace core {

// Rewrites of quotients and of products of sums as plain terms over
// auxiliary variables (class 4, unbounded), each defined by a term and named
// from the constraint name in force ("@@" + name + suffix + "_" + the
// store's auxiliary counter). The parser state supplies the name manager and
// the model store. The operands become definitions (shared, not copied) or
// are changed in place: callers pass copies.

// a / b as A*C with A := a, B := b, C := 1/B; three variables are added.
TermPtr termDivide(BaseParser& parser, const TermPtr& a, const TermPtr& b);
// c / b as G with F := b, G := c/F; two variables are added.
TermPtr termFraction(BaseParser& parser, const TermPtr& b, double c);
// a * b. Operands of at most one item each (a monomial, or a non-zero
// constant) are multiplied directly; two single monomials without constants
// share a's monomial, multiplied in place. Otherwise A*B with A := a and
// B := b.
TermPtr termMultiply(BaseParser& parser, const TermPtr& a, const TermPtr& b);

}  // namespace core
