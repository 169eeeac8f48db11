#include "Core/interp/DefineInstr.h"

namespace core {

CodeNodePtr i_newdef(CodeNodePtr) { instructionNotBuilt("i_newdef"); }
CodeNodePtr i_define_deref(CodeNodePtr) { instructionNotBuilt("i_define_deref"); }

}  // namespace core
