// Variable expressions run from model text: sums and differences, constant
// coefficients, products and quotients through auxiliary variables,
// negation, powers and sums over index sets; the operand copy rule that
// keeps stored expressions unchanged; long chains.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/TermInstr.h"
#include "Core/build/TermOperands.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/LogicInstr.h"
#include "Core/model/LpWriter.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SetRange.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"
#include "support/TermText.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using testsupport::auxVariables;
using testsupport::monoText;
using testsupport::ModelText;
using testsupport::termOf;
using testsupport::termText;
using testsupport::TreeBuilder;

const char* kDeclarations = "set I := {1, 2, 3}; var x; var y; var z; var w[I];";

TEST(TermArithmetic, ExpressionsGiveTheirTerms) {
  const struct {
    const char* expression;
    const char* term;
  } cases[] = {
      // Source order, no merging, constants gathered.
      {"x + 2*y - z + 3", "1 x, 2 y, -1 z | 3"},
      {"x - x", "1 x, -1 x"},
      {"3 - x", "-1 x | 3"},
      {"x - 3", "1 x | -3"},
      {"2 + 3 + x", "1 x | 5"},
      {"x + 2 + 3", "1 x | 5"},
      {"x - (y - z)", "1 x, -1 y, 1 z"},
      {"(x + 1) - (y + 2)", "1 x, -1 y | -1"},
      {"-(x + y) + 1", "-1 x, -1 y | 1"},
      {"- - x", "1 x"},
      {"+x", "1 x"},
      // Constant factors either side; a divisor is a reciprocal factor.
      {"2*x", "2 x"},
      {"x*2", "2 x"},
      {"x/2", "0.5 x"},
      {"2*3*x", "6 x"},
      {"x*2*3", "6 x"},
      {"x/4*2", "0.5 x"},
      {"0*x", ""},
      {"(x + 1)*0", ""},
      {"-x", "-1 x"},
      {"2*(x - y + 1)", "2 x, -2 y | 2"},
      // A product of two single monomials is one monomial.
      {"x*y", "1 x*y"},
      {"2*x*(3*y)", "6 x*y"},
      // Sums over index sets: members in set order, only those that pass.
      {"sum {i in I with i > 1} w[i]", "1 w@@[2], 1 w@@[3]"},
      {"sum {i in I with i > 5} w[i]", ""},
      {"sum {i in I} (x + i)", "1 x, 1 x, 1 x | 6"},
      {"sum {i in I} 2*w[i] + y", "2 w@@[1], 2 w@@[2], 2 w@@[3], 1 y"},
      {"sum {i in I} { w[i] - i }", "1 w@@[1], 1 w@@[2], 1 w@@[3] | -6"},
      // A subscripted variable read again in each pass, by every operation.
      {"sum {i in I} (w[i] - 2*w[i] + w[4 - i])",
       "1 w@@[1], -2 w@@[1], 1 w@@[3], 1 w@@[2], -2 w@@[2], 1 w@@[2], 1 w@@[3], -2 w@@[3], "
       "1 w@@[1]"},
      {"sum {i in I} -w[i]", "-1 w@@[1], -1 w@@[2], -1 w@@[3]"},
      {"sum {i in I} w[i]*w[i]", "1 w@@[1]*w@@[1], 1 w@@[2]*w@@[2], 1 w@@[3]*w@@[3]"},
      {"sum {i in I with i < 3} sum {j in I with j > i} w[i]*w[j]",
       "1 w@@[1]*w@@[2], 1 w@@[1]*w@@[3], 1 w@@[2]*w@@[3]"},
      // Conditional expressions: a constant branch becomes a term.
      {"if 1 > 0 then x else y end", "1 x"},
      {"if 1 < 0 then x else 4 end", " | 4"},
      {"if 1 > 0 then 2 else y + 1 end", " | 2"},
      {"expectation(x + 1)", "1 x | 1"},
  };
  for (const auto& c : cases) {
    ModelText m;
    m.run(kDeclarations);
    m.run(std::string("let r = ") + c.expression + ";");
    EXPECT_EQ(termOf(m, "r"), c.term) << c.expression;
  }
}

