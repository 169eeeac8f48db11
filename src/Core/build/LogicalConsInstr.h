#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Logical and conditional constraints.
// A conditional constraint, without and with an else part.
CodeNodePtr i_vif(CodeNodePtr node);
CodeNodePtr i_vif_else(CodeNodePtr node);

// Indicators of relations of the terms of children 0 and 1.
CodeNodePtr i_vbool_lt(CodeNodePtr node);
CodeNodePtr i_vbool_le(CodeNodePtr node);
CodeNodePtr i_vbool_eq(CodeNodePtr node);
CodeNodePtr i_vbool_ne(CodeNodePtr node);
CodeNodePtr i_vbool_ge(CodeNodePtr node);
CodeNodePtr i_vbool_gt(CodeNodePtr node);

// Indicators of connectives of indicators.
CodeNodePtr i_vbool_and(CodeNodePtr node);
CodeNodePtr i_vbool_or(CodeNodePtr node);
CodeNodePtr i_vbool_xor(CodeNodePtr node);
CodeNodePtr i_vbool_not(CodeNodePtr node);

// The absolute value of a term.
CodeNodePtr i_vabs(CodeNodePtr node);

}  // namespace core
