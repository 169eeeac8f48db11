#pragma once
// Nonlinear functions of variable expressions. A function of a term is
// never expanded: an auxiliary variable t (suffix "_t") defined by the
// argument and an auxiliary variable r (suffix "_r") defined by the
// function of t stand for it, so every function application is one
// monomial of one factor. Both are class Auxiliary, unbounded, named
// "@@" + base + suffix + "_" + the store's auxiliary-variable counter with
// the base the constraint-name registry makes for the statement, and are
// not entered in the symbol "@@". A function of a tensor expression is a
// tensor monomial over an auxiliary tensor variable defined by the operand.

#include <cstdint>
#include <string_view>

#include "Core/interp/CodeNode.h"

namespace core {

// The function named by child 0 (a name node; a number node gives the
// function code itself) applied to the operand of child 1: a term, a term
// matrix (cell by cell) or a tensor expression. An optional child 2 holds
// the second operand of atan2 and the exponent of pow and sgnpow (1
// otherwise). A name the function table lacks raises NameError, an operand
// of another kind TypeError.
CodeNodePtr i_vexpr_fun(CodeNodePtr node);

// The three cases of i_vexpr_fun: fn is the function node, param the
// optional parameter node; each sets the node's value and returns it.
CodeNodePtr applyTermFunction(const CodeNodePtr& node, const CodeNode& fn, const CodeNode& operand,
                              const CodeNode* param);
CodeNodePtr applyTermMatrixFunction(const CodeNodePtr& node, const CodeNode& fn,
                                    const CodeNode& operand, const CodeNode* param);
CodeNodePtr applyMathFunction(const CodeNodePtr& node, const CodeNode& fn, const NDExprPtr& expr);

// The monomial function code of a function name; 0 for a name not in the
// table. log2 and logb give MF_LOG2, log1p MF_LOG1P, which the handler
// rewrites into the natural logarithm.
uint32_t mathFunctionCode(std::string_view name);
// The tensor function code of a function name; 0 for a name not in the
// table.
uint32_t tensorFunctionCode(std::string_view name);

}  // namespace core
