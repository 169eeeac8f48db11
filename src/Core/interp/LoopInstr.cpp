#include "Core/interp/LoopInstr.h"

namespace core {

CodeNodePtr i_idxset_new(CodeNodePtr) { instructionNotBuilt("i_idxset_new"); }
CodeNodePtr i_idxset_pseudo_new(CodeNodePtr) { instructionNotBuilt("i_idxset_pseudo_new"); }
CodeNodePtr i_forall(CodeNodePtr) { instructionNotBuilt("i_forall"); }
CodeNodePtr i_expr_sum(CodeNodePtr) { instructionNotBuilt("i_expr_sum"); }
CodeNodePtr i_expr_prod(CodeNodePtr) { instructionNotBuilt("i_expr_prod"); }
CodeNodePtr i_expr_min(CodeNodePtr) { instructionNotBuilt("i_expr_min"); }
CodeNodePtr i_expr_max(CodeNodePtr) { instructionNotBuilt("i_expr_max"); }
CodeNodePtr i_bool_exists(CodeNodePtr) { instructionNotBuilt("i_bool_exists"); }

}  // namespace core
