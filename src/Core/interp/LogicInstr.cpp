#include "Core/interp/LogicInstr.h"

namespace core {

CodeNodePtr i_bool_true(CodeNodePtr) { instructionNotBuilt("i_bool_true"); }
CodeNodePtr i_bool_false(CodeNodePtr) { instructionNotBuilt("i_bool_false"); }
CodeNodePtr i_bool_not(CodeNodePtr) { instructionNotBuilt("i_bool_not"); }
CodeNodePtr i_bool_and(CodeNodePtr) { instructionNotBuilt("i_bool_and"); }
CodeNodePtr i_bool_or(CodeNodePtr) { instructionNotBuilt("i_bool_or"); }
CodeNodePtr i_bool_xor(CodeNodePtr) { instructionNotBuilt("i_bool_xor"); }
CodeNodePtr i_expr_if_else(CodeNodePtr) { instructionNotBuilt("i_expr_if_else"); }
CodeNodePtr i_bool_eq(CodeNodePtr) { instructionNotBuilt("i_bool_eq"); }
CodeNodePtr i_bool_ne(CodeNodePtr) { instructionNotBuilt("i_bool_ne"); }
CodeNodePtr i_bool_ge(CodeNodePtr) { instructionNotBuilt("i_bool_ge"); }
CodeNodePtr i_bool_gt(CodeNodePtr) { instructionNotBuilt("i_bool_gt"); }
CodeNodePtr i_bool_le(CodeNodePtr) { instructionNotBuilt("i_bool_le"); }
CodeNodePtr i_bool_lt(CodeNodePtr) { instructionNotBuilt("i_bool_lt"); }
CodeNodePtr i_bool_seq(CodeNodePtr) { instructionNotBuilt("i_bool_seq"); }
CodeNodePtr i_bool_sneq(CodeNodePtr) { instructionNotBuilt("i_bool_sneq"); }
CodeNodePtr i_bool_subs(CodeNodePtr) { instructionNotBuilt("i_bool_subs"); }
CodeNodePtr i_bool_sseq(CodeNodePtr) { instructionNotBuilt("i_bool_sseq"); }
CodeNodePtr i_expr_card(CodeNodePtr) { instructionNotBuilt("i_expr_card"); }
CodeNodePtr i_expr_length(CodeNodePtr) { instructionNotBuilt("i_expr_length"); }
CodeNodePtr i_expr_substr(CodeNodePtr) { instructionNotBuilt("i_expr_substr"); }
CodeNodePtr i_expr_ord(CodeNodePtr) { instructionNotBuilt("i_expr_ord"); }
CodeNodePtr i_expr_mod(CodeNodePtr) { instructionNotBuilt("i_expr_mod"); }
CodeNodePtr i_expr_intdiv(CodeNodePtr) { instructionNotBuilt("i_expr_intdiv"); }
CodeNodePtr i_expr_min2(CodeNodePtr) { instructionNotBuilt("i_expr_min2"); }
CodeNodePtr i_expr_max2(CodeNodePtr) { instructionNotBuilt("i_expr_max2"); }
CodeNodePtr i_expr_sglmin(CodeNodePtr) { instructionNotBuilt("i_expr_sglmin"); }
CodeNodePtr i_expr_sglmax(CodeNodePtr) { instructionNotBuilt("i_expr_sglmax"); }
CodeNodePtr i_get_timer(CodeNodePtr) { instructionNotBuilt("i_get_timer"); }
CodeNodePtr i_expr_abs(CodeNodePtr) { instructionNotBuilt("i_expr_abs"); }
CodeNodePtr i_expr_sgn(CodeNodePtr) { instructionNotBuilt("i_expr_sgn"); }
CodeNodePtr i_expr_ceil(CodeNodePtr) { instructionNotBuilt("i_expr_ceil"); }
CodeNodePtr i_expr_floor(CodeNodePtr) { instructionNotBuilt("i_expr_floor"); }
CodeNodePtr i_expr_round(CodeNodePtr) { instructionNotBuilt("i_expr_round"); }
CodeNodePtr i_expr_exp(CodeNodePtr) { instructionNotBuilt("i_expr_exp"); }
CodeNodePtr i_expr_sqrt(CodeNodePtr) { instructionNotBuilt("i_expr_sqrt"); }
CodeNodePtr i_expr_ln(CodeNodePtr) { instructionNotBuilt("i_expr_ln"); }
CodeNodePtr i_expr_log(CodeNodePtr) { instructionNotBuilt("i_expr_log"); }
CodeNodePtr i_expr_sin(CodeNodePtr) { instructionNotBuilt("i_expr_sin"); }
CodeNodePtr i_expr_cos(CodeNodePtr) { instructionNotBuilt("i_expr_cos"); }
CodeNodePtr i_expr_tan(CodeNodePtr) { instructionNotBuilt("i_expr_tan"); }
CodeNodePtr i_expr_asin(CodeNodePtr) { instructionNotBuilt("i_expr_asin"); }
CodeNodePtr i_expr_acos(CodeNodePtr) { instructionNotBuilt("i_expr_acos"); }
CodeNodePtr i_expr_atan(CodeNodePtr) { instructionNotBuilt("i_expr_atan"); }
CodeNodePtr i_expr_sinh(CodeNodePtr) { instructionNotBuilt("i_expr_sinh"); }
CodeNodePtr i_expr_cosh(CodeNodePtr) { instructionNotBuilt("i_expr_cosh"); }
CodeNodePtr i_expr_tanh(CodeNodePtr) { instructionNotBuilt("i_expr_tanh"); }
CodeNodePtr i_expr_asinh(CodeNodePtr) { instructionNotBuilt("i_expr_asinh"); }
CodeNodePtr i_expr_acosh(CodeNodePtr) { instructionNotBuilt("i_expr_acosh"); }
CodeNodePtr i_expr_atanh(CodeNodePtr) { instructionNotBuilt("i_expr_atanh"); }
CodeNodePtr i_expr_atan2(CodeNodePtr) { instructionNotBuilt("i_expr_atan2"); }
CodeNodePtr i_stmt_call2(CodeNodePtr) { instructionNotBuilt("i_stmt_call2"); }

}  // namespace core
