#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Parameters from built-in data calls.
// Parameters (child 1) filled by the module function child 2 over the
// arguments child 3 carries.
CodeNodePtr i_newsym_parm_df(CodeNodePtr node);

}  // namespace core
