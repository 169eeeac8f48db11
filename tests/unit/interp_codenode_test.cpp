#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "Core/algebra/NumericMatrix.h"
#include "Core/build/ArithInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConnameScope.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

namespace {

using core::CodeNode;
using core::CodeValue;

template <std::size_t K>
using Alt = std::variant_alternative_t<K, CodeValue>;

static_assert(std::variant_size_v<CodeValue> == 30);
static_assert(std::is_same_v<Alt<1>, double>);
static_assert(std::is_same_v<Alt<2>, std::string>);
static_assert(std::is_same_v<Alt<3>, std::string_view>);
static_assert(std::is_same_v<Alt<7>, core::TermPtr>);
static_assert(std::is_same_v<Alt<11>, core::ListPtr>);
static_assert(std::is_same_v<Alt<20>, core::TermMatrixPtr>);
static_assert(std::is_same_v<Alt<21>, core::NumericMatrixPtr>);

TEST(CodeNode, KindFollowsTheValueSetters) {
  auto n = CodeNode::make(nullptr, core::i_nop, 2);
  EXPECT_EQ(n->kind(), core::UninitializedKind);
  EXPECT_EQ(n->handler(), core::i_nop);
  n->setString("abc");
  EXPECT_EQ(n->kind(), 2);
  n->setNumber(2.5);
  EXPECT_EQ(n->kind(), 1);
  EXPECT_EQ(n->getNumber(), 2.5);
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
  auto n = CodeNode::make(&ws.parser(), core::i_expr_mul, 3, {a, nullptr, b});
  ASSERT_EQ(n->children.size(), 3u);
  EXPECT_EQ(n->children[0], a);
  EXPECT_FALSE(n->children[1]);
  EXPECT_EQ(n->children[2], b);
  EXPECT_EQ(n->owner(), &ws.parser());
}

TEST(CodeNode, InstructionsNotBuiltYetSaySo) {
  const CodeNode::Handler handlers[] = {
      core::i_nop,        core::i_local_deref, core::i_elem_list_new, core::i_elem_list_add,
      core::i_tuple_new,  core::i_idxset_new,  core::i_expr_sum,      core::i_expr_mul,
      core::i_newsym_para2, core::i_bool_true,
  };
  for (auto h : handlers) {
    auto n = CodeNode::make(nullptr, h);
    try {
      h(n);
      ADD_FAILURE() << "no error";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), core::NotImplementedError);
    }
  }
}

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
    core::ConnameScope scope(&p, "c");
    EXPECT_EQ(scope.freeFlag(), 1);
    EXPECT_EQ(p.connames().name(), "c");
    EXPECT_EQ(p.connames().makeName(), "c_1");
    p.connames().nextIndex();
  }
  EXPECT_EQ(p.connames().name(), "");
  EXPECT_EQ(p.connames().lastName(), "");
  EXPECT_EQ(p.connames().counter(), 2);

  try {
    core::ConnameScope scope(&p, "_");
    EXPECT_EQ(p.connames().name(), "_QIRO_ANON_CONS_1");
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(p.connames().name(), "");

  {
    core::ConnameScope inactive(&p, "d", false);
    EXPECT_EQ(inactive.freeFlag(), 0);
    EXPECT_EQ(p.connames().name(), "");
  }

  ws.store().makeCons("e_1");
  core::ConnameScope taken(&p, "e");
  EXPECT_EQ(taken.freeFlag(), 0);
}

}  // namespace
