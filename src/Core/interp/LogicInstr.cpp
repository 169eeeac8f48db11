#include "Core/interp/LogicInstr.h"

namespace core {

CodeNodePtr i_bool_true(CodeNodePtr) { instructionNotBuilt("i_bool_true"); }

}  // namespace core
