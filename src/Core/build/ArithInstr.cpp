#include "Core/build/ArithInstr.h"

namespace core {

CodeNodePtr i_expr_mul(CodeNodePtr) { instructionNotBuilt("i_expr_mul"); }

}  // namespace core
