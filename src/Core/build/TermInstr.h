#pragma once
// Term arithmetic: the instructions that compute variable expressions.
//
// Operand copy rule. A term read from an operand node with the
// variable-reference mark (a variable, a named variable expression, a
// transpose) belongs to a declaration or an assignment and is copied before
// anything changes it. A term read from any other operand node is a
// temporary of the current evaluation: it may be changed in place and
// shared with the result node (a sum of terms copies a short one instead).
// Term matrices are always copied before a change.

#include "Core/interp/CodeNode.h"

namespace core {

// An auxiliary tensor variable (kind Auxiliary) defined by the expression,
// registered with the tensor model of the node's parser state under its next
// "QIRO_TENSOR_GRAPH_AUX_VAR_n" name.
NDVarPtr auxTensorVar(const CodeNode& node, const NDExprPtr& expression);
// A new tensor expression of the one monomial.
NDExprPtr tensorExpressionOf(const NDMonoPtr& mono);

// A new empty term (constant 0, no monomials), owned by a shared pointer.
TermPtr makeTerm();

// The term of an evaluated operand node under the copy rule: a deep copy
// when the node is a variable reference, else the node's own term. Another
// kind throws std::bad_variant_access; an empty term pointer raises
// LogicError.
TermPtr operandTerm(const CodeNode& operand);

// result := the term of termNode (copy rule) scaled by the number of
// numberNode (a factor 0 removes every monomial); returns result.
CodeNode& termTimesNumber(CodeNode& result, const CodeNode& termNode, const CodeNode& numberNode);

// base ^ p through auxiliary variables of the model store, never expanded:
// p == 0 gives the constant 1 and makes nothing. Otherwise a power variable
// "@@_r_pow_N" (class 4, unbounded) defined by pow(v, p) stands for the
// power, where v is the base's single variable or, for any other base, a
// base variable "@@_t_pow_N" defined by the base term itself (shared). N is
// the store's power counter, advanced for every variable. The result is the
// term 1 * power variable.
TermPtr termPower(double p, BaseParser& parser, const TermPtr& base);
// A new term matrix of the base's shape, cell i termPower of the base's
// cell i, in cell order.
TermMatrixPtr termMatrixPower(double p, BaseParser& parser, const TermMatrixPtr& base);

// Sum and difference: a chain of them nested through their left operands
// (a + b - c + ...) is evaluated from the handler's node without recursion,
// the leftmost operand first, then each right operand from left to right.
// Terms and numbers are summed into one term, the handler's node's value
// (see TermChainSum); from the first step of other operands on, every step
// keeps its partial result in its own node. A chain of more than 1000
// steps sets the parser state's deep-tree flag.
CodeNodePtr i_term_add(CodeNodePtr node);
CodeNodePtr i_term_sub(CodeNodePtr node);

// A variable operand scaled by a constant one (children 0 and 1, either
// way round; a division by a constant arrives as the product with its
// reciprocal).
CodeNodePtr i_term_coeff(CodeNodePtr node);

// The product of two variable operands (children 0 and 1).
CodeNodePtr i_term_mul(CodeNodePtr node);
// The quotient of two variable operands, through auxiliary variables.
CodeNodePtr i_term_div(CodeNodePtr node);
// A constant (child 0) divided by a variable operand (child 1).
CodeNodePtr i_term_frac(CodeNodePtr node);

// The negation of the operand of child 0.
CodeNodePtr i_term_neg(CodeNodePtr node);

// The term or term matrix of a constant expression (child 0).
CodeNodePtr i_term_expr(CodeNodePtr node);

// The operand of child 0 raised to the number of child 1 (read first).
CodeNodePtr i_term_power(CodeNodePtr node);

// The sum of term child 1 over the index set of child 0: constants added,
// monomials appended in member order, without merging.
CodeNodePtr i_term_sum(CodeNodePtr node);

}  // namespace core
