/*
 * Tests for the interpreter's expression tree node and the helpers around it. They check how a
 * node's variant value and its kind index change together, how children are stored, read by kind
 * and replaced, and how values are copied between nodes. They also check what the instruction name
 * table holds. Nodes are built with CodeNode::make from a parser owner, a handler and a child
 * list, and leaf() fills one value alternative directly. The last tests check the parser a
 * Workspace builds, and how a ConnameScope opens a constraint name family and clears it again,
 * also when an exception leaves the scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Term.h"
#include "Core/build/ArithInstr.h"
#include "Core/build/MatrixInstr.h"
#include "Core/build/TermInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/data/VarDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConnameScope.h"
#include "Core/interp/ControlInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/InstructionNames.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/PrintInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/TupleInstr.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Define.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using core::CodeValue;
using testsupport::N;
using testsupport::T;

// A leaf holding v, as the parser's leaf factories make them.
template <std::size_t K, class V>
CodeNodePtr leaf(core::BaseParser* p, V v) {
  // The node starts with the no-op handler. emplace<K> then picks the alternative by index, so
  // alternatives that share a C++ type stay distinct kinds.
  auto n = CodeNode::make(p, core::i_nop);
  n->value.emplace<K>(std::move(v));
  return n;
}

// Alt<K> names the C++ type stored at kind K, for the compile-time checks below.
template <std::size_t K>
using Alt = std::variant_alternative_t<K, CodeValue>;

// The kind numbers used throughout these tests are the variant's indices. These checks fail the
// build if the alternatives change count or order, e.g. kind 1 must stay double and kind 21 the
// numeric matrix pointer.
static_assert(std::variant_size_v<CodeValue> == 30);
static_assert(std::is_same_v<Alt<1>, double>);
static_assert(std::is_same_v<Alt<2>, std::string>);
static_assert(std::is_same_v<Alt<3>, std::string_view>);
static_assert(std::is_same_v<Alt<7>, core::TermPtr>);
static_assert(std::is_same_v<Alt<11>, core::ListPtr>);
static_assert(std::is_same_v<Alt<20>, core::TermMatrixPtr>);
static_assert(std::is_same_v<Alt<21>, core::NumericMatrixPtr>);

TEST(CodeNode, KindFollowsTheValueSetters) {
  // The third argument of make is not the kind. A fresh node reports UninitializedKind until a
  // setter stores a value, and each setter then switches the kind to its alternative index: string
  // 2, number 1, name 3, void 24.
  auto n = CodeNode::make(nullptr, core::i_nop, 2);
  EXPECT_EQ(n->kind(), core::UninitializedKind);
  EXPECT_EQ(n->handler(), core::i_nop);
  n->setString("abc");
  EXPECT_EQ(n->kind(), 2);
  n->setNumber(2.5);
  EXPECT_EQ(n->kind(), 1);
  EXPECT_EQ(n->getNumber(), 2.5);
  // Reading a different alternative throws std::bad_variant_access instead of converting the
  // value.
  EXPECT_THROW(n->getString(), std::bad_variant_access);
  n->setString("x");
  EXPECT_EQ(n->getString(), "x");
  n->setName("name");
  EXPECT_EQ(n->kind(), 3);
  n->value.emplace<core::NumericMatrixKind>(std::make_shared<core::NumericMatrix>());
  EXPECT_EQ(n->kind(), 21);
  n->setVoid();
  EXPECT_EQ(n->kind(), 24);
}

TEST(CodeNode, MakeKeepsChildrenInOrderAndTheStatement) {
  core::Workspace ws("m");
  auto a = CodeNode::make(&ws.parser(), core::i_nop);
  auto b = CodeNode::make(&ws.parser(), core::i_nop);
  // A null child keeps its slot instead of being dropped, so b stays at index 2.
  auto n = CodeNode::make(&ws.parser(), core::i_expr_mul, 3, {a, nullptr, b});
  ASSERT_EQ(n->children.size(), 3u);
  EXPECT_EQ(n->children[0], a);
  EXPECT_FALSE(n->children[1]);
  EXPECT_EQ(n->children[2], b);
  EXPECT_EQ(n->owner(), &ws.parser());
}

TEST(CodeNode, InstructionsNotBuiltYetSaySo) {
  // What the handlers that are still stubs raise.
  try {
    core::instructionNotBuilt("i_example");
    ADD_FAILURE() << "no error";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::NotImplementedError);
  }
}

TEST(CodeNode, LeavesKeepTheirValueAndEvaluateToThemselves) {
  auto number = leaf<core::NumberKind>(nullptr, 2.5);
  // eval on a leaf returns the same node pointer, not a copy, so repeated evaluation sees one
  // value.
  auto first = number->eval();
  auto second = number->eval();
  EXPECT_EQ(first, number);
  EXPECT_EQ(second, number);
  EXPECT_EQ(second->getNumber(), 2.5);

  auto fresh = CodeNode::make(nullptr, core::i_nop, 3, {number, number});
  EXPECT_EQ(fresh->children.size(), 2u);
  EXPECT_EQ(fresh->kind(), core::UninitializedKind);
  // With true, the result here follows the node's own uninitialized kind rather than 17. With
  // false, kind n is named; 30 (one past the last index) and -1 both give unreachable.
  EXPECT_EQ(fresh->kindName(true, 17), "uninitialized");
  EXPECT_EQ(fresh->kindName(false, 17), "symbol");
  EXPECT_EQ(fresh->kindName(false, 29), "return");
  EXPECT_EQ(fresh->kindName(false, 30), "unreachable");
  EXPECT_EQ(fresh->kindName(false, -1), "unreachable");
  // An i_nop node with children still evaluates to a void value.
  EXPECT_EQ(fresh->eval()->kind(), core::VoidKind);

  // A node without handler is a constant: it returns itself, value untouched.
  auto constant = CodeNode::make(nullptr, nullptr);
  EXPECT_EQ(constant->eval(), constant);
  EXPECT_EQ(constant->kind(), core::UninitializedKind);
}

TEST(CodeNode, TypedChildAccessReadsOneKindByReference) {
  auto sym = std::make_shared<core::Symbol>("s", 1, core::makeSetPseudo(), 1, nullptr);
  auto parent = CodeNode::make(
      nullptr, core::i_nop, 4,
      {leaf<core::NumberKind>(nullptr, 1.5), leaf<core::StringKind>(nullptr, std::string("ab")),
       leaf<core::ConTypeKind>(nullptr, 4), leaf<core::SymbolKind>(nullptr, sym)});
  // Each typed reader evaluates child i and reads one alternative, after checking the index
  // against the child count.
  EXPECT_EQ(parent->evalChildNumber(0), 1.5);
  parent->evalChildNumber(0) = 7;  // a reference into the child's value
  EXPECT_EQ(parent->children[0]->getNumber(), 7);
  EXPECT_EQ(parent->evalChildString(1), "ab");
  EXPECT_EQ(parent->evalChildConType(2), 4);
  EXPECT_EQ(parent->evalChildSymbol(3), sym);

  // Kinds 10, 12 and 13 share a type; only the kind decides.
  EXPECT_THROW(parent->evalChildSize(2), std::bad_variant_access);
  EXPECT_THROW(parent->evalChildVarClass(2), std::bad_variant_access);
  EXPECT_THROW(parent->evalChildNumber(1), std::bad_variant_access);
  // Indices outside 0..size-1 throw std::out_of_range, for -1 as well as for the count itself.
  EXPECT_THROW(parent->evalChild(4), std::out_of_range);
  EXPECT_THROW(parent->evalChild(-1), std::out_of_range);

  auto two = CodeNode::make(nullptr, core::i_nop, 2, {parent, parent});
  EXPECT_THROW(two->evalChild(2), std::out_of_range);
  // setChild accepts null within range, while index 2 of a two-child node is refused.
  two->setChild(1, nullptr);
  EXPECT_THROW(two->setChild(2, parent), std::out_of_range);
  // An empty operand is refused, not followed.
  const std::string text = testsupport::errorText([&] { two->evalChild(1); });
  // Only the last line of the error text is matched, i.e. the error type and its message.
  EXPECT_TRUE(text.ends_with("\nLogicError: operand 1 of instruction i_nop is missing")) << text;
}

// copyValueFrom picks by source kind: a deep copy (term, tuple, bounds), a shared pointer (set,
// NDExpr) or a plain value (number). Uninitialized, symbol, define and void sources leave the
// destination unchanged, and type, mathfun, break, continue and return raise a TypeError.
TEST(CodeNode, CopyValueFromCopiesSharesOrKeepsByKind) {
  auto x = std::make_shared<core::Var>("x");
  auto term = testsupport::term({{2.0, {x}}}, 1.0);
  auto set = core::makeSetPseudo();
  auto sym = std::make_shared<core::Symbol>("s", 1, set, 1, nullptr);
  auto tuple = T({N(1), N(2)});
  auto ndexpr = std::make_shared<core::NDExpr>();
  // One bound at 1 up to plus infinity, with order 1. The copy must keep both after the source is
  // changed.
  core::NdBound bounds{{testsupport::at(1), testsupport::kPlusInf}, 1};

  auto copied = [](const CodeNodePtr& source) {
    auto dest = leaf<core::StringKind>(nullptr, std::string("kept"));
    dest->copyValueFrom(source);
    return dest;
  };

  auto fromTerm = copied(leaf<core::TermKind>(nullptr, term));
  // The pointer differs because the term was cloned, so adding 5 to the original leaves the copy's
  // constant at 1 and its single monomial.
  ASSERT_NE(fromTerm->getTerm(), term);
  term->addConstant(5);
  EXPECT_EQ(fromTerm->getTerm()->constant(), 1.0);
  EXPECT_EQ(fromTerm->getTerm()->numMonos(), 1);

  EXPECT_EQ(std::get<core::SetKind>(copied(leaf<core::SetKind>(nullptr, set))->value), set);
  EXPECT_EQ(copied(leaf<core::NDExprKind>(nullptr, ndexpr))->getNDExpr(), ndexpr);

  // The tuple is a new object whose elements compare equal to the source's.
  auto fromTuple = std::get<core::TupleKind>(copied(leaf<core::TupleKind>(nullptr, tuple))->value);
  EXPECT_NE(fromTuple, tuple);
  EXPECT_TRUE(std::ranges::equal(fromTuple->elems(), tuple->elems()));

  auto boundSource = leaf<core::NdBoundKind>(nullptr, bounds);
  auto fromBounds = copied(boundSource);
  // Writing 9 into the source after copying shows that the bound struct was copied by value.
  std::get<core::NdBoundKind>(boundSource->value).bounds[0].value = 9;
  const auto& copy = std::get<core::NdBoundKind>(fromBounds->value);
  EXPECT_EQ(copy.bounds[0].value, 1);
  EXPECT_EQ(copy.order, 1);

  EXPECT_EQ(copied(leaf<core::NumberKind>(nullptr, 3.0))->getNumber(), 3.0);
  const CodeNodePtr kept[] = {CodeNode::make(nullptr, core::i_nop),
                              leaf<core::SymbolKind>(nullptr, sym),
                              leaf<core::DefKind>(nullptr, std::make_shared<core::Define>("f", 0)),
                              leaf<core::VoidKind>(nullptr, core::VoidValue{})};
  // Each of these sources leaves the destination's string in place, so its kind does not change.
  for (const auto& keeps : kept)
    EXPECT_EQ(copied(keeps)->getString(), "kept") << keeps->kindName(true, 0);

  const std::pair<CodeNodePtr, const char*> refused[] = {
      {leaf<core::TypeKind>(nullptr, core::TypeValue{}), "type"},
      {leaf<core::MathFunKind>(nullptr, core::MathFunValue{}), "mathfun"},
      {leaf<core::BreakKind>(nullptr, core::BreakValue{}), "break"},
      {leaf<core::ContinueKind>(nullptr, core::ContinueValue{}), "continue"},
      {leaf<core::ReturnKind>(nullptr, core::ReturnValue{}), "return"},
  };
  for (const auto& [source, name] : refused) {
    auto dest = CodeNode::make(nullptr, core::i_nop);
    // errorText captures the message, and only the fragment naming the kind is matched.
    const std::string text = testsupport::errorText([&] { dest->copyValueFrom(source); });
    EXPECT_NE(text.find(std::string("TypeError: cannot copy a value of kind '") + name + "'"),
              std::string::npos)
        << text;
  }
}

// The table has one row per handler with its name and a dumped flag: 189 rows, all handlers and
// names distinct, and 168 rows dumped.
TEST(CodeNode, TheNameTableHoldsEveryHandlerOnce) {
  const auto table = core::instructionTable();
  EXPECT_EQ(table.size(), 189u);
  std::set<CodeNode::Handler> handlers;
  std::set<std::string> names;
  std::size_t dumped = 0;
  for (const auto& row : table) {
    handlers.insert(row.handler);
    names.insert(row.name);
    dumped += row.dumped;
  }
  EXPECT_EQ(handlers.size(), 189u);  // distinct functions, none folded into another
  EXPECT_EQ(names.size(), 189u);
  EXPECT_EQ(dumped, 168u);
  EXPECT_STREQ(core::instructionName(core::i_print), "i_print");
  // A null handler has no name and yields nullptr, not an empty string.
  EXPECT_EQ(core::instructionName(nullptr), nullptr);
  testsupport::expectError([] { core::instructionNotBuilt("i_print"); },
                           core::NotImplementedError,
                           "NotImplementedError: instruction i_print is not built yet");

  // Each stub names its own row. Rows built since answer otherwise, which
  // this does not check; the norms of variable expressions refuse with a
  // message of their own.
  core::Workspace ws("m");
  // Each handler is called on a bare node without children. NotImplementedError must carry the
  // row's own name; other core errors and any std::exception are ignored.
  for (const auto& row : table) {
    if (row.handler == core::i_term_norm1 || row.handler == core::i_term_norm2) continue;
    try {
      // The node goes straight to the handler, without eval.
      row.handler(CodeNode::make(&ws.parser(), row.handler));
    } catch (const core::Exception& e) {
      if (e.code() == core::NotImplementedError) {
        EXPECT_EQ(e.message(), std::string("instruction ") + row.name + " is not built yet");
      }
    } catch (const std::exception&) {
    }
  }
}

// A workspace's parser points back at its store and at the workspace. It starts with one scope at
// index 0, depth 0, size 0 and a name counter of 1.
TEST(BaseParser, TheWorkspaceBuildsItOverItsStore) {
  core::Workspace ws("m");
  core::BaseParser& p = ws.parser();
  EXPECT_EQ(p.store(), &ws.store());
  EXPECT_EQ(p.workspace(), &ws);
  EXPECT_EQ(p.scopeCount(), 1u);
  EXPECT_EQ(p.currentScope(), 0);
  EXPECT_EQ(p.depth(), 0u);
  EXPECT_EQ(p.size(), 0u);
  EXPECT_EQ(p.connames().counter(), 1);
}

TEST(ConnameScope, OpensAFamilyAndClosesItAlsoOnErrors) {
  core::Workspace ws("m");
  core::BaseParser& p = ws.parser();
  {
    // A free family gives freeFlag 1 and becomes the current family, whose first member takes the
    // suffix _1.
    core::ConnameScope scope(&p, "c");
    EXPECT_EQ(scope.freeFlag(), 1);
    EXPECT_EQ(p.connames().name(), "c");
    EXPECT_EQ(p.connames().makeName(), "c_1");
    p.connames().nextIndex();
  }
  // Leaving the scope clears the family and the last name, but the counter, advanced once by
  // nextIndex, stays at 2.
  EXPECT_EQ(p.connames().name(), "");
  EXPECT_EQ(p.connames().lastName(), "");
  EXPECT_EQ(p.connames().counter(), 2);

  try {
    // The family _ is replaced by a generated anonymous name. Throwing out of the try block still
    // runs the destructor, which clears the family.
    core::ConnameScope scope(&p, "_");
    EXPECT_EQ(p.connames().name(), "_QIRO_ANON_CONS_1");
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(p.connames().name(), "");

  {
    // With false as the third argument the scope opens nothing, so freeFlag is 0 and no family is
    // set.
    core::ConnameScope inactive(&p, "d", false);
    EXPECT_EQ(inactive.freeFlag(), 0);
    EXPECT_EQ(p.connames().name(), "");
  }

  // A constraint e_1 already in the store means family e is not free, so freeFlag is 0.
  ws.store().makeCons("e_1");
  core::ConnameScope taken(&p, "e");
  EXPECT_EQ(taken.freeFlag(), 0);
}

}  // namespace
