#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Number equality of the comparisons and of the minimum and maximum folds:
// both zero, or both non-zero and closer than 1e-15 (absolute). Equal
// doubles are equal, so an infinity equals itself; a NaN equals nothing.
bool numbersEqual(double a, double b);

// One step of a minimum (smaller) or maximum fold: a value equal to the
// running result leaves it; otherwise the smaller (larger) of the two. A
// NaN on either side gives NaN, so a NaN anywhere makes the result NaN.
double foldExtreme(double running, double value, bool smaller);

// The warning of a minimum (smaller) or maximum over no member: message 186
// "Warning: minimizing over empty set, zero assumed" (187 "...maximizing...")
// at the index-set node.
void warnNoExtreme(const CodeNode& idxSetNode, bool smaller);

// Logical, comparison and scalar instructions.
// The constant true; also the condition of an index set written without one.
CodeNodePtr i_bool_true(CodeNodePtr node);

// The constant false.
CodeNodePtr i_bool_false(CodeNodePtr node);

// The negation of the truth value of child 0.
CodeNodePtr i_bool_not(CodeNodePtr node);

// Child 0 and child 1 (child 1 only when child 0 holds).
CodeNodePtr i_bool_and(CodeNodePtr node);

// Child 0 or child 1 (child 1 only when child 0 fails).
CodeNodePtr i_bool_or(CodeNodePtr node);

// Whether exactly one of children 0 and 1 holds.
CodeNodePtr i_bool_xor(CodeNodePtr node);

// A copy of the value of child 1 when child 0 holds, else of child 2.
CodeNodePtr i_expr_if_else(CodeNodePtr node);

// Comparisons of the values of children 0 and 1.
CodeNodePtr i_bool_eq(CodeNodePtr node);
CodeNodePtr i_bool_ne(CodeNodePtr node);
CodeNodePtr i_bool_ge(CodeNodePtr node);
CodeNodePtr i_bool_gt(CodeNodePtr node);
CodeNodePtr i_bool_le(CodeNodePtr node);
CodeNodePtr i_bool_lt(CodeNodePtr node);

// Comparisons of the sets of children 0 and 1: equal, not equal, subset
// and proper subset.
CodeNodePtr i_bool_seq(CodeNodePtr node);
CodeNodePtr i_bool_sneq(CodeNodePtr node);
CodeNodePtr i_bool_subs(CodeNodePtr node);
CodeNodePtr i_bool_sseq(CodeNodePtr node);

// The number of members of the set of child 0.
CodeNodePtr i_expr_card(CodeNodePtr node);

// The length of the string of child 0.
CodeNodePtr i_expr_length(CodeNodePtr node);

// The part of the string of child 0 from child 1 of length child 2.
CodeNodePtr i_expr_substr(CodeNodePtr node);

// Component child 2 of member child 1 of the set of child 0.
CodeNodePtr i_expr_ord(CodeNodePtr node);

// Remainder and integer quotient of child 0 by child 1.
CodeNodePtr i_expr_mod(CodeNodePtr node);
CodeNodePtr i_expr_intdiv(CodeNodePtr node);

// The smallest and largest number of the list of child 0.
CodeNodePtr i_expr_min2(CodeNodePtr node);
CodeNodePtr i_expr_max2(CodeNodePtr node);

// The smallest and largest number of the index set of child 0.
CodeNodePtr i_expr_sglmin(CodeNodePtr node);
CodeNodePtr i_expr_sglmax(CodeNodePtr node);

// The processor time.
CodeNodePtr i_get_timer(CodeNodePtr node);

// One-argument functions of the number of child 0.
CodeNodePtr i_expr_abs(CodeNodePtr node);
CodeNodePtr i_expr_sgn(CodeNodePtr node);
CodeNodePtr i_expr_ceil(CodeNodePtr node);
CodeNodePtr i_expr_floor(CodeNodePtr node);
CodeNodePtr i_expr_round(CodeNodePtr node);
CodeNodePtr i_expr_exp(CodeNodePtr node);
CodeNodePtr i_expr_sqrt(CodeNodePtr node);
CodeNodePtr i_expr_ln(CodeNodePtr node);
CodeNodePtr i_expr_log(CodeNodePtr node);
CodeNodePtr i_expr_sin(CodeNodePtr node);
CodeNodePtr i_expr_cos(CodeNodePtr node);
CodeNodePtr i_expr_tan(CodeNodePtr node);
CodeNodePtr i_expr_asin(CodeNodePtr node);
CodeNodePtr i_expr_acos(CodeNodePtr node);
CodeNodePtr i_expr_atan(CodeNodePtr node);
CodeNodePtr i_expr_sinh(CodeNodePtr node);
CodeNodePtr i_expr_cosh(CodeNodePtr node);
CodeNodePtr i_expr_tanh(CodeNodePtr node);
CodeNodePtr i_expr_asinh(CodeNodePtr node);
CodeNodePtr i_expr_acosh(CodeNodePtr node);
CodeNodePtr i_expr_atanh(CodeNodePtr node);

// atan2 of the numbers of children 0 and 1.
CodeNodePtr i_expr_atan2(CodeNodePtr node);

// Evaluates children 0 and 1.
CodeNodePtr i_stmt_call2(CodeNodePtr node);

}  // namespace core
