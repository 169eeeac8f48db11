#pragma once
// Logical and conditional constraints over bounded integer expressions,
// reformulated with auxiliary integer variables and linear rows.
//
// Every auxiliary variable and row of one statement is named from the base
// name the constraint-name registry makes for the statement: variables
// "@@" + base + suffix + "_" + the store's auxiliary-variable counter, rows
// base + suffix + "_" + the store's generated-constraint counter. The
// variables of relations, connectives and absolute values are entered in
// the built-in symbol "@@".
//
// The integer reformulations are exact only for integral data: every
// variable integer, every coefficient and constant integral, and the
// variables' bounds finite; anything else is refused at the node.

#include "Core/interp/CodeNode.h"

namespace core {

// A conditional constraint: if the condition of child 0 (an indicator term)
// holds, the relation of children 1 (left), 2 (relation), 3 (right);
// child 4 the attribute bits. With the INDICATOR bit (8) the branch is one
// row whose first monomial is the indicator marked as such, otherwise one
// big-M row per side of the relation, built from the bounds of its
// expression. The statement enters one record in the constraint table (its
// most recent conditional constraint), the family's symbol and "_con", and
// advances the family's counter. The relation != is refused.
CodeNodePtr i_vif(CodeNodePtr node);
// The same with an else part: children 1-3 the then relation, 4-6 the
// relation that holds when the condition does not, 7 the attribute bits.
CodeNodePtr i_vif_else(CodeNodePtr node);

// Indicators of relations of the terms of children 0 and 1: a term 1 * re
// whose integer variable re is 1 exactly when the relation holds.
CodeNodePtr i_vbool_lt(CodeNodePtr node);
CodeNodePtr i_vbool_le(CodeNodePtr node);
CodeNodePtr i_vbool_eq(CodeNodePtr node);
CodeNodePtr i_vbool_ne(CodeNodePtr node);
CodeNodePtr i_vbool_ge(CodeNodePtr node);
CodeNodePtr i_vbool_gt(CodeNodePtr node);

// Indicators of connectives of the indicators of children 0 and 1 (child 0
// only for not).
CodeNodePtr i_vbool_and(CodeNodePtr node);
CodeNodePtr i_vbool_or(CodeNodePtr node);
CodeNodePtr i_vbool_xor(CodeNodePtr node);
CodeNodePtr i_vbool_not(CodeNodePtr node);

// The absolute value of the term of child 0: a term 1 * re with re an
// integer variable equal to it.
CodeNodePtr i_vabs(CodeNodePtr node);

// Relation codes of createBoolRelation.
enum BoolRelation : int32_t {
  RelLess = 0,
  RelLessEqual = 1,
  RelEqual = 2,
  RelNotEqual = 3,
  RelGreaterEqual = 4,
  RelGreater = 5,
};

// The indicator of the relation between the terms of the node's children 0
// and 1; sets the node's value and returns it.
CodeNodePtr createBoolRelation(CodeNodePtr node, int32_t relation);

}  // namespace core
