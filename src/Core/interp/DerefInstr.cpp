#include "Core/interp/DerefInstr.h"

namespace core {

CodeNodePtr i_local_deref(CodeNodePtr) { instructionNotBuilt("i_local_deref"); }

}  // namespace core
