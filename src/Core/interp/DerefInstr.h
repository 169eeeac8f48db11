#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Dereferencing of names.
// The value bound to the loop index or local name of child 0 (a name leaf).
CodeNodePtr i_local_deref(CodeNodePtr node);

}  // namespace core
