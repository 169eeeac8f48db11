#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// User-defined functions.
// Gives the define of child 0 its parameters (child 1) and body (child 2).
CodeNodePtr i_newdef(CodeNodePtr node);

// The body of the define of child 0 over the arguments of child 1.
CodeNodePtr i_define_deref(CodeNodePtr node);

}  // namespace core