TEST(TermArithmetic, StoredExpressionsStayAsTheyWere) {
  // Every operation that reads s as an operand leaves s's own term alone,
  // whichever side it stands on.
  const struct {
    const char* expression;
    const char* term;
  } cases[] = {
      {"s + x", "1 x, 2 y, 1 x | 1"},
      {"x + s", "1 x, 1 x, 2 y | 1"},
      {"s - x", "1 x, 2 y, -1 x | 1"},
      {"x - s", "1 x, -1 x, -2 y | -1"},
      {"s + s", "1 x, 2 y, 1 x, 2 y | 2"},
      {"s + 1", "1 x, 2 y | 2"},
      {"1 - s", "-1 x, -2 y"},
      {"s - 1", "1 x, 2 y"},
      {"(x + z) - s", "1 x, 1 z, -1 x, -2 y | -1"},
      {"-s", "-1 x, -2 y | -1"},
      {"2*s", "2 x, 4 y | 2"},
      {"s/2", "0.5 x, 1 y | 0.5"},
      {"(s)*3", "3 x, 6 y | 3"},
      {"sum {i in I} s", "1 x, 2 y, 1 x, 2 y, 1 x, 2 y | 3"},
      {"if 1 > 0 then s else x end", "1 x, 2 y | 1"},
  };
  ModelText m;
  m.run(kDeclarations);
  m.run("let s = x + 2*y + 1;");
  for (const auto& c : cases) {
    m.run(std::string("let t = ") + c.expression + ";");
    EXPECT_EQ(termOf(m, "t"), c.term) << c.expression;
    EXPECT_EQ(termOf(m, "s"), "1 x, 2 y | 1") << c.expression;
  }
  // Products and quotients keep their operands as definitions; s still
  // reads the same afterwards.
  for (const char* expression : {"s*x", "s*s", "s/x", "x/s", "3/s", "s^2"}) {
    m.run(std::string("let t = ") + expression + ";");
    EXPECT_EQ(termOf(m, "s"), "1 x, 2 y | 1") << expression;
  }
  // An assignment of a plain name shares the stored value; both stay.
  m.run("let u = s; let v = u - s;");
  EXPECT_EQ(termOf(m, "u"), "1 x, 2 y | 1");
  EXPECT_EQ(termOf(m, "v"), "1 x, 2 y, -1 x, -2 y");
  // Assignments in a list run in order and register the kind at once.
  m.run("a = x + 1, b = a * 2;");
  EXPECT_EQ(termOf(m, "b"), "2 x | 2");
  EXPECT_EQ(termOf(m, "a"), "1 x | 1");
}

TEST(TermArithmetic, PowersMakeAuxiliaryVariables) {
  ModelText m;
  m.run("var x; var y;");
  m.run("let p = x^2;");
  EXPECT_EQ(termOf(m, "p"), "1 @@_r_pow_0");
  EXPECT_EQ(auxVariables(m.ws), "@@_r_pow_0 c4 := 2 f22:x\n");
  m.run("let q = (x + y)^3;");
  EXPECT_EQ(termOf(m, "q"), "1 @@_r_pow_2");
  EXPECT_EQ(auxVariables(m.ws),
            "@@_r_pow_0 c4 := 2 f22:x\n"
            "@@_r_pow_2 c4 := 3 f22:@@_t_pow_1\n"
            "@@_t_pow_1 c4 := 1 x, 1 y\n");
  // The zeroth power is the constant 1 and makes nothing; the first still
  // makes its variable. A scaled variable is not a single variable.
  m.run("let a = x^0; let b = (x + y)^0;");
  EXPECT_EQ(termOf(m, "a"), " | 1");
  EXPECT_EQ(termOf(m, "b"), " | 1");
  EXPECT_EQ(m.ws.store().powCounter(), 3);
  m.run("let c = x^1; let d = (2*x)**0.5; let e = x .^ 3;");
  EXPECT_EQ(termOf(m, "c"), "1 @@_r_pow_3");
  EXPECT_EQ(termOf(m, "d"), "1 @@_r_pow_5");
  EXPECT_EQ(termOf(m, "e"), "1 @@_r_pow_6");
  EXPECT_EQ(m.ws.store().powCounter(), 7);
  // A sign applies to the whole power; the exponent is a constant factor.
  m.run("let n = -x^2; let k = x^2^3;");
  EXPECT_EQ(termOf(m, "n"), "-1 @@_r_pow_7");
  EXPECT_EQ(auxVariables(m.ws).find("@@_r_pow_8 c4 := 8 f22:x\n") != std::string::npos, true);

  // The values follow the definitions.
  m.ws.store().variables.at("x")->val = 3;
  m.ws.store().variables.at("y")->val = 1;
  EXPECT_DOUBLE_EQ(m.value("q")->getTerm()->value(), 64);
  EXPECT_DOUBLE_EQ(m.value("d")->getTerm()->value(), std::sqrt(6.0));

  // The exponent must be a number.
  EXPECT_EQ(m.failure("let f = x^\"a\";"), "TypeError: an operand of this statement has an unsupported type");
}

