#include "Core/interp/LoopInstr.h"

#include <utility>

#include "Core/interp/LogicInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/TupleInstr.h"

namespace core {

CodeNodePtr i_idxset_new(CodeNodePtr) { instructionNotBuilt("i_idxset_new"); }
CodeNodePtr i_idxset_pseudo_new(CodeNodePtr) { instructionNotBuilt("i_idxset_pseudo_new"); }
CodeNodePtr i_forall(CodeNodePtr) { instructionNotBuilt("i_forall"); }
CodeNodePtr i_expr_sum(CodeNodePtr) { instructionNotBuilt("i_expr_sum"); }
CodeNodePtr i_expr_prod(CodeNodePtr) { instructionNotBuilt("i_expr_prod"); }
CodeNodePtr i_expr_min(CodeNodePtr) { instructionNotBuilt("i_expr_min"); }
CodeNodePtr i_expr_max(CodeNodePtr) { instructionNotBuilt("i_expr_max"); }
CodeNodePtr i_bool_exists(CodeNodePtr) { instructionNotBuilt("i_bool_exists"); }

CodeNodePtr mergeIndexSetNodes(CodeNodePtr a, CodeNodePtr b) {
  BaseParser* owner = a->owner();
  std::vector<CodeNodePtr>& left = a->children;
  std::vector<CodeNodePtr>& right = b->children;
  const auto is = [](const CodeNodePtr& n, CodeNode::Handler h) { return n && n->handler() == h; };
  CodeNodePtr condition;
  if (is(right.at(2), i_bool_false)) {
    condition = right[2];
  } else if (is(right[2], i_bool_true)) {
    condition = left.at(2);
  } else if (is(left.at(2), i_bool_true)) {
    condition = right[2];
  } else {
    condition = CodeNode::make(owner, i_bool_and, 2, {left[2], right[2]});
  }
  return CodeNode::make(
      owner, i_idxset_new, 3,
      {CodeNode::make(owner, i_tuple_combine, 2, {left.at(0), right.at(0)}),
       CodeNode::make(owner, i_set_cross, 2, {left.at(1), right.at(1)}), std::move(condition)});
}

}  // namespace core
