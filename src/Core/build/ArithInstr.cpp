#include "Core/build/ArithInstr.h"

namespace core {

CodeNodePtr i_expr_add(CodeNodePtr) { instructionNotBuilt("i_expr_add"); }
CodeNodePtr i_expr_sub(CodeNodePtr) { instructionNotBuilt("i_expr_sub"); }
CodeNodePtr i_expr_mul(CodeNodePtr) { instructionNotBuilt("i_expr_mul"); }
CodeNodePtr i_expr_div(CodeNodePtr) { instructionNotBuilt("i_expr_div"); }
CodeNodePtr i_expr_pow(CodeNodePtr) { instructionNotBuilt("i_expr_pow"); }
CodeNodePtr i_expr_neg(CodeNodePtr) { instructionNotBuilt("i_expr_neg"); }

}  // namespace core
