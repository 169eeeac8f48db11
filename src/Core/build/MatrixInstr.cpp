#include "Core/build/MatrixInstr.h"

#include <string>

#include "Core/algebra/ValueAccess.h"
#include "Core/values/Tuple.h"

namespace core {

CodeNodePtr i_matrix_new(CodeNodePtr) { instructionNotBuilt("i_matrix_new"); }
CodeNodePtr i_expr_emul(CodeNodePtr) { instructionNotBuilt("i_expr_emul"); }
CodeNodePtr i_expr_ediv(CodeNodePtr) { instructionNotBuilt("i_expr_ediv"); }
CodeNodePtr i_expr_transpose(CodeNodePtr) { instructionNotBuilt("i_expr_transpose"); }
CodeNodePtr i_term_emul(CodeNodePtr) { instructionNotBuilt("i_term_emul"); }
CodeNodePtr i_term_transpose(CodeNodePtr) { instructionNotBuilt("i_term_transpose"); }
CodeNodePtr i_tensor_access(CodeNodePtr node) {
  const std::string op = node->evalChildString(0);
  const CodeNodePtr value = node->evalChild(1);
  if (op == "[]") {
    const TuplePtr index = node->evalChildTuple(2);
    // Without a subscript the value itself is the result.
    if (!index || index->size() == 0) return value;
    accessElementOrAttribute(*value, op, index, *node);
  } else {
    matrixAttribute(*value, node->evalChildString(2), *node);
  }
  return node;
}
CodeNodePtr i_tensor_sum(CodeNodePtr) { instructionNotBuilt("i_tensor_sum"); }
CodeNodePtr i_term_matrix_sum(CodeNodePtr) { instructionNotBuilt("i_term_matrix_sum"); }
CodeNodePtr i_term_norm1(CodeNodePtr) { instructionNotBuilt("i_term_norm1"); }
CodeNodePtr i_term_norm2(CodeNodePtr) { instructionNotBuilt("i_term_norm2"); }

}  // namespace core
