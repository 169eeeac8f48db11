/*
 * Keeps one static table that pairs each instruction handler function with its printable name and
 * a flag saying whether the code-tree dump shows that name, and it looks names up by handler
 * pointer. The table's order is the order the dump uses, and the handlers the dump prints as
 * "unknown" are grouped at its end. Lookups go through a map that is built from the table on first
 * use and keyed by function pointer. Callers get back a pointer into the table itself, or null.
 * instructionName and dumpName differ only in how they treat a handler that is marked undumped or
 * is not listed.
 */
#include "Core/interp/InstructionNames.h"

#include <map>

#include "Core/build/ArithInstr.h"
#include "Core/build/ConsInstr.h"
#include "Core/build/FunctionInstr.h"
#include "Core/build/LogicalConsInstr.h"
#include "Core/build/MatrixInstr.h"
#include "Core/build/TermInstr.h"
#include "Core/data/DataFrameInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/data/ReadInstr.h"
#include "Core/data/SetDecl.h"
#include "Core/data/VarDecl.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConstCallInstr.h"
#include "Core/interp/ControlInstr.h"
#include "Core/interp/DefineInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/PrintInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/TupleInstr.h"
#include "workspace/CommandInstr.h"

namespace core {

namespace {

// The handlers the dump names, in its order, then those it prints as
// "unknown".
const InstructionName kInstructions[] = {
    {i_expr_sin, "i_expr_sin", true},
    {i_expr_cos, "i_expr_cos", true},
    {i_expr_tan, "i_expr_tan", true},
    {i_expr_asin, "i_expr_asin", true},
    {i_expr_acos, "i_expr_acos", true},
    {i_expr_atan, "i_expr_atan", true},
    {i_expr_sinh, "i_expr_sinh", true},
    {i_expr_cosh, "i_expr_cosh", true},
    {i_expr_tanh, "i_expr_tanh", true},
    {i_expr_asinh, "i_expr_asinh", true},
    {i_expr_acosh, "i_expr_acosh", true},
    {i_expr_atanh, "i_expr_atanh", true},
    {i_expr_atan2, "i_expr_atan2", true},
    {i_bool_and, "i_bool_and", true},
    {i_bool_eq, "i_bool_eq", true},
    {i_bool_exists, "i_bool_exists", true},
    {i_bool_false, "i_bool_false", true},
    {i_bool_ge, "i_bool_ge", true},
    {i_bool_gt, "i_bool_gt", true},
    {i_bool_is_elem, "i_bool_is_elem", true},
    {i_bool_le, "i_bool_le", true},
    {i_bool_lt, "i_bool_lt", true},
    {i_bool_ne, "i_bool_ne", true},
    {i_bool_not, "i_bool_not", true},
    {i_bool_or, "i_bool_or", true},
    {i_bool_seq, "i_bool_seq", true},
    {i_bool_sneq, "i_bool_sneq", true},
    {i_bool_sseq, "i_bool_sseq", true},
    {i_bool_subs, "i_bool_subs", true},
    {i_bool_true, "i_bool_true", true},
    {i_bool_xor, "i_bool_xor", true},
    {i_bound_new, "i_bound_new", true},
    {i_check, "i_check", true},
    {i_constraint_list, "i_constraint_list", true},
    {i_constraint, "i_constraint", true},
    {i_rangeconst, "i_rangeconst", true},
    {i_elem_list_add, "i_elem_list_add", true},
    {i_elem_list_new, "i_elem_list_new", true},
    {i_entry, "i_entry", true},
    {i_entry_list_add, "i_entry_list_add", true},
    {i_entry_list_new, "i_entry_list_new", true},
    {i_entry_list_powerset, "i_entry_list_powerset", true},
    {i_entry_list_subsets, "i_entry_list_subsets", true},
    {i_expr_abs, "i_expr_abs", true},
    {i_expr_sgn, "i_expr_sgn", true},
    {i_expr_add, "i_expr_add", true},
    {i_expr_card, "i_expr_card", true},
    {i_expr_ceil, "i_expr_ceil", true},
    {i_expr_div, "i_expr_div", true},
    {i_expr_exp, "i_expr_exp", true},
    {i_expr_sqrt, "i_expr_sqrt", true},
    {i_expr_floor, "i_expr_floor", true},
    {i_expr_if_else, "i_expr_if_else", true},
    {i_expr_intdiv, "i_expr_intdiv", true},
    {i_expr_length, "i_expr_length", true},
    {i_expr_ln, "i_expr_ln", true},
    {i_expr_log, "i_expr_log", true},
    {i_expr_ord, "i_expr_ord", true},
    {i_expr_prod, "i_expr_prod", true},
    {i_expr_round, "i_expr_round", true},
    {i_expr_sum, "i_expr_sum", true},
    {i_expr_max, "i_expr_max", true},
    {i_expr_max2, "i_expr_max2", true},
    {i_expr_sglmax, "i_expr_sglmax", true},
    {i_expr_min, "i_expr_min", true},
    {i_expr_min2, "i_expr_min2", true},
    {i_expr_sglmin, "i_expr_sglmin", true},
    {i_expr_mul, "i_expr_mul", true},
    {i_expr_mod, "i_expr_mod", true},
    {i_expr_neg, "i_expr_neg", true},
    {i_expr_pow, "i_expr_pow", true},
    {i_expr_sub, "i_expr_sub", true},
    {i_expr_substr, "i_expr_substr", true},
    {i_forall, "i_forall", true},
    {i_control_if, "i_control_if", true},
    {i_idxset_new, "i_idxset_new", true},
    {i_idxset_pseudo_new, "i_idxset_pseudo_new", true},
    {i_list_matrix, "i_list_matrix", true},
    {i_local_deref, "i_local_deref", true},
    {i_matrix_list_new, "i_matrix_list_new", true},
    {i_matrix_list_add, "i_matrix_list_add", true},
    {i_newdef, "i_newdef", true},
    {i_newsym_para1, "i_newsym_para1", true},
    {i_newsym_para2, "i_newsym_para2", true},
    {i_newsym_set1, "i_newsym_set1", true},
    {i_newsym_set2, "i_newsym_set2", true},
    {i_newsym_parm_bylist, "i_newsym_parm_bylist", true},
    {i_newsym_parm_group, "i_newsym_parm_group", true},
    {i_newsym_parm_table, "i_newsym_parm_table", true},
    {i_newsym_parm_df, "i_newsym_parm_df", true},
    {i_newsym_var, "i_newsym_var", true},
    {i_nop, "i_nop", true},
    {i_object_max, "i_object_max", true},
    {i_object_min, "i_object_min", true},
    {i_print, "i_print", true},
    {i_fprint, "i_fprint", true},
    {i_set_argmax, "i_set_argmax", true},
    {i_set_argmin, "i_set_argmin", true},
    {i_set_cross, "i_set_cross", true},
    {i_set_empty, "i_set_empty", true},
    {i_set_expr, "i_set_expr", true},
    {i_set_idxset, "i_set_idxset", true},
    {i_set_indexset, "i_set_indexset", true},
    {i_set_inter, "i_set_inter", true},
    {i_set_inter2, "i_set_inter2", true},
    {i_set_minus, "i_set_minus", true},
    {i_set_new_tuple, "i_set_new_tuple", true},
    {i_set_new_elem, "i_set_new_elem", true},
    {i_set_proj, "i_set_proj", true},
    {i_set_pseudo, "i_set_pseudo", true},
    {i_set_range, "i_set_range", true},
    {i_set_range2, "i_set_range2", true},
    {i_set_sdiff, "i_set_sdiff", true},
    {i_set_union, "i_set_union", true},
    {i_set_union2, "i_set_union2", true},
    {i_sos, "i_sos", true},
    {i_soset, "i_soset", true},
    {i_subto, "i_subto", true},
    {i_symbol_deref, "i_symbol_deref", true},
    {i_define_deref, "i_define_deref", true},
    {i_object_deref, "i_object_deref", true},
    {i_object_getter, "i_object_getter", true},
    {i_term_add, "i_term_add", true},
    {i_term_coeff, "i_term_coeff", true},
    {i_term_expr, "i_term_expr", true},
    {i_term_mul, "i_term_mul", true},
    {i_term_div, "i_term_div", true},
    {i_term_frac, "i_term_frac", true},
    {i_term_power, "i_term_power", true},
    {i_term_sub, "i_term_sub", true},
    {i_term_sum, "i_term_sum", true},
    {i_tuple_new, "i_tuple_new", true},
    {i_tuple_combine, "i_tuple_combine", true},
    {i_tuple_empty, "i_tuple_empty", true},
    {i_tuple_list_add, "i_tuple_list_add", true},
    {i_tuple_list_new, "i_tuple_list_new", true},
    {i_stmt_call, "i_stmt_call", true},
    {i_stmt_call2, "i_stmt_call2", true},
    {i_newsym_mulval_var, "i_newsym_mulval_var", true},
    {i_print_iis, "i_print_iis", true},
    {i_get_timer, "i_get_timer", true},
    {i_newsym_set_partition, "i_newsym_set_partition", true},
    {i_writefile, "i_writefile", true},
    {i_writefile_format, "i_writefile_format", true},
    {i_constraint_list_inblock_start, "i_constraint_list_inblock_start", true},
    {i_constraint_list_and_start, "i_constraint_list_and_start", true},
    {i_constraint_block_and, "i_constraint_block_and", true},
    {i_read_new, "i_read_new", true},
    {i_read_param, "i_read_param", true},
    {i_read_comment, "i_read_comment", true},
    {i_read_match, "i_read_match", true},
    {i_read_use, "i_read_use", true},
    {i_read_skip, "i_read_skip", true},
    {i_read, "i_read", true},
    {i_vabs, "i_vabs", true},
    {i_vbool_and, "i_vbool_and", true},
    {i_vbool_eq, "i_vbool_eq", true},
    {i_vbool_ne, "i_vbool_ne", true},
    {i_vbool_ge, "i_vbool_ge", true},
    {i_vbool_gt, "i_vbool_gt", true},
    {i_vbool_le, "i_vbool_le", true},
    {i_vbool_lt, "i_vbool_lt", true},
    {i_vbool_not, "i_vbool_not", true},
    {i_vbool_or, "i_vbool_or", true},
    {i_vbool_xor, "i_vbool_xor", true},
    {i_vexpr_fun, "i_vexpr_fun", true},
    {i_vif, "i_vif", true},
    {i_vif_else, "i_vif_else", true},
    {i_assign, "i_assign", false},
    {i_block, "i_block", false},
    {i_break, "i_break", false},
    {i_continue, "i_continue", false},
    {i_while, "i_while", false},
    {i_command, "i_command", false},
    {i_cexpr_eval, "i_cexpr_eval", false},
    {i_matrix_new, "i_matrix_new", false},
    {i_expand, "i_expand", false},
    {i_tensor_access, "i_tensor_access", false},
    {i_tensor_sum, "i_tensor_sum", false},
    {i_term_neg, "i_term_neg", false},
    {i_term_transpose, "i_term_transpose", false},
    {i_term_emul, "i_term_emul", false},
    {i_term_matrix_sum, "i_term_matrix_sum", false},
    {i_term_norm1, "i_term_norm1", false},
    {i_term_norm2, "i_term_norm2", false},
    {i_expr_ediv, "i_expr_ediv", false},
    {i_expr_emul, "i_expr_emul", false},
    {i_expr_transpose, "i_expr_transpose", false},
    {i_newsym_ndvar, "i_newsym_ndvar", false},
};

// Both public lookups go through this function. It returns the table row for handler, or null when
// no row holds it. That includes a null handler, because every row holds a named function.
const InstructionName* find(CodeNode::Handler handler) {
  // The map is a function-local static, so it is built once, on the first call, with
  // initialization that C++ makes thread-safe. It then lives until the program exits. Each lookup
  // is a logarithmic search over function pointers rather than a linear scan of the table.
  static const std::map<CodeNode::Handler, const InstructionName*> byHandler = [] {
    std::map<CodeNode::Handler, const InstructionName*> map;
    // The stored pointers point into the static array, so they stay valid for the whole run.
    // emplace keeps the first row for a handler, so if a handler were listed twice, a later row
    // would never be returned.
    for (const auto& row : kInstructions) map.emplace(row.handler, &row);
    return map;
  }();
  // A miss gives null rather than a default row, so each caller picks its own fallback: null for
  // instructionName and "unknown" for dumpName.
  const auto it = byHandler.find(handler);
  return it == byHandler.end() ? nullptr : it->second;
}

}  // namespace

// The span views the static array directly, so its size comes from the array's extent and its
// elements keep their addresses for the program's lifetime.
std::span<const InstructionName> instructionTable() noexcept { return kInstructions; }

const char* instructionName(CodeNode::Handler handler) {
  // A handler that is marked undumped still has its real name returned here. Only dumpName hides
  // it.
  const InstructionName* row = find(handler);
  return row ? row->name : nullptr;
}

const char* dumpName(CodeNode::Handler handler) {
  // A row with dumped false gets the same "unknown" as an unlisted function or a null handler. For
  // example, i_assign gives "i_assign" from instructionName but "unknown" from dumpName, while
  // i_nop gives "i_nop" from both.
  const InstructionName* row = find(handler);
  return row && row->dumped ? row->name : "unknown";
}

}  // namespace core
