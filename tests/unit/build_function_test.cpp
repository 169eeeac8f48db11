// Nonlinear functions of variable expressions run from model text: the
// auxiliary variables that stand for a function of a term or of each cell of
// a term matrix, the tensor monomial of a function of a tensor expression,
// the name tables and the refusals.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/FunctionInstr.h"
#include "Core/interp/CodeNode.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Symbol.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/StoreText.h"
#include "support/TermText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using testsupport::auxVariables;
using testsupport::errorMessage;
using testsupport::ModelText;
using testsupport::termOf;
using testsupport::termText;

// Runs model text through a workspace and checks that each nonlinear function of a variable
// expression is replaced by two defined auxiliary variables: a "t" variable holding the argument
// term and an "r" variable holding the function code applied to it. A function of a term matrix
// repeats this for every cell, while in tensor mode the operand becomes one auxiliary tensor
// variable inside a single monomial. The tests also read the name-to-code tables and the error
// messages for refused functions and operands. In this first case, x = 8 makes sqrt(8 + 1) = 3, so
// the row body follows the two definitions.
TEST(FunctionText, FunctionOfATermIsTwoDefinedVariables) {
  ModelText m;
  m.run("var x >= 0; subto n: sqrt(x + 1) <= 3;");
  EXPECT_EQ(auxVariables(m.ws),
            "@@n_1_r_1 c4 := 1 f4:@@n_1_t_0\n"
            "@@n_1_t_0 c4 := 1 x | 1\n");
  EXPECT_EQ(testsupport::storeRows(m.ws.store()), "n_1: @@n_1_r_1 <= 3\n");
  // Not entered in "@@"; the row is an ordinary member of its family.
  EXPECT_EQ(m.ws.symbols().find("@@")->entries().size(), 0u);
  EXPECT_EQ(m.ws.symbols().find("n")->entries().size(), 1u);
  // The row's value follows the definitions.
  m.ws.store().variables.at("x")->val = 8;
  EXPECT_DOUBLE_EQ(m.ws.store().findCons("n_1")->bodyValue(), 3.0);
}

