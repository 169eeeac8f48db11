#include "Core/interp/ControlInstr.h"

namespace core {

CodeNodePtr i_block(CodeNodePtr) { instructionNotBuilt("i_block"); }
CodeNodePtr i_control_if(CodeNodePtr) { instructionNotBuilt("i_control_if"); }
CodeNodePtr i_while(CodeNodePtr) { instructionNotBuilt("i_while"); }
CodeNodePtr i_break(CodeNodePtr) { instructionNotBuilt("i_break"); }
CodeNodePtr i_continue(CodeNodePtr) { instructionNotBuilt("i_continue"); }

}  // namespace core
