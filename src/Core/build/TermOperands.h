#pragma once
// One step of a sum or difference of variable expressions.
//
// The operands are evaluated nodes: numbers, terms, term matrices, the
// values that become term matrices (lists, numeric matrices, shaped
// symbols) and tensor expressions. A term of a variable-reference operand
// belongs to a declaration or an assignment and is copied before anything
// changes it; the term of any other operand is a temporary of the current
// evaluation, which the step changes in place (its monomials are moved, not
// copied), so a chain of sums grows one term. The operator node has a third
// child, a name leaf, when one operand is a constant expression.

#include "Core/Forward.h"

namespace core {

// Stores l + r, resp. l - r, as the operator node's value. Pairs that give
// no term, term matrix or tensor expression raise TypeError
// "unsupported operand type(s) for +: 'L' and 'R'", resp.
// "unsupported operand type(s) for -: 'R' and 'L'" (the right operand's
// kind first). Errors are raised at the operator node; after one the node
// keeps its previous value, though a temporary operand may have changed.
void addTermOperands(CodeNode& node, const CodeNode& l, const CodeNode& r);
void subtractTermOperands(CodeNode& node, const CodeNode& l, const CodeNode& r);

// A new term matrix: a deep copy of m with x added to every cell's constant.
TermMatrixPtr termMatrixPlusNumber(const TermMatrixPtr& m, double x);

}  // namespace core
