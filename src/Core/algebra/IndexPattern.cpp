/*
 * Recognizes, by walking code-node trees only, a two-index parameter whose value is written as a
 * matrix product element by element. A stack-based post-order walk lets collectLocalRefs and
 * collectNameList gather names from deep trees. inspectIndexSet and tupleNameList apply them to an
 * index set. analyzeIndexPattern checks the handlers and child counts along one fixed path of the
 * declaration. It then uses the local names each factor reads to decide which factor runs along
 * the rows.
 */
#include "Core/algebra/IndexPattern.h"

#include "Core/build/ArithInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// Visits the non-empty nodes of a tree children first, in child order,
// without recursion (expression trees can be deep); stops at the first
// visit that answers false.
template <class Visit>
bool postOrder(const CodeNodePtr& root, Visit visit) {
  if (!root) return true;
  struct Frame {
    const CodeNode* node;
    std::size_t next;
  };
  std::vector<Frame> stack{{root.get(), 0}};
  while (!stack.empty()) {
    // top is not used after push_back, which may reallocate the stack; that is why next is
    // advanced before the push.
    Frame& top = stack.back();
    if (top.next < top.node->children.size()) {
      const CodeNode* child = top.node->children[top.next++].get();
      if (child) stack.push_back({child, 0});
      continue;
    }
    const CodeNode* node = top.node;
    stack.pop_back();
    if (!visit(*node)) return false;
  }
  return true;
}

bool runs(const CodeNodePtr& node, CodeNode::Handler h) { return node && node->handler() == h; }

bool isNameLeaf(const CodeNode& node) {
  return node.handler() == i_nop && node.kind() == NameKind;
}

bool is(const CodeNodePtr& node, CodeNode::Handler h, std::size_t children) {
  return runs(node, h) && node->children.size() == children;
}

}  // namespace

bool collectLocalRefs(const CodeNodePtr& node, NameSet& names) {
  return postOrder(node, [&](const CodeNode& n) {
    if (n.handler() != i_local_deref) return true;
    if (n.children.size() != 1 || !n.children[0] || !isNameLeaf(*n.children[0])) return false;
    names.emplace(std::get<NameKind>(n.children[0]->value));
    return true;
  });
}

// Accepts only name leaves, local references to them and element-list nodes; any other node fails
// the walk. Children come first, so the left-nested list for (i, j) yields i then j.
bool collectNameList(const CodeNodePtr& node, IndexNameList& names) {
  return postOrder(node, [&](const CodeNode& n) {
    const auto h = n.handler();
    const auto& c = n.children;
    if (h == i_local_deref) return c.size() == 1 && runs(c[0], i_nop);
    if (h == i_elem_list_new)
      return c.size() == 1 && (runs(c[0], i_nop) || runs(c[0], i_local_deref));
    if (h == i_elem_list_add)
      return c.size() == 2 && (runs(c[0], i_elem_list_new) || runs(c[0], i_elem_list_add)) &&
             (runs(c[1], i_local_deref) || runs(c[1], i_nop));
    if (h == i_nop) {
      if (!c.empty() || n.kind() != NameKind) return false;
      names.emplace_back(std::get<NameKind>(n.value));
      return true;
    }
    return false;
  });
}

bool tupleNameList(const CodeNodePtr& node, IndexNameList& names) {
  if (!is(node, i_tuple_new, 1)) return false;
  const CodeNodePtr& list = node->children[0];
  if (!runs(list, i_elem_list_new) && !runs(list, i_elem_list_add)) return false;
  return collectNameList(list, names);
}

bool inspectIndexSet(const CodeNodePtr& node, IndexNameList& names, NameSet& locals) {
  if (!is(node, i_idxset_new, 3)) return false;
  if (!collectLocalRefs(node, locals)) return false;
  return tupleNameList(node->children[0], names);
}

bool analyzeIndexPattern(const CodeNodePtr& declaration, const TuplePtr& pattern,
                         IndexPatternMatch& match) {
  if (!pattern || pattern->size() != 2) return false;
  const ElemPtr& e0 = pattern->elems()[0];
  const ElemPtr& e1 = pattern->elems()[1];
  if (!e0 || !e1 || e0->kind() != Elem::Name || e1->kind() != Elem::Name) return false;
  const std::string row(e0->getName());
  const std::string col(e1->getName());

  // The declaration must have four children, and the third is taken as the parameter's value.
  if (!is(declaration, i_newsym_para2, 4)) return false;
  const CodeNodePtr& sum = declaration->children[2];
  if (!is(sum, i_expr_sum, 2)) return false;
  const CodeNodePtr& product = sum->children[1];
  if (!is(product, i_expr_mul, 2)) return false;
  const CodeNodePtr& f1 = product->children[0];
  const CodeNodePtr& f2 = product->children[1];

  IndexNameList summed;
  NameSet setLocals;
  if (!inspectIndexSet(sum->children[0], summed, setLocals)) return false;
  // The values are computed over every member of the summed set: a condition
  // on it would be ignored, so only an index set without one qualifies.
  if (!runs(sum->children[0]->children[2], i_bool_true)) return false;

  NameSet s1, s2;
  collectLocalRefs(f1, s1);
  collectLocalRefs(f2, s2);
  // A summed index counts as a local name of the factors. For A[i,k] * B[k,j], s1 is {i,k}, s2 is
  // {k,j}, summed is {k}.
  if (s1.size() > 2 || s2.size() > 2 || summed.size() > 1 || setLocals.size() > 1) return false;
  if (setLocals.size() == 1 && *setLocals.begin() != row) return false;

  const bool r1 = s1.count(row) != 0, c1 = s1.count(col) != 0;
  const bool r2 = s2.count(row) != 0, c2 = s2.count(col) != 0;
  // Rejected when one factor reads both names, or both factors read the row name, or both read the
  // column name.
  if ((r1 && c1) || (r2 && (r1 || c2)) || (c1 && c2)) return false;
  // In A[i,k] * B[k,j], f1 reads i, so f1 is the row factor. In B[k,j] * A[i,k], f2 reads i and f1
  // reads j, so the next branch swaps them.
  if (r1 || c2) {
    match.rowFactor = f1;
    match.columnFactor = f2;
    return true;
  }
  if (r2 || c1) {
    match.rowFactor = f2;
    match.columnFactor = f1;
    return true;
  }
  // Neither factor uses the row or the column name: nothing tells the two
  // apart, and a match without factors would leave the caller nothing to
  // evaluate.
  return false;
}

}  // namespace core
