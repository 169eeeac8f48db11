#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// In-model commands.
// The command whose words children 0 to 2 hold.
CodeNodePtr i_command(CodeNodePtr node);

}  // namespace core
