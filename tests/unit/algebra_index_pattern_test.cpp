/*
 * Builds small instruction trees by hand and checks how analyzeIndexPattern recognises a
 * declaration that sums a product of two indexed factors over one name, as in C summed over k of
 * A(i,k)*B(k,j). The helpers nest nodes in the shape the analysis reads: a declaration holds a sum
 * of an index set and a body, the body is a product of two factors, and each factor is a symbol
 * leaf followed by a tuple of local references. A match reports which factor carries the first
 * pattern name (the row factor) and which carries the second. A refusal leaves the match
 * untouched. The name gatherers tupleNameList and collectLocalRefs are also tested on their own,
 * including on a tree too deep for recursion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/IndexPattern.h"
#include "Core/build/ArithInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Tuple.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;

// Stands for any instruction the inspection does not look into.
CodeNodePtr other(CodeNodePtr n) { return n; }

// Every node gets a null first argument and a child count equal to the number of children passed,
// so a node's count and its child list always agree.
CodeNodePtr make(CodeNode::Handler h, std::vector<CodeNodePtr> children = {}) {
  return CodeNode::make(nullptr, h, children.size(), std::move(children));
}
// A nop node carrying a name; bare index names and symbol names both appear in the trees this way.
CodeNodePtr leaf(const char* name) {
  auto n = make(core::i_nop);
  n->setName(name);
  return n;
}
// A nop node carrying a number, used wherever a name is expected so that the name must be refused.
CodeNodePtr number(double x) {
  auto n = make(core::i_nop);
  n->setNumber(x);
  return n;
}
CodeNodePtr ref(const char* name) { return make(core::i_local_deref, {leaf(name)}); }
// A local dereference whose child holds a number rather than a name, so no name can be read from
// it.
CodeNodePtr badRef() { return make(core::i_local_deref, {number(1)}); }

// An element list of the items, as the grammar nests it.
CodeNodePtr elemList(std::vector<CodeNodePtr> items) {
  // items must hold at least one entry because items[0] is read unchecked; three items nest as
  // add(add(new(a), b), c).
  CodeNodePtr list = make(core::i_elem_list_new, {items[0]});
  for (std::size_t i = 1; i < items.size(); ++i) list = make(core::i_elem_list_add, {list, items[i]});
  return list;
}
CodeNodePtr tuple(std::vector<CodeNodePtr> items) { return make(core::i_tuple_new, {elemList(items)}); }

// A(a, b): a symbol reference with an index tuple.
CodeNodePtr factor(const char* symbol, std::vector<CodeNodePtr> index) {
  // The first child is the symbol and the second is the index tuple; the factor node's own handler
  // is one the analysis does not inspect.
  return make(other, {leaf(symbol), tuple(std::move(index))});
}

// The index set "names in set", with no condition unless one is given.
CodeNodePtr indexSet(std::vector<CodeNodePtr> names, CodeNodePtr set = nullptr,
                     CodeNodePtr condition = nullptr) {
  // The default set K references no local names, and i_bool_true stands in for an absent
  // condition.
  if (!set) set = make(other, {leaf("K")});
  if (!condition) condition = make(core::i_bool_true);
  return make(core::i_idxset_new, {tuple(std::move(names)), set, condition});
}

// The four children mirror a parameter declaration: a name, an uninspected node, the sum of index
// set and body, and a trailing nop.
CodeNodePtr declaration(CodeNodePtr idx, CodeNodePtr body) {
  return make(core::i_newsym_para2,
              {leaf("C"), make(other), make(core::i_expr_sum, {idx, body}), make(core::i_nop)});
}
CodeNodePtr product(CodeNodePtr f1, CodeNodePtr f2) { return make(core::i_expr_mul, {f1, f2}); }

core::TuplePtr names(std::vector<const char*> ns) {
  std::vector<core::ElemPtr> elems;
  for (const char* n : ns) elems.push_back(core::makeNameElem(n));
  return core::Tuple::fromElems(elems);
}
const core::TuplePtr ij = names({"i", "j"});

TEST(IndexPattern, MatrixProductsAndTheirFactors) {
  struct Case {
    const char* what;
    CodeNodePtr f1, f2;
    CodeNodePtr idx;       // default: k in K
    core::TuplePtr pattern;  // default: (i, j)
    // For example, B(k,j)*A(i,k) expects 1, because the second factor uses i and so is the row
    // factor.
    int expect;            // -1 false, 0 match f1 as row, 1 match f2 as row
  };
  auto A = [] { return factor("A", {ref("i"), ref("k")}); };
  auto B = [] { return factor("B", {ref("k"), ref("j")}); };
  const Case cases[] = {
      {"A(i,k)*B(k,j)", A(), B(), nullptr, nullptr, 0},
      {"B(k,j)*A(i,k)", B(), A(), nullptr, nullptr, 1},
      {"A(i,k)*B(i,k)", A(), factor("B", {ref("i"), ref("k")}), nullptr, nullptr, -1},
      {"A(i,j)*B(k,k)", factor("A", {ref("i"), ref("j")}), factor("B", {ref("k"), ref("k")}),
       nullptr, nullptr, -1},
      {"A(k)*B(k,j): column factor alone", factor("A", {ref("k")}), B(), nullptr, nullptr, 0},
      {"A(k,j)*B(i): row factor second", factor("A", {ref("k"), ref("j")}), factor("B", {ref("i")}),
       nullptr, nullptr, 1},
      {"neither factor uses i or j", factor("A", {ref("k")}), factor("B", {ref("k")}), nullptr,
       nullptr, -1},
      {"three names in a factor", factor("A", {ref("i"), ref("k"), ref("m")}), B(), nullptr,
       nullptr, -1},
      {"summed over (k, l)", A(), B(), indexSet({leaf("k"), ref("l")}), nullptr, -1},
      {"set depends on i", A(), B(), indexSet({leaf("k")}, make(other, {ref("i")})), nullptr, 0},
      {"set depends on j", A(), B(), indexSet({leaf("k")}, make(other, {ref("j")})), nullptr, -1},
      {"summed with a condition", A(), B(),
       indexSet({leaf("k")}, nullptr, make(other, {ref("i"), number(1)})), nullptr, -1},
      {"bad reference in the set", A(), B(), indexSet({leaf("k")}, make(other, {badRef()})),
       nullptr, -1},
      {"bad reference in a factor", factor("A", {ref("i"), ref("k"), badRef()}), B(), nullptr,
       nullptr, 0},
      {"pattern of one index", A(), B(), nullptr, names({"i"}), -1},
      {"pattern of three indices", A(), B(), nullptr, names({"i", "j", "l"}), -1},
      {"pattern holds a number", A(), B(), nullptr,
       core::Tuple::fromElems({core::makeNameElem("i"), core::makeNumberElem(2)}), -1},
      {"summed pattern holds a number", A(), B(), indexSet({number(1)}), nullptr, -1},
  };
  for (const auto& c : cases) {
    const CodeNodePtr decl = declaration(c.idx ? c.idx : indexSet({leaf("k")}), product(c.f1, c.f2));
    const CodeNodePtr mark = make(other);
    // Both fields start at the same sentinel, so a refusal can be shown to leave them unchanged.
    core::IndexPatternMatch m{mark, mark};
    // When a case gives no pattern, it is matched against (i, j).
    const bool ok = core::analyzeIndexPattern(decl, c.pattern ? c.pattern : ij, m);
    EXPECT_EQ(ok, c.expect >= 0) << c.what;
    if (c.expect < 0) {
      EXPECT_EQ(m.rowFactor, mark) << c.what;
      EXPECT_EQ(m.columnFactor, mark) << c.what;
    } else {
      EXPECT_EQ(m.rowFactor, c.expect == 0 ? c.f1 : c.f2) << c.what;
      EXPECT_EQ(m.columnFactor, c.expect == 0 ? c.f2 : c.f1) << c.what;
    }
  }
}

TEST(IndexPattern, OnlyTheExactTreeShapeQualifies) {
  auto A = factor("A", {ref("i"), ref("k")});
  auto B = factor("B", {ref("k"), ref("j")});
  core::IndexPatternMatch m;
  auto good = declaration(indexSet({leaf("k")}), product(A, B));
  EXPECT_TRUE(core::analyzeIndexPattern(good, ij, m));

  // Each entry breaks one part of the good shape: a null tree, a body that is no product, a
  // product with one factor, a declaration with three children, a wrong top handler, and an index
  // set that is not built by i_idxset_new.
  const CodeNodePtr shapes[] = {
      nullptr,
      declaration(indexSet({leaf("k")}), make(other, {A, B})),   // body is no product
      declaration(indexSet({leaf("k")}), make(core::i_expr_mul, {A})),
      make(core::i_newsym_para2, {leaf("C"), make(other), good->children[2]}),
      make(other, good->children),
      declaration(make(other, {tuple({leaf("k")}), leaf("K"), make(core::i_bool_true)}),
                  product(A, B)),
  };
  for (const auto& d : shapes) EXPECT_FALSE(core::analyzeIndexPattern(d, ij, m));
  // A null pattern is refused, even for the tree that matched above.
  EXPECT_FALSE(core::analyzeIndexPattern(good, nullptr, m));
}

TEST(IndexPattern, NameListsKeepSourceOrder) {
  core::IndexNameList list;
  // Bare names and references both contribute their name, in the order they appear.
  EXPECT_TRUE(core::tupleNameList(tuple({leaf("a"), ref("b"), leaf("c")}), list));
  EXPECT_EQ(list, (core::IndexNameList{"a", "b", "c"}));
  list.clear();
  EXPECT_FALSE(core::tupleNameList(tuple({leaf("a"), number(2)}), list));
  // An element list without its enclosing tuple node is refused.
  EXPECT_FALSE(core::tupleNameList(elemList({leaf("a")}), list));

  core::NameSet set;
  // Gathering stops with false at the first reference that has no name.
  EXPECT_FALSE(core::collectLocalRefs(make(other, {ref("a"), badRef(), ref("b")}), set));
  EXPECT_EQ(set, (core::NameSet{"a"}));  // names met before the bad reference stay
  // A null tree contributes nothing and counts as success.
  EXPECT_TRUE(core::collectLocalRefs(nullptr, set));
}

TEST(IndexPattern, DeepTreesDoNotExhaustTheStack) {
  CodeNodePtr deep = ref("i");
  // Each level holds the previous tree plus a null child, 200000 levels deep. Gathering must
  // therefore step over null children and must not recurse once per level.
  for (int n = 0; n < 200000; ++n) deep = make(other, {deep, nullptr});
  core::NameSet set;
  EXPECT_TRUE(core::collectLocalRefs(deep, set));
  EXPECT_EQ(set, (core::NameSet{"i"}));
  // Released from the bottom up so the test itself does not recurse.
  while (deep && !deep->children.empty()) {
    // The next level is held before its parent's children are cleared, which keeps it alive. Each
    // node then dies with no children attached, so no destructor chain 200000 deep forms.
    CodeNodePtr next = deep->children[0];
    deep->children.clear();
    deep = next;
  }
}

}  // namespace
