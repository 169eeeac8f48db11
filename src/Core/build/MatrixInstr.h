#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Matrix operands, element-wise operations and tensor access.
// The numeric matrix of a bracketed literal (child 0).
CodeNodePtr i_matrix_new(CodeNodePtr node);

// Element-wise product and quotient and the transpose of constant operands.
CodeNodePtr i_expr_emul(CodeNodePtr node);
CodeNodePtr i_expr_ediv(CodeNodePtr node);
CodeNodePtr i_expr_transpose(CodeNodePtr node);

// Element-wise product and transpose of variable operands.
CodeNodePtr i_term_emul(CodeNodePtr node);
CodeNodePtr i_term_transpose(CodeNodePtr node);

// A member (".") or subscript ("[]") of the object of child 1.
CodeNodePtr i_tensor_access(CodeNodePtr node);

// The sum of the elements of child 0.
CodeNodePtr i_tensor_sum(CodeNodePtr node);

// The sum of the cells of a term matrix; the two norms evaluate alike.
CodeNodePtr i_term_matrix_sum(CodeNodePtr node);
CodeNodePtr i_term_norm1(CodeNodePtr node);
CodeNodePtr i_term_norm2(CodeNodePtr node);

}  // namespace core