TEST(TermArithmetic, ProductsAndQuotientsThroughAuxiliaryVariables) {
  ModelText m;
  m.run("var x; var y;");
  m.run("let r = x*y;");
  EXPECT_EQ(termOf(m, "r"), "1 x*y");
  EXPECT_EQ(auxVariables(m.ws), "");
  // Quotients are named in the assignment's naming scope.
  m.run("let d = x / y;");
  EXPECT_EQ(termOf(m, "d"), "1 @@d_1_a_0*@@d_1_b_frac_2");
  m.run("let f = 3 / y;");
  EXPECT_EQ(termOf(m, "f"), "1 @@f_1_b_frac_4");
  EXPECT_EQ(auxVariables(m.ws),
            "@@d_1_a_0 c4 := 1 x\n"
            "@@d_1_b_1 c4 := 1 y\n"
            "@@d_1_b_frac_2 c4 := 1 f24:@@d_1_b_1\n"
            "@@f_1_b_frac_4 c4 := 3 f24:@@f_1_frac_3\n"
            "@@f_1_frac_3 c4 := 1 y\n");
  // Products of sums go through their own auxiliary variables.
  m.run("let g = (x + 1) * (y - 1);");
  m.ws.store().variables.at("x")->val = 6;
  m.ws.store().variables.at("y")->val = 3;
  EXPECT_DOUBLE_EQ(m.value("d")->getTerm()->value(), 2);
  EXPECT_DOUBLE_EQ(m.value("f")->getTerm()->value(), 1);
  EXPECT_DOUBLE_EQ(m.value("g")->getTerm()->value(), 14);
  EXPECT_DOUBLE_EQ(m.value("r")->getTerm()->value(), 18);
}

TEST(TermArithmetic, OperandErrors) {
  // Hand-built trees: a set stands where a term or a number belongs.
  TreeBuilder t;
  const auto set = [&] { return t.set(core::makeSetPseudo()); };
  const auto term = [&] {
    CodeNodePtr leaf = t.node(core::i_nop);
    leaf->setTerm(core::makeTerm());
    return leaf;
  };
  const struct {
    CodeNodePtr node;
    const char* error;
  } cases[] = {
      {t.node(core::i_term_add, {term(), set()}),
       "TypeError: unsupported operand type(s) for +: 'term' and 'set'"},
      {t.node(core::i_term_sub, {term(), set()}),
       "TypeError: unsupported operand type(s) for -: 'term' and 'set'"},
      {t.node(core::i_term_add, {t.p().makeStringNode("a"), term()}),
       "TypeError: unsupported operand type(s) for +: 'string' and 'term'"},
      {t.node(core::i_term_mul, {term(), set()}),
       "TypeError: unsupported operand type(s) for * : 'term' and 'set'"},
      {t.node(core::i_term_coeff, {set(), term()}),
       "TypeError: unsupported operand type(s) for coeff: 'set' and 'term'"},
      {t.node(core::i_term_neg, {set()}), "TypeError: unsupported operand type(s) for -: 'set'"},
      {t.node(core::i_term_neg, {t.number(1)}),
       "TypeError: unsupported operand type(s) for -: 'number'"},
      {t.node(core::i_term_expr, {term()}), "TypeError: unsupported operand type: 'term'"},
      {t.node(core::i_term_power, {set(), t.number(2)}),
       "TypeError: unsupported operand type(s) for '^' operator or pow() function : 'set'"},
  };
  for (const auto& c : cases) {
    const std::string text = testsupport::errorText([&] { c.node->eval(); });
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.error);
    // Positioned at the statement.
    EXPECT_NE(text.find("<stdin>"), std::string::npos) << text;
    // The node keeps no value from an earlier evaluation.
    EXPECT_EQ(c.node->kind(), core::UninitializedKind) << c.error;
  }
  // A term where a number or a term is read: the typed access fails.
  EXPECT_THROW(t.node(core::i_term_frac, {term(), term()})->eval(), std::bad_variant_access);
  EXPECT_THROW(t.node(core::i_term_div, {term(), t.number(2)})->eval(), std::bad_variant_access);
  EXPECT_THROW(t.node(core::i_term_sum, {t.idxSet(t.tuple({t.name("i")}),
                                                  std::make_shared<core::SetRange>(1, 2, 1),
                                                  t.node(core::i_bool_true)),
                                         t.number(1)})
                   ->eval(),
               std::bad_variant_access);
  EXPECT_THROW(t.node(core::i_term_add, {term()})->eval(), std::out_of_range);
}

