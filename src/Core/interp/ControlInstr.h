#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Control flow.
// Runs the statements of the list that child 0 carries.
CodeNodePtr i_block(CodeNodePtr node);

// Runs child 1 when child 0 holds, else child 2.
CodeNodePtr i_control_if(CodeNodePtr node);

// Runs child 1 while child 0 holds.
CodeNodePtr i_while(CodeNodePtr node);

// Leaves the innermost loop.
CodeNodePtr i_break(CodeNodePtr node);

// Skips the rest of the current loop iteration.
CodeNodePtr i_continue(CodeNodePtr node);

}  // namespace core
