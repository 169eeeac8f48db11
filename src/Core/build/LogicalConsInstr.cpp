#include "Core/build/LogicalConsInstr.h"

namespace core {

CodeNodePtr i_vif(CodeNodePtr) { instructionNotBuilt("i_vif"); }
CodeNodePtr i_vif_else(CodeNodePtr) { instructionNotBuilt("i_vif_else"); }
CodeNodePtr i_vbool_lt(CodeNodePtr) { instructionNotBuilt("i_vbool_lt"); }
CodeNodePtr i_vbool_le(CodeNodePtr) { instructionNotBuilt("i_vbool_le"); }
CodeNodePtr i_vbool_eq(CodeNodePtr) { instructionNotBuilt("i_vbool_eq"); }
CodeNodePtr i_vbool_ne(CodeNodePtr) { instructionNotBuilt("i_vbool_ne"); }
CodeNodePtr i_vbool_ge(CodeNodePtr) { instructionNotBuilt("i_vbool_ge"); }
CodeNodePtr i_vbool_gt(CodeNodePtr) { instructionNotBuilt("i_vbool_gt"); }
CodeNodePtr i_vbool_and(CodeNodePtr) { instructionNotBuilt("i_vbool_and"); }
CodeNodePtr i_vbool_or(CodeNodePtr) { instructionNotBuilt("i_vbool_or"); }
CodeNodePtr i_vbool_xor(CodeNodePtr) { instructionNotBuilt("i_vbool_xor"); }
CodeNodePtr i_vbool_not(CodeNodePtr) { instructionNotBuilt("i_vbool_not"); }
CodeNodePtr i_vabs(CodeNodePtr) { instructionNotBuilt("i_vabs"); }

}  // namespace core