TEST(TermArithmetic, VarianceIsRefusedAndExpectationIsTheOperand) {
  ModelText m;
  m.run("var x;");
  const std::string text = testsupport::errorText([&] { m.run("let v = variance(x);"); });
  EXPECT_NE(text.find("line 1"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "NotImplementedError: variance is not supported");
  EXPECT_FALSE(m.ws.parser().findNamedValue("v").value);
  m.run("let e = expectation(x);");
  EXPECT_EQ(termOf(m, "e"), "1 x");
}

// The cell texts of a term matrix, separated by "; ".
std::string cellsText(const core::TermMatrix& m) {
  std::string text;
  for (const core::TermPtr& cell : m.cells) text += (text.empty() ? "" : "; ") + termText(*cell);
  return text;
}

// The model's LP file from its "Subject to" line on.
static std::string lpRows(ModelText& m) {
  const std::string text = testsupport::written(
      [&](std::FILE* f) { core::writeLp(m.ws.store(), f, 0, ""); });
  return text.substr(text.find("Subject to"));
}

// Rows of a family whose chains mix variables, parameter entries and
// constants in every arrangement, as the LP file shows them: the order of
// first appearance, repeated variables merged, zero coefficients dropped,
// single-variable rows as bounds, and rows that grow and shrink from one
// member to the next.
TEST(TermArithmetic, RowsOfChainsAreWrittenAsBefore) {
  ModelText m;
  m.run(
      "set I := 1 .. 3; param p[I] := <1> 2, <2> 0, <3> -1.5;\n"
      "var x[I] >= 0; var y >= 0; var z >= 0;\n"
      "subto rep {i in I}: x[i] + 2 * x[i] - y + x[i] - p[i] * y <= 4;\n"
      "subto coef {i in I}: p[i] * x[i] - x[i] * p[i] + (1 + p[i]) * y - y * (p[i] / 2)"
      " - 0 * z >= -1;\n"
      "subto cst {i in I}: 5 - x[i] + 3 + y - p[i] + 2 * z - 1 == i;\n"
      "subto neg {i in I}: -1 * x[i] + -(2) * y - (-3) * z + x[i] * -0.5 <= 7;\n"
      "subto grow {i in I}: sum {j in I with j <= i} x[j] - y"
      " + sum {j in I with j >= i} 2 * x[j] + z >= 0;\n"
      "subto shrink {i in I}: sum {j in I with j <= 4 - i} x[j] - y + 1 <= 5;\n"
      "subto quad {i in I}: x[i] * y + 2 * z - y * y + x[i] <= 9;\n"
      "subto mixed {i in I}: y - x[i] / 4 + (z + p[i] * x[i]) - (y - 2 * z) <= i;\n");
  EXPECT_EQ(lpRows(m),
            "Subject to\n"
            " coef_1:\n  +2 y >= -1\n"
            " coef_2:\n  +0.25 y >= -1\n"
            " cst_1:\n  +2 z + y - x___1_@@0 = -4\n"
            " cst_2:\n  +2 z + y - x___2_@@1 = -5\n"
            " cst_3:\n  +2 z + y - x___3_@@2 = -5.5\n"
            " grow_1:\n  + z +2 x___3_@@2 +2 x___2_@@1 - y +3 x___1_@@0 >= 0\n"
            " grow_2:\n  + z +2 x___3_@@2 - y +3 x___2_@@1 + x___1_@@0 >= 0\n"
            " grow_3:\n  + z - y +3 x___3_@@2 + x___2_@@1 + x___1_@@0 >= 0\n"
            " mixed_1:\n  +3 z +1.75 x___1_@@0 <= 1\n"
            " mixed_2:\n  +3 z -0.25 x___2_@@1 <= 2\n"
            " mixed_3:\n  +3 z -1.75 x___3_@@2 <= 3\n"
            " neg_1:\n  +3 z -2 y -1.5 x___1_@@0 <= 7\n"
            " neg_2:\n  +3 z -2 y -1.5 x___2_@@1 <= 7\n"
            " neg_3:\n  +3 z -2 y -1.5 x___3_@@2 <= 7\n"
            " quad_1:\n  + x___1_@@0 +2 z\n  + [ + x___1_@@0 * y - y^2 ]\n <= 9\n"
            " quad_2:\n  + x___2_@@1 +2 z\n  + [ + x___2_@@1 * y - y^2 ]\n <= 9\n"
            " quad_3:\n  + x___3_@@2 +2 z\n  + [ + x___3_@@2 * y - y^2 ]\n <= 9\n"
            " rep_1:\n  -3 y +4 x___1_@@0 <= 4\n"
            " rep_2:\n  - y +4 x___2_@@1 <= 4\n"
            " rep_3:\n  +0.5 y +4 x___3_@@2 <= 4\n"
            " shrink_1:\n  - y + x___3_@@2 + x___2_@@1 + x___1_@@0 <= 4\n"
            " shrink_2:\n  - y + x___2_@@1 + x___1_@@0 <= 4\n"
            " shrink_3:\n  - y + x___1_@@0 <= 4\n"
            "Bounds\n"
            " 0 <= x___1_@@0 <= +inf\n"
            " 0 <= x___2_@@1 <= +inf\n"
            " 0 <= x___3_@@2 <= +inf\n"
            " 0 <= y <= +inf\n"
            " 0 <= z <= +inf\n"
            "End\n");
  // An infinite coefficient in a later row is refused at that row.
  m.run("param q[I] := <1> 1, <2> 2, <3> 1e308 * 10;");
  EXPECT_EQ(m.failure("subto bad {i in I}: x[i] + q[i] * y - 3 * x[i] <= 1;"),
            "ValueError: constraint 'bad[3]' has an infinite coefficient");
}

// Products of a number and a variable taken into the sum without being run,
// leftmost and further on, before a matrix operand that stops the sum: the
// rows are those of the products run one by one.
TEST(TermArithmetic, ProductsTakenInPlaceBeforeAMatrix) {
  ModelText m;
  m.run(
      "var X(2, 2) >= 0 <= 1;\n"
      "var x[1 .. 3] >= 0;\n"
      "subto a {i in 1 .. 2}: 2 * x[i] + [X[0, 0]] <= 5;\n"
      "subto b {i in 1 .. 2}: 2 * x[i] - 4 * x[i + 1] + [X[0, 1]] <= 6;\n"
      "subto c {i in 1 .. 2}: 3 * x[i] + X <= 1;\n"
      "subto d {i in 1 .. 2}: x[i] * 2 - X - x[i] * 3 <= 1;\n"
      "subto e {i in 1 .. 2}: 0 * x[i] + [X[0, 0]] - 2 <= 5;\n"
      "minimize obj: X[0, 0];\n");
  const std::string rows = lpRows(m);
  EXPECT_EQ(rows.substr(0, rows.find("Bounds")),
            "Subject to\n"
            " a_1:\n"
            "  + X__0@@0 +2 x___1_@@4 <= 5\n"
            " a_2:\n"
            "  + X__0@@0 +2 x___2_@@5 <= 5\n"
            " b_1:\n"
            "  + X__1@@1 -4 x___2_@@5 +2 x___1_@@4 <= 6\n"
            " b_2:\n"
            "  + X__1@@1 -4 x___3_@@6 +2 x___2_@@5 <= 6\n"
            " c_1:\n"
            "  + X__0@@0 +3 x___1_@@4 <= 1\n"
            " c_2:\n"
            "  + X__1@@1 +3 x___1_@@4 <= 1\n"
            " c_3:\n"
            "  + X__2@@2 +3 x___1_@@4 <= 1\n"
            " c_4:\n"
            "  + X__3@@3 +3 x___1_@@4 <= 1\n"
            " c_5:\n"
            "  + X__0@@0 +3 x___2_@@5 <= 1\n"
            " c_6:\n"
            "  + X__1@@1 +3 x___2_@@5 <= 1\n"
            " c_7:\n"
            "  + X__2@@2 +3 x___2_@@5 <= 1\n"
            " c_8:\n"
            "  + X__3@@3 +3 x___2_@@5 <= 1\n"
            " d_1:\n"
            "  - X__0@@0 - x___1_@@4 <= 1\n"
            " d_2:\n"
            "  - X__1@@1 - x___1_@@4 <= 1\n"
            " d_3:\n"
            "  - X__2@@2 - x___1_@@4 <= 1\n"
            " d_4:\n"
            "  - X__3@@3 - x___1_@@4 <= 1\n"
            " d_5:\n"
            "  - X__0@@0 - x___2_@@5 <= 1\n"
            " d_6:\n"
            "  - X__1@@1 - x___2_@@5 <= 1\n"
            " d_7:\n"
            "  - X__2@@2 - x___2_@@5 <= 1\n"
            " d_8:\n"
            "  - X__3@@3 - x___2_@@5 <= 1\n"
            " e_1:\n"
            "  + X__0@@0 <= 7\n"
            " e_2:\n"
            "  + X__0@@0 <= 7\n");
}

// Three free variables x, y and z of the store.
static std::array<core::VarPtr, 3> freeVars(core::ModelStore& store) {
  std::array<core::VarPtr, 3> vars;
  const char* names[] = {"x", "y", "z"};
  for (std::size_t i = 0; i < vars.size(); ++i)
    vars[i] = store.addVar(names[i], 0, testsupport::kMinusInf, testsupport::kPlusInf, 0, 0);
  return vars;
}

// A chain evaluated again gives its new sum, while a sum or a monomial of
// an earlier evaluation that something else still holds stays as it was;
// a shorter sum keeps nothing of a longer one.
TEST(TermArithmetic, AChainEvaluatedAgainLeavesEarlierSumsAlone) {
  TreeBuilder t;
  const auto [x, y, z] = freeVars(t.ws.store());
  // a + b - c, b a variable reference, a and c temporaries that each
  // evaluation makes anew.
  const CodeNodePtr a = t.node(core::i_nop);
  const CodeNodePtr b = t.node(core::i_nop);
  b->setTerm(testsupport::term({{1, {y}}}));
  b->setVariableRef(true);
  const CodeNodePtr c = t.node(core::i_nop);
  const CodeNodePtr chain = t.node(core::i_term_sub, {t.node(core::i_term_add, {a, b}), c});
  const auto sum = [&](const core::TermPtr& right) {
    a->setTerm(testsupport::term({{2, {x}}}, 1));
    c->setTerm(right);
    chain->eval();
    return termText(*chain->getTerm());
  };
  EXPECT_EQ(sum(testsupport::term({{3, {z}}, {1, {x}}})), "2 x, 1 y, -3 z, -1 x | 1");
  const core::TermPtr first = chain->getTerm();
  EXPECT_EQ(sum(testsupport::term({{4, {y}}}, 2)), "2 x, 1 y, -4 y | -1");
  EXPECT_EQ(termText(*first), "2 x, 1 y, -3 z, -1 x | 1");

  const core::MonoPtr kept = chain->getTerm()->monos().at(2);
  EXPECT_EQ(sum(testsupport::term({{5, {z}}, {6, {x}}})), "2 x, 1 y, -5 z, -6 x | 1");
  EXPECT_EQ(monoText(*kept), "-4 y");

  EXPECT_EQ(sum(testsupport::term({})), "2 x, 1 y | 1");
  EXPECT_EQ(sum(testsupport::term({{7, {z}}, {8, {y}}, {9, {x}}})), "2 x, 1 y, -7 z, -8 y, -9 x | 1");
  EXPECT_EQ(termText(*b->getTerm()), "1 y");
  EXPECT_EQ(termText(*first), "2 x, 1 y, -3 z, -1 x | 1");
}

// A chain of terms that meets a term matrix goes on cell by cell from
// there, at every evaluation.
TEST(TermArithmetic, AChainOfTermsMeetingAMatrix) {
  TreeBuilder t;
  const auto [x, y, z] = freeVars(t.ws.store());
  const CodeNodePtr vx = t.node(core::i_nop);
  vx->setTerm(testsupport::term({{1, {x}}}));
  vx->setVariableRef(true);
  const CodeNodePtr ty = t.node(core::i_nop);
  const CodeNodePtr mz = t.node(core::i_nop);
  mz->setVariableRef(true);
  // x + 2 + y - M + 1
  const CodeNodePtr chain = t.node(
      core::i_term_add,
      {t.node(core::i_term_sub,
              {t.node(core::i_term_add, {t.node(core::i_term_add, {vx, t.number(2)}), ty}), mz}),
       t.number(1)});
  for (int pass = 0; pass < 2; ++pass) {
    ty->setTerm(testsupport::term({{3, {y}}}));
    auto m = std::make_shared<core::TermMatrix>(core::makeShape({2, 1}));
    m->cells[0] = testsupport::term({{1, {z}}});
    m->cells[1] = testsupport::term({}, 4);
    mz->setTermMatrix(m);
    chain->eval();
    ASSERT_EQ(chain->kind(), core::TermMatrixKind) << pass;
    EXPECT_EQ(cellsText(*chain->getTermMatrix()), "1 x, 3 y, -1 z | 3; 1 x, 3 y | -1") << pass;
    EXPECT_EQ(termText(*vx->getTerm()), "1 x");
  }
}

// An assignment in a loop whose chain reads the name it assigns, on
// either side: each pass reads the value of the pass before.
TEST(TermArithmetic, AssignmentsInALoopReadTheirOwnValue) {
  ModelText m;
  m.run(kDeclarations);
  m.run("r = x; forall {i in I} r = r + w[i] - x;");
  EXPECT_EQ(termOf(m, "r"), "1 x, 1 w@@[1], -1 x, 1 w@@[2], -1 x, 1 w@@[3], -1 x");
  m.run("q = x; forall {i in I} q = w[i] - 2 * q + 1;");
  EXPECT_EQ(termOf(m, "q"), "1 w@@[3], -2 w@@[2], 4 w@@[1], -8 x | 3");
  m.run("s = y; forall {i in I} s = 1 - s + s;");
  EXPECT_EQ(termOf(m, "s"), "-1 y, 1 y, 1 y, -1 y, 1 y, -1 y, -1 y, 1 y | 1");
}

// A chain of n steps over variable-reference term leaves, nested through
// the left operands as the grammar builds it, alternating + and -.
CodeNodePtr chainOf(TreeBuilder& t, int n) {
  const core::VarPtr x = t.ws.store().addVar("x", 0, {core::Bound::MinusInf, -DBL_MAX},
                                             {core::Bound::PlusInf, DBL_MAX}, 0, 0);
  const auto leaf = [&] {
    CodeNodePtr node = t.node(core::i_nop);
    const core::TermPtr term = core::makeTerm();
    term->addVarMono(x, 1.0, MF_PRODUCT);
    node->setTerm(term);
    node->setVariableRef(true);
    return node;
  };
  CodeNodePtr chain = leaf();
  for (int i = 0; i < n; ++i)
    chain = t.node(i % 2 == 0 ? core::i_term_add : core::i_term_sub, {chain, leaf()});
  return chain;
}

TEST(TermArithmetic, ChainsOfMoreThanAThousandStepsMarkTheTreeDeep) {
  for (const int steps : {1000, 1001}) {
    TreeBuilder t;
    const CodeNodePtr chain = chainOf(t, steps);
    ASSERT_FALSE(t.p().deepTreeFlag());
    chain->eval();
    EXPECT_EQ(t.p().deepTreeFlag(), steps > 1000) << steps;
    const core::Term& sum = *chain->getTerm();
    ASSERT_EQ(sum.numMonos(), steps + 1);
    // Signs alternate: + after the first, then -, +, ...
    EXPECT_EQ(sum.monos().back()->coef, steps % 2 == 1 ? 1.0 : -1.0);
    // The leaves keep their single monomial.
    EXPECT_EQ(chain->children[1]->getTerm()->numMonos(), 1);
  }
}

TEST(TermArithmetic, ALongChainRunsOnASmallStack) {
  constexpr int kOperands = 300000;
  std::string text = "var x; var y; let s = x";
  for (int i = 1; i < kOperands; ++i) text += i % 2 == 0 ? " + x" : " - y";
  text += ";";
  testsupport::runWithStack(1 << 20, [&] {
    ModelText m;
    m.run(text);
    const core::TermPtr s = m.value("s")->getTerm();
    EXPECT_EQ(s->numMonos(), kOperands);
    EXPECT_EQ(monoText(*s->monos().back()), "-1 y");
    m.ws.store().variables.at("x")->val = 1;
    EXPECT_DOUBLE_EQ(s->value(), kOperands / 2);
  });
}

TEST(TermArithmetic, TermMatricesOfVariables) {
  // The matrix paths that need no conversion of an operand: negation, a
  // constant expression's matrix, powers cell by cell, plus a number.
  TreeBuilder t;
  core::ModelStore& store = t.ws.store();
  const core::VarPtr x = store.addVar("x", 0, testsupport::kMinusInf, testsupport::kPlusInf, 0, 0);
  const core::VarPtr y = store.addVar("y", 0, testsupport::kMinusInf, testsupport::kPlusInf, 0, 0);
  const auto matrix = [&] {
    auto m = std::make_shared<core::TermMatrix>(core::makeShape({2, 1}));
    m->cells[0] = testsupport::term({{1, {x}}});
    m->cells[1] = testsupport::term({{1, {x}}, {2, {y}}}, 3);
    return m;
  };
  const core::TermMatrixPtr operand = matrix();
  const CodeNodePtr leaf = t.node(core::i_nop);
  leaf->setTermMatrix(operand);
  leaf->setVariableRef(true);

  const CodeNodePtr neg = t.node(core::i_term_neg, {leaf});
  neg->eval();
  EXPECT_EQ(cellsText(*neg->getTermMatrix()), "-1 x; -1 x, -2 y | -3");
  const CodeNodePtr lifted = t.node(core::i_term_expr, {leaf});
  lifted->eval();
  EXPECT_NE(lifted->getTermMatrix(), operand);
  EXPECT_EQ(cellsText(*lifted->getTermMatrix()), "1 x; 1 x, 2 y | 3");
  const core::TermMatrixPtr plus = core::termMatrixPlusNumber(operand, 1.5);
  EXPECT_EQ(cellsText(*plus), "1 x | 1.5; 1 x, 2 y | 4.5");
  EXPECT_EQ(plus->shape->dims, (std::vector<uint64_t>{2, 1}));
  // The operand itself is unchanged.
  EXPECT_EQ(cellsText(*operand), "1 x; 1 x, 2 y | 3");

  // Every cell gets its own auxiliary variables, in cell order: one for a
  // single variable, two for any other cell.
  const CodeNodePtr power = t.node(core::i_term_power, {leaf, t.number(2)});
  power->eval();
  EXPECT_EQ(cellsText(*power->getTermMatrix()), "1 @@_r_pow_0; 1 @@_r_pow_2");
  EXPECT_EQ(power->getTermMatrix()->shape->dims, (std::vector<uint64_t>{2, 1}));
  EXPECT_EQ(auxVariables(t.ws),
            "@@_r_pow_0 c4 := 2 f22:x\n"
            "@@_r_pow_2 c4 := 2 f22:@@_t_pow_1\n"
            "@@_t_pow_1 c4 := 1 x, 2 y | 3\n");
  EXPECT_EQ(cellsText(*operand), "1 x; 1 x, 2 y | 3");
}

std::string tensorOf(ModelText& m, const char* name) {
  const CodeNodePtr node = m.value(name);
  if (node->kind() != core::NDExprKind) return "kind " + node->kindName(true, 0);
  return node->getNDExpr()->toString();
}

TEST(TermArithmetic, TensorExpressions) {
  ModelText m;
  m.ws.parser().setMode(1);
  m.run("var X(2); var Y(2);");
  m.run("let E = X + Y; let F = -E; let H = E - Y; let K = -(X - Y);");
  EXPECT_EQ(tensorOf(m, "F"), "[[-1]]*X+[[-1]]*Y");
  EXPECT_EQ(tensorOf(m, "H"), "X+Y+[[-1]]*Y");
  EXPECT_EQ(tensorOf(m, "K"), "[[-1]]*X+[[1]]*Y");
  // The stored expression keeps its monomials: the negation works on a
  // copy of them.
  EXPECT_EQ(tensorOf(m, "E"), "X+Y");
  // A product of two tensor expressions is one monomial over two new
  // auxiliary tensor variables, the left one first.
  m.run("let G = E * (X - Y);");
  EXPECT_EQ(tensorOf(m, "G"), "(X+Y)*(X+[[-1]]*Y)");
  const core::NDVarPtr first = m.ws.store().tensorModel.findVar("QIRO_TENSOR_GRAPH_AUX_VAR_1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getKind(), core::NDVar::Auxiliary);
  EXPECT_EQ(first->getDefinition()->toString(), "X+Y");
  EXPECT_TRUE(m.ws.store().tensorModel.findVar("QIRO_TENSOR_GRAPH_AUX_VAR_2"));
}

}  // namespace