TEST(FunctionText, NamesGiveTheirCodes) {
  const struct {
    const char* name;
    const char* result;
    const char* function;
    const char* argument;
  } cases[] = {
      {"exp", "1 @@e_1_r_1", "1 f3:@@e_1_t_0", "1 x | 2"},
      {"sqrt", "1 @@e_1_r_1", "1 f4:@@e_1_t_0", "1 x | 2"},
      {"log10", "1 @@e_1_r_1", "1 f5:@@e_1_t_0", "1 x | 2"},
      {"log", "1 @@e_1_r_1", "1 f6:@@e_1_t_0", "1 x | 2"},
      {"ln", "1 @@e_1_r_1", "1 f6:@@e_1_t_0", "1 x | 2"},
      {"sin", "1 @@e_1_r_1", "1 f7:@@e_1_t_0", "1 x | 2"},
      {"cos", "1 @@e_1_r_1", "1 f8:@@e_1_t_0", "1 x | 2"},
      {"tan", "1 @@e_1_r_1", "1 f9:@@e_1_t_0", "1 x | 2"},
      {"asin", "1 @@e_1_r_1", "1 f10:@@e_1_t_0", "1 x | 2"},
      {"acos", "1 @@e_1_r_1", "1 f11:@@e_1_t_0", "1 x | 2"},
      {"atan", "1 @@e_1_r_1", "1 f12:@@e_1_t_0", "1 x | 2"},
      {"atan2", "1 @@e_1_r_1", "1 f13:@@e_1_t_0", "1 x | 2"},
      {"sinh", "1 @@e_1_r_1", "1 f14:@@e_1_t_0", "1 x | 2"},
      {"cosh", "1 @@e_1_r_1", "1 f15:@@e_1_t_0", "1 x | 2"},
      {"tanh", "1 @@e_1_r_1", "1 f16:@@e_1_t_0", "1 x | 2"},
      {"asinh", "1 @@e_1_r_1", "1 f17:@@e_1_t_0", "1 x | 2"},
      {"acosh", "1 @@e_1_r_1", "1 f18:@@e_1_t_0", "1 x | 2"},
      {"atanh", "1 @@e_1_r_1", "1 f19:@@e_1_t_0", "1 x | 2"},
      {"abs", "1 @@e_1_r_1", "1 f20:@@e_1_t_0", "1 x | 2"},
      {"fabs", "1 @@e_1_r_1", "1 f20:@@e_1_t_0", "1 x | 2"},
      {"sgn", "1 @@e_1_r_1", "1 f21:@@e_1_t_0", "1 x | 2"},
      {"pow", "1 @@e_1_r_1", "1 f22:@@e_1_t_0", "1 x | 2"},
      // The other logarithms become the natural one.
      {"log2", "1.4426950408889634 @@e_1_r_1", "1 f6:@@e_1_t_0", "1 x | 2"},
      {"logb", "1.4426950408889634 @@e_1_r_1", "1 f6:@@e_1_t_0", "1 x | 2"},
      {"log1p", "1 @@e_1_r_1", "1 f6:@@e_1_t_0", "1 x | 3"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ModelText m;
    // Every case uses the argument x + 2 so that the log1p row, whose argument constant becomes 3,
    // is easy to tell apart from the rest.
    m.run(fmt::format("var x; let e = {}(x + 2);", k.name));
    EXPECT_EQ(termOf(m, "e"), k.result);
    EXPECT_EQ(auxVariables(m.ws), fmt::format("@@e_1_r_1 c4 := {}\n@@e_1_t_0 c4 := {}\n",
                                              k.function, k.argument));
  }
  // A return of 0 means refusal: floor has no math code, and log10 has no tensor code even though
  // it has a math code.
  EXPECT_EQ(core::mathFunctionCode("sgnpow"), 23u);
  EXPECT_EQ(core::mathFunctionCode("floor"), 0u);
  EXPECT_EQ(core::tensorFunctionCode("sqrt"), 1u);
  EXPECT_EQ(core::tensorFunctionCode("tr"), 32u);
  EXPECT_EQ(core::tensorFunctionCode("log10"), 0u);
}

TEST(FunctionText, OperandsThatBelongToOthersAreCopied) {
  ModelText m;
  // Each function call takes two counter values, t before r, and the counter runs on across
  // statements: e takes 0 and 1, f takes 2 and 3, g takes 4 and 5.
  m.run("var x; let a = x + 1; let e = log1p(a); let f = log1p(x); let g = log1p(x + 1);");
  EXPECT_EQ(termOf(m, "a"), "1 x | 1");
  // a still reads x | 1 after log1p(a) built x | 2, so the operand was copied rather than changed
  // in place.
  m.run("let h = x;");
  EXPECT_EQ(termOf(m, "h"), "1 x");
  EXPECT_EQ(auxVariables(m.ws),
            "@@e_1_r_1 c4 := 1 f6:@@e_1_t_0\n"
            "@@e_1_t_0 c4 := 1 x | 2\n"
            "@@f_1_r_3 c4 := 1 f6:@@f_1_t_2\n"
            "@@f_1_t_2 c4 := 1 x | 1\n"
            "@@g_1_r_5 c4 := 1 f6:@@g_1_t_4\n"
            "@@g_1_t_4 c4 := 1 x | 2\n");
}

TEST(FunctionText, TermMatrixCellByCell) {
  ModelText m;
  m.run("var X(2, 3); subto n: sqrt(X) <= 3;");
  std::string expected;
  for (int i = 0; i < 6; ++i)
    expected += fmt::format("n_{}: @@n_1{}_r_{} <= 3\n", i + 1, i, 2 * i + 1);
  EXPECT_EQ(testsupport::storeRows(m.ws.store()), expected);
  EXPECT_EQ(termText(*m.ws.store().variables.at("@@n_15_t_10")->definition()), "1 X@@5");
  EXPECT_EQ(termText(*m.ws.store().variables.at("@@n_15_r_11")->definition()), "1 f4:@@n_15_t_10");
  // The counter continues after the 12 values taken by n, so cells 0 to 3 of F take 12 to 19 and
  // cell 4 takes t_20 and r_21.
  m.run("let F = log1p(X);");
  const core::TermMatrixPtr f = m.value("F")->getTermMatrix();
  EXPECT_EQ(f->shape->dims, (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(f->storageShape->dims, (std::vector<uint64_t>{2, 3}));
  // The two shapes hold equal dims but are separate objects.
  EXPECT_NE(f->shape, f->storageShape);
  ASSERT_EQ(f->cells.size(), 6u);
  EXPECT_EQ(termText(*f->cells[4]), "1 @@F_14_r_21");
  EXPECT_EQ(termText(*m.ws.store().variables.at("@@F_14_t_20")->definition()), "1 X@@4 | 1");
  // X itself is unchanged.
  m.run("let Y = X;");
  EXPECT_EQ(termText(*m.value("Y")->getTermMatrix()->cells[4]), "1 X@@4");
}

TEST(FunctionText, TensorOperandIsOneTensorVariable) {
  ModelText m;
  // Tensor mode; the same function text below builds a tensor monomial instead of store variables.
  m.ws.parser().setMode(1);
  m.run("var V(3);");
  const std::size_t storeVariables = m.ws.store().variables.size();
  const core::TensorModel& tensors = m.ws.store().tensorModel;
  // Read through a reference, so it still reflects the tensor model after the later run.
  const uint64_t before = tensors.auxCounter;
  m.run("let E = sqrt(V);");
  EXPECT_EQ(m.ws.store().variables.size(), storeVariables);
  EXPECT_EQ(tensors.auxCounter, before + 1);
  const core::NDExprPtr e = m.value("E")->getNDExpr();
  ASSERT_EQ(e->getMonos().size(), 1u);
  const core::NDMonoPtr& mono = e->getMonos()[0];
  EXPECT_EQ(mono->getFunction(), uint32_t(core::TF_SQRT));
  // The monomial carries no coefficient.
  EXPECT_FALSE(mono->getCoef());
  ASSERT_EQ(mono->getFactors().size(), 1u);
  const core::NDVarPtr& aux = mono->getFactors()[0];
  EXPECT_EQ(aux->getName(), fmt::format("QIRO_TENSOR_GRAPH_AUX_VAR_{}", before + 1));
  EXPECT_EQ(aux->getKind(), uint32_t(core::NDVar::Auxiliary));
  EXPECT_TRUE(tensors.variables.count(aux->getName()));
  // log10 has no tensor code, so the same name that works on a scalar term is refused here.
  EXPECT_EQ(m.failure("let G = log10(V);"),
            "NameError: function 'log10' is not supported on variable expressions");
}

TEST(FunctionText, Refusals) {
  ModelText m;
  m.run("var x; var X(2, 2);");
  for (const char* statement : {"let e = floor(x);", "let e = cbrt(x + 1);", "let e = tr(X);"}) {
    // Offset 8 skips the "let e = " prefix, leaving the text up to '(' as the function name.
    const std::string name = std::string(statement).substr(8, std::string(statement).find('(') - 8);
    EXPECT_EQ(m.failure(statement),
              "NameError: function '" + name + "' is not supported on variable expressions");
  }
  // A refused statement leaves the auxiliary counter untouched, so nothing was half-built.
  EXPECT_EQ(m.ws.store().auxVarCounter(), 0);
  // An operand of another kind, on a tree built by hand.
  testsupport::TreeBuilder t;
  // A plain number operand is neither a term nor a matrix nor a tensor expression, so evaluation
  // raises a TypeError.
  const CodeNodePtr fun = t.node(core::i_vexpr_fun, {t.name("sqrt"), t.number(2)});
  EXPECT_EQ(errorMessage([&] { fun->eval(); }),
            "TypeError: unsupported operand type(s) for function 'sqrt': 'number'");
}

TEST(FunctionText, ParameterOfPowAndCodesFromNumbers) {
  // A third child gives the exponent of pow; a number node names the code.
  testsupport::TreeBuilder t;
  t.ws.eval("var x;");
  auto term = std::make_shared<core::Term>();
  term->addVarMono(t.ws.store().variables.at("x"), 1.0, MF_PRODUCT);
  // Each call clones the term, so every node owns its own operand.
  const auto operand = [&] {
    CodeNodePtr n = t.node(core::i_nop);
    n->setTerm(term->clone());
    return n;
  };
  // pow takes the third child 3 as the coefficient of its result, giving 3 f22, whereas sin
  // ignores the same child and keeps coefficient 1.
  t.node(core::i_vexpr_fun, {t.name("pow"), operand(), t.number(3)})->eval();
  t.node(core::i_vexpr_fun, {t.name("sin"), operand(), t.number(3)})->eval();
  // A number as the first child gives the code directly; 8.9 comes out as code 8, the cos code, as
  // the expected f8 shows.
  t.node(core::i_vexpr_fun, {t.number(8.9), operand()})->eval();
  // Nodes built by hand have no row family, so the names begin with "@@_1".
  EXPECT_EQ(auxVariables(t.ws),
            "@@_1_r_1 c4 := 3 f22:@@_1_t_0\n"
            "@@_1_r_3 c4 := 1 f7:@@_1_t_2\n"
            "@@_1_r_5 c4 := 1 f8:@@_1_t_4\n"
            "@@_1_t_0 c4 := 1 x\n"
            "@@_1_t_2 c4 := 1 x\n"
            "@@_1_t_4 c4 := 1 x\n");
}

}  // namespace
