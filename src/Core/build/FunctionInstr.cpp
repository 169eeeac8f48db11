#include "Core/build/FunctionInstr.h"

namespace core {

CodeNodePtr i_vexpr_fun(CodeNodePtr) { instructionNotBuilt("i_vexpr_fun"); }

}  // namespace core
