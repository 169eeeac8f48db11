#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Logical constants and operators.
// The constant true; also the condition of an index set written without one.
CodeNodePtr i_bool_true(CodeNodePtr node);

}  // namespace core
