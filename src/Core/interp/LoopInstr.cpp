#include "Core/interp/LoopInstr.h"

namespace core {

CodeNodePtr i_idxset_new(CodeNodePtr) { instructionNotBuilt("i_idxset_new"); }
CodeNodePtr i_expr_sum(CodeNodePtr) { instructionNotBuilt("i_expr_sum"); }

}  // namespace core
