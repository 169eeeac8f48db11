#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Nonlinear functions of terms.
// The function named by child 0 applied to the operand of child 1.
CodeNodePtr i_vexpr_fun(CodeNodePtr node);

}  // namespace core
