/*
 * Builds index-set values from a pattern, a set and a condition node, and runs the loops and
 * aggregates over them. Every looping instruction gets its index set from child 0 through
 * loopIndexSet and steps it with an IndexWalk, evaluating body child 1 once per step, so the body
 * is evaluated only inside that loop. mergeIndexSetNodes instead works on unevaluated nodes while
 * parsing and builds a new i_idxset_new tree rather than combining values.
 */
#include "Core/interp/LoopInstr.h"

#include <string>
#include <utility>

#include "Core/front/BaseParser.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// The pattern "@@1", "@@2", ... of an index set written without names.
TuplePtr unnamedPattern(const CodeNode& node, int32_t dimension) {
  // The names are interned in the parser state, so a node without one cannot make them; dimension
  // 2 gives the pattern ("@@1", "@@2").
  if (!node.owner()) node.fail(LogicError, "instruction without parser state");
  auto pattern = Tuple::ofSize(static_cast<std::size_t>(dimension));
  for (int32_t k = 1; k <= dimension; ++k)
    pattern->elems()[k - 1] = makeNameElem(node.owner()->intern("@@" + std::to_string(k)));
  return pattern;
}

// The sum (start 0) or product (start 1) of child 1 over the index set of
// child 0.
template <class Combine>
CodeNodePtr accumulate(const CodeNodePtr& node, double start, Combine combine) {
  // An empty index set leaves the start value, so a sum over nothing is 0 and a product 1; body
  // values 2, 3, 4 give the product ((1*2)*3)*4 = 24.
  double result = start;
  for (IndexWalk walk(loopIndexSet(*node, 0)); walk.next();)
    result = combine(result, node->evalChildNumber(1));
  node->setNumber(result);
  return node;
}

// The smallest or largest value of child 1 over the index set of child 0.
CodeNodePtr extreme(const CodeNodePtr& node, bool smaller) {
  double result = 0;
  bool first = true;
  for (IndexWalk walk(loopIndexSet(*node, 0)); walk.next();) {
    const double v = node->evalChildNumber(1);
    // The first value is taken as it is, since no start value is neutral for a minimum or maximum;
    // later ones go through foldExtreme, so one NaN makes the result NaN.
    result = first ? v : foldExtreme(result, v, smaller);
    first = false;
  }
  // No member was walked: the result stays 0, which is what the warning tells the user.
  if (first) {
    warnNoExtreme(*node->children[0], smaller);
  }
  node->setNumber(result);
  return node;
}

}  // namespace

CodeNodePtr i_idxset_new(CodeNodePtr node) {
  TuplePtr pattern = makeTuple(*node->evalChildTuple(0));
  const SetPtr set = node->evalChildSet(1);
  // The condition is stored in the index set as a node, unevaluated.
  const CodeNodePtr& condition = node->children.at(2);
  if (!condition) node->evalChild(2);  // raises the missing-operand error
  // Only a literal true condition starts out unconditional; any non-name pattern component clears
  // this below.
  bool unconditional = condition->handler() == i_bool_true;
  const int32_t d = set->dimension;
  // A dimension of 0 only warns; the index set is still built.
  if (d == 0) warnAt(*node, 195, "Warning: generate empty index as index set");
  if (pattern->size() == 0) {
    pattern = unnamedPattern(*node, d);
  } else {
    if (d > 0 && pattern->size() != d) {
      node->fail(IndexError, "index tuple " + pattern->toString() + " has wrong dimension " +
                                 std::to_string(pattern->size()) + ", expected " +
                                 std::to_string(d));
    }
    // Component kinds are checked against the first member only; an empty set skips the check and
    // keeps unconditional as it is.
    if (set->count > 0) {
      const TuplePtr first = set->tupleAt(0);
      for (int32_t k = 0; k < static_cast<int32_t>(pattern->size()) && k < d; ++k) {
        const int32_t kind = pattern->elems()[k]->kind();
        if (kind == Elem::Name) continue;
        if (kind != first->elems()[k]->kind()) {
          node->fail(IndexError, "incompatible index tuple, component " + std::to_string(k + 1) +
                                     " of [" + pattern->toString() + "] is not compatible with <" +
                                     first->toString() + ">");
        }
        // A fixed component, such as the 3 of the pattern (i, 3), marks the index set as
        // conditional even under a true condition.
        unconditional = false;
      }
    }
  }
  node->setIdxSet(std::make_shared<IdxSet>(*pattern, set, condition, unconditional));
  return node;
}

CodeNodePtr i_idxset_pseudo_new(CodeNodePtr node) {
  const CodeNodePtr& condition = node->children.at(0);
  if (!condition) node->evalChild(0);  // raises the missing-operand error
  // The pseudo set gets an empty pattern and is marked unconditional whatever child 0 holds.
  node->setIdxSet(std::make_shared<IdxSet>(Tuple(), makeSetPseudo(), condition, true));
  return node;
}

CodeNodePtr i_forall(CodeNodePtr node) {
  for (IndexWalk walk(loopIndexSet(*node, 0)); walk.next();) {
    // An empty body (a statement that builds no tree) completes normally;
    // no handler runs for it, so the loop itself takes an interrupt.
    if (!node->children.at(1)) {
      pollInterrupt(*node);
      continue;
    }
    const int32_t control = node->evalChild(1)->kind();
    // Only a break or a return from the body ends the loop; any other result goes on to the next
    // member.
    if (control == BreakKind || control == ReturnKind) break;
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_expr_sum(CodeNodePtr node) {
  return accumulate(node, 0, [](double sum, double v) { return sum + v; });
}

CodeNodePtr i_expr_prod(CodeNodePtr node) {
  return accumulate(node, 1, [](double product, double v) { return product * v; });
}

CodeNodePtr i_expr_min(CodeNodePtr node) { return extreme(node, true); }
CodeNodePtr i_expr_max(CodeNodePtr node) { return extreme(node, false); }

CodeNodePtr i_bool_exists(CodeNodePtr node) {
  // One step decides: a member found gives true, an empty walk false, and no further member is
  // visited.
  IndexWalk walk(loopIndexSet(*node, 0));
  node->setBool(walk.next());
  return node;
}

CodeNodePtr mergeIndexSetNodes(CodeNodePtr a, CodeNodePtr b) {
  BaseParser* owner = a->owner();
  std::vector<CodeNodePtr>& left = a->children;
  std::vector<CodeNodePtr>& right = b->children;
  // A missing condition node counts as matching no handler.
  const auto is = [](const CodeNodePtr& n, CodeNode::Handler h) { return n && n->handler() == h; };
  CodeNodePtr condition;
  // A false right condition is taken first so that it survives even when the left one is true; a
  // false left condition with a true right one survives through the next branch. A left x > 1 with
  // a true right gives x > 1 without an extra i_bool_and node.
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
