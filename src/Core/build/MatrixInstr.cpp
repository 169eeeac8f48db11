#include "Core/build/MatrixInstr.h"

namespace core {

CodeNodePtr i_matrix_new(CodeNodePtr) { instructionNotBuilt("i_matrix_new"); }
CodeNodePtr i_expr_emul(CodeNodePtr) { instructionNotBuilt("i_expr_emul"); }
CodeNodePtr i_expr_ediv(CodeNodePtr) { instructionNotBuilt("i_expr_ediv"); }
CodeNodePtr i_expr_transpose(CodeNodePtr) { instructionNotBuilt("i_expr_transpose"); }
CodeNodePtr i_term_emul(CodeNodePtr) { instructionNotBuilt("i_term_emul"); }
CodeNodePtr i_term_transpose(CodeNodePtr) { instructionNotBuilt("i_term_transpose"); }
CodeNodePtr i_tensor_access(CodeNodePtr) { instructionNotBuilt("i_tensor_access"); }
CodeNodePtr i_tensor_sum(CodeNodePtr) { instructionNotBuilt("i_tensor_sum"); }
CodeNodePtr i_term_matrix_sum(CodeNodePtr) { instructionNotBuilt("i_term_matrix_sum"); }
CodeNodePtr i_term_norm1(CodeNodePtr) { instructionNotBuilt("i_term_norm1"); }
CodeNodePtr i_term_norm2(CodeNodePtr) { instructionNotBuilt("i_term_norm2"); }

}  // namespace core
