#include "Core/interp/ConstCallInstr.h"

namespace core {

CodeNodePtr i_cexpr_eval(CodeNodePtr) { instructionNotBuilt("i_cexpr_eval"); }

}  // namespace core
