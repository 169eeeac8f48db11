#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Constant calls.
// The value of the constant expression the node carries.
CodeNodePtr i_cexpr_eval(CodeNodePtr node);

}  // namespace core
