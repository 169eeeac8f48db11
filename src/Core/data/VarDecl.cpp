#include "Core/data/VarDecl.h"

namespace core {

CodeNodePtr i_bound_new(CodeNodePtr) { instructionNotBuilt("i_bound_new"); }
CodeNodePtr i_newsym_var(CodeNodePtr) { instructionNotBuilt("i_newsym_var"); }
CodeNodePtr i_newsym_ndvar(CodeNodePtr) { instructionNotBuilt("i_newsym_ndvar"); }
CodeNodePtr i_newsym_mulval_var(CodeNodePtr) { instructionNotBuilt("i_newsym_mulval_var"); }

}  // namespace core
