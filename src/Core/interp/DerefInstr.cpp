#include "Core/interp/DerefInstr.h"

namespace core {

CodeNodePtr i_local_deref(CodeNodePtr) { instructionNotBuilt("i_local_deref"); }
CodeNodePtr i_symbol_deref(CodeNodePtr) { instructionNotBuilt("i_symbol_deref"); }
CodeNodePtr i_object_deref(CodeNodePtr) { instructionNotBuilt("i_object_deref"); }
CodeNodePtr i_object_getter(CodeNodePtr) { instructionNotBuilt("i_object_getter"); }

}  // namespace core
