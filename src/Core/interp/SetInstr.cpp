#include "Core/interp/SetInstr.h"

namespace core {

CodeNodePtr i_set_empty(CodeNodePtr) { instructionNotBuilt("i_set_empty"); }
CodeNodePtr i_set_pseudo(CodeNodePtr) { instructionNotBuilt("i_set_pseudo"); }
CodeNodePtr i_set_indexset(CodeNodePtr) { instructionNotBuilt("i_set_indexset"); }
CodeNodePtr i_set_new_elem(CodeNodePtr) { instructionNotBuilt("i_set_new_elem"); }
CodeNodePtr i_set_new_tuple(CodeNodePtr) { instructionNotBuilt("i_set_new_tuple"); }
CodeNodePtr i_set_range(CodeNodePtr) { instructionNotBuilt("i_set_range"); }
CodeNodePtr i_set_range2(CodeNodePtr) { instructionNotBuilt("i_set_range2"); }
CodeNodePtr i_set_cross(CodeNodePtr) { instructionNotBuilt("i_set_cross"); }
CodeNodePtr i_set_union(CodeNodePtr) { instructionNotBuilt("i_set_union"); }
CodeNodePtr i_set_minus(CodeNodePtr) { instructionNotBuilt("i_set_minus"); }
CodeNodePtr i_set_inter(CodeNodePtr) { instructionNotBuilt("i_set_inter"); }
CodeNodePtr i_set_sdiff(CodeNodePtr) { instructionNotBuilt("i_set_sdiff"); }
CodeNodePtr i_set_union2(CodeNodePtr) { instructionNotBuilt("i_set_union2"); }
CodeNodePtr i_set_inter2(CodeNodePtr) { instructionNotBuilt("i_set_inter2"); }
CodeNodePtr i_set_proj(CodeNodePtr) { instructionNotBuilt("i_set_proj"); }
CodeNodePtr i_set_expr(CodeNodePtr) { instructionNotBuilt("i_set_expr"); }
CodeNodePtr i_set_idxset(CodeNodePtr) { instructionNotBuilt("i_set_idxset"); }
CodeNodePtr i_set_argmin(CodeNodePtr) { instructionNotBuilt("i_set_argmin"); }
CodeNodePtr i_set_argmax(CodeNodePtr) { instructionNotBuilt("i_set_argmax"); }
CodeNodePtr i_bool_is_elem(CodeNodePtr) { instructionNotBuilt("i_bool_is_elem"); }

}  // namespace core
