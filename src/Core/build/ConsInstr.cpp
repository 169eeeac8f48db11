#include "Core/build/ConsInstr.h"

namespace core {

CodeNodePtr i_subto(CodeNodePtr) { instructionNotBuilt("i_subto"); }
CodeNodePtr i_constraint(CodeNodePtr) { instructionNotBuilt("i_constraint"); }
CodeNodePtr i_rangeconst(CodeNodePtr) { instructionNotBuilt("i_rangeconst"); }
CodeNodePtr i_constraint_list(CodeNodePtr) { instructionNotBuilt("i_constraint_list"); }
CodeNodePtr i_constraint_list_inblock_start(CodeNodePtr) {
  instructionNotBuilt("i_constraint_list_inblock_start");
}
CodeNodePtr i_constraint_list_and_start(CodeNodePtr) {
  instructionNotBuilt("i_constraint_list_and_start");
}
CodeNodePtr i_constraint_block_and(CodeNodePtr) { instructionNotBuilt("i_constraint_block_and"); }
CodeNodePtr i_object_min(CodeNodePtr) { instructionNotBuilt("i_object_min"); }
CodeNodePtr i_object_max(CodeNodePtr) { instructionNotBuilt("i_object_max"); }
CodeNodePtr i_sos(CodeNodePtr) { instructionNotBuilt("i_sos"); }
CodeNodePtr i_soset(CodeNodePtr) { instructionNotBuilt("i_soset"); }
CodeNodePtr i_assign(CodeNodePtr) { instructionNotBuilt("i_assign"); }

}  // namespace core
