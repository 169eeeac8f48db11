/*
 * Tests the flattening of tensor expressions into term matrices, where each cell is a scalar term
 * over element variables named name@@k. registered builds a declared variable with all its
 * elements, and cellTexts renders every cell as text. This lets each case compare a whole matrix
 * against a list of strings. The tests cover several outcomes: a missing element makes the result
 * null; auxiliary variables expand to their definitions; element-wise functions create numbered
 * auxiliary scalars. They also check shape errors and their messages, that the input graph stays
 * unchanged, and that very deep nesting raises a RecursionError instead of exhausting the stack.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/algebra/Flatten.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

#include "support/TestSupport.h"

namespace {

using core::NDExpr;
using core::NDExprPtr;
using core::NDMonoPtr;
using core::NDVar;
using core::NDVarPtr;
using core::TermMatrix;
using core::TermMatrixPtr;
using core::VarPtr;
using testsupport::Dims;
using testsupport::constants;
using testsupport::mono;
using testsupport::expr;
using testsupport::auxiliary;
using testsupport::errorText;

// A declared variable whose element variables name@@k are registered, as the
// scalar conversion does it.
NDVarPtr registered(const std::string& name, Dims dims) {
  auto v = std::make_shared<NDVar>(dims);
  v->setName(name);
  // The element count follows the shape, so {2, 3} registers x@@0 to x@@5 in row-major order.
  const uint64_t n = core::cellCount(*v->shape);
  for (uint64_t k = 0; k < n; ++k) {
    const std::string key = name + "@@" + std::to_string(k);
    v->setElement(std::make_shared<core::Var>(key), key);
  }
  return v;
}

// Every cell as text (mode 3), the element variables by their full names.
std::vector<std::string> cellTexts(const TermMatrixPtr& m) {
  // Each monomial renders as coef*, then f<code>: when it is not a plain product, then its factor
  // names joined with nothing between them. The constant is added only when it is nonzero or the
  // cell has no monomials.
  std::vector<std::string> out;
  for (const auto& cell : m->cells) {
    std::string t;
    for (const auto& mono : cell->monos()) {
      t += (t.empty() ? "" : " + ") + core::coefText(mono->coef) + "*";
      if (mono->fun != MF_PRODUCT) t += 'f' + std::to_string(mono->fun) + ':';
      for (const auto& v : mono->factors) t += v->name;
    }
    if (cell->constant() != 0 || t.empty()) t += (t.empty() ? "" : " + ") + core::coefText(cell->constant());
    out.push_back(t);
  }
  return out;
}

TEST(Flatten, DeclaredVariables) {
  NDVarPtr x = registered("x", {2, 3});
  TermMatrixPtr m = core::flattenVar(x);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->shape->dims, (Dims{2, 3}));
  // In 2 x 3, cell (1, 2) is flat index 5, so its only factor must be the element registered as
  // x@@5.
  const core::Term& cell = *m->at({1, 2});
  ASSERT_EQ(cell.numMonos(), 1);
  EXPECT_EQ(cell.monos().front()->coef, 1.0);
  EXPECT_EQ(cell.monos().front()->fun, MF_PRODUCT);
  EXPECT_EQ(cell.monos().front()->factors[0], x->findElement("x@@5"));

  // One element missing: nothing, and so for every expression using it.
  NDVarPtr y = std::make_shared<NDVar>(Dims{2, 3});
  // Element y@@4 is never set. One hole makes flattenVar return null, and so does any expression
  // with a monomial over y, as well as an expression with no monomials.
  y->setName("y");
  for (int k : {0, 1, 2, 3, 5}) y->setElement(std::make_shared<core::Var>("y"), "y@@" + std::to_string(k));
  EXPECT_FALSE(core::flattenVar(y));
  EXPECT_FALSE(core::flattenExpr(expr({mono(nullptr, 0, {x}), mono(nullptr, 0, {y})})));
  EXPECT_FALSE(core::flattenExpr(std::make_shared<NDExpr>()));

  // An auxiliary variable flattens to its definition, anew on every call.
  NDVarPtr aux = auxiliary(std::make_shared<NDExpr>(x));
  // Flattening an auxiliary variable twice gives the same text as x, but each call builds new
  // cells.
  TermMatrixPtr a1 = core::flattenVar(aux);
  TermMatrixPtr a2 = core::flattenVar(aux);
  EXPECT_EQ(cellTexts(a1), cellTexts(m));
  EXPECT_NE(a1->cells[0], a2->cells[0]);
}

// Sqrt applied element-wise puts each cell over a new auxiliary variable. That variable has index
// -1 and no bounds, and its definition is the matching element of x.
TEST(Flatten, ElementWiseFunctionsMakeAuxiliaryVariables) {
  NDVarPtr x = registered("x", {3});
  NDExprPtr e = expr({mono(nullptr, core::TF_SQRT, {x})});
  TermMatrixPtr m = core::flattenExpr(e);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->shape->dims, (Dims{3}));
  std::vector<std::string> names;
  for (std::size_t k = 0; k < 3; ++k) {
    const core::Term& cell = *m->cells[k];
    ASSERT_EQ(cell.numMonos(), 1);
    const core::Mono& mo = *cell.monos().front();
    EXPECT_EQ(mo.coef, 1.0);
    EXPECT_EQ(mo.fun, MF_SQRT);
    const core::Var& v = *mo.factors[0];
    names.push_back(v.name);
    EXPECT_EQ(v.vclass, core::Var::Auxiliary);
    EXPECT_EQ(v.index, -1);
    EXPECT_FALSE(v.hasLowerBound());
    EXPECT_FALSE(v.hasUpperBound());
    ASSERT_TRUE(v.definition());
    EXPECT_EQ(v.definition()->monos().front()->factors[0], x->findElement("x@@" + std::to_string(k)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x_flatten_0", "x_flatten_1", "x_flatten_2"}));

  // A second flattening makes new, distinct names.
  TermMatrixPtr again = core::flattenExpr(e);
  EXPECT_EQ(again->cells[0]->monos().front()->factors[0]->name, "x_flatten_3");
  EXPECT_EQ(again->cells[2]->monos().front()->factors[0]->name, "x_flatten_5");
  // A variable that replaces x under its name goes on with the numbering.
  EXPECT_EQ(x->flattenNumbersTaken(), 6u);

  // Every tensor function with a scalar form applies it; the others raise.
  const std::pair<uint32_t, uint32_t> applied[] = {
      {1, 4},   {3, 5},   {4, 3},   {5, 6},   {6, 7},   {7, 8},   {8, 9},   {9, 10},
      {10, 11}, {11, 12}, {12, 14}, {13, 15}, {14, 16}, {15, 17}, {16, 18}, {17, 19},
      {18, 20}, {19, 21}, {21, 24}, {24, 38}, {25, 39}};
  // Each pair maps a tensor function code to the scalar function code expected on the cell. Cell 1
  // is read because all cells get the same function.
  for (const auto& [code, scalar] : applied) {
    TermMatrixPtr r = core::flattenMono(mono(nullptr, code, {x}));
    EXPECT_EQ(r->cells[1]->monos().front()->fun, scalar) << "tensor code " << code;
  }
  const std::pair<uint32_t, const char*> unsupported[] = {
      {2, "I"},      {20, "pow"},   {22, "min"},     {23, "max"},         {27, "norm2"},
      {28, "norm1"}, {29, "norm"},  {30, "inverse"}, {31, "det"},         {32, "tr"},
      {34, "of code 34"}};
  // A code without a name in the message table is reported as "of code" followed by the number.
  for (const auto& [code, name] : unsupported)
    EXPECT_EQ(errorText([&] { core::flattenMono(mono(nullptr, code, {x})); }),
              std::string("NotImplementedError: flattening does not support the tensor function ") + name)
        << code;

  // A function on a monomial without factors.
  EXPECT_THROW(core::flattenMono(mono(constants({1}, {2}), core::TF_SQRT, {})), std::out_of_range);
}

// A case with a non-empty error must raise exactly that text. Any other case must give the listed
// cell texts and dims.
TEST(Flatten, SumsProductsAndShapes) {
  NDVarPtr x = registered("x", {3});
  NDVarPtr col = registered("c", {3, 1});
  NDVarPtr w = registered("w", {2, 2});
  TermMatrixPtr five = constants({1, 1}, {5});
  TermMatrixPtr a = constants({2, 3}, {1, 2, 3, 4, 5, 6});
  const std::string aText = a->toString();
  const std::vector<std::string> plusFive = {"1*x@@0 + 5", "1*x@@1 + 5", "1*x@@2 + 5"};
  struct Case {
    const char* what;
    NDExprPtr e;
    std::vector<std::string> cells;  // empty: raises error
    Dims dims;
    std::string error = {};
  };
  // A 2 x 3 times c 3 x 1 gives 2 x 1, with row 0 = 1 c0 + 2 c1 + 3 c2. With the coefficient last,
  // the shapes no longer match. w w gives cell (0,0) = w0 w0 + w1 w2. The transpose of a 2 x 3 t
  // puts t@@3 at (0,1) of the 3 x 2 result. Code 33 pairs cells by position and needs a
  // coefficient and a factor with equal cell counts.
  const Case cases[] = {
      {"x + 5", expr({mono(nullptr, 0, {x}), mono(five, 0, {})}), plusFive, {3}},
      {"5 + x", expr({mono(five, 0, {}), mono(nullptr, 0, {x})}), plusFive, {3}},
      {"x + x", expr({mono(nullptr, 0, {x}), mono(nullptr, 0, {x})}),
       {"1*x@@0 + 1*x@@0", "1*x@@1 + 1*x@@1", "1*x@@2 + 1*x@@2"}, {3}},
      {"(3) + (3,1)", expr({mono(nullptr, 0, {x}), mono(nullptr, 0, {col})}), {}, {},
       "ShapeError: terms involved in matrix addition must have same shape"},
      {"A x, coefficient first", expr({mono(a, 0, {col})}),
       {"1*c@@0 + 2*c@@1 + 3*c@@2", "4*c@@0 + 5*c@@1 + 6*c@@2"}, {2, 1}},
      {"x A, coefficient last", expr({mono(a, 0, {col}, false)}), {}, {},
       "ShapeError: Matrix multiplication of A and B need matched shape: A.shape[1] = B.shape[0]. "
       "If you need element-wise multiplication, use operator '.*'"},
      // A one-cell coefficient scales every cell, first or last, of a
      // vector or a column alike (2 * X, -X).
      {"scalar coefficient with a vector", expr({mono(five, 0, {x})}),
       {"5*x@@0", "5*x@@1", "5*x@@2"}, {3}},
      {"scalar coefficient with a column", expr({mono(five, 0, {col})}),
       {"5*c@@0", "5*c@@1", "5*c@@2"}, {3, 1}},
      {"scalar coefficient last", expr({mono(five, 0, {col}, false)}),
       {"5*c@@0", "5*c@@1", "5*c@@2"}, {3, 1}},
      {"coefficient alone", expr({mono(a, 0, {})}), {"1", "2", "3", "4", "5", "6"}, {2, 3}},
      {"product of factors", expr({mono(nullptr, 0, {w, w})}),
       {"1*w@@0w@@0 + 1*w@@1w@@2", "1*w@@0w@@1 + 1*w@@1w@@3", "1*w@@2w@@0 + 1*w@@3w@@2",
        "1*w@@2w@@1 + 1*w@@3w@@3"},
       {2, 2}},
      {"transpose", expr({mono(nullptr, core::TF_TRANSPOSE, {registered("t", {2, 3})})}),
       {"1*t@@0", "1*t@@3", "1*t@@1", "1*t@@4", "1*t@@2", "1*t@@5"}, {3, 2}},
      {".* pairs cells by position", expr({mono(constants({2, 2}, {1, 2, 3, 4}), 33, {w})}),
       {"1*w@@0", "2*w@@1", "3*w@@2", "4*w@@3"}, {2, 2}},
      {".* with 3 cells", expr({mono(constants({2, 2}, {1, 2, 3, 4}), 33, {x})}), {}, {},
       "ShapeError: shapes of two operand are not matched when call .*: 4 and 3 cells"},
      {".* without coefficient", expr({mono(nullptr, 33, {x})}), {}, {},
       "LogicError: operator '.*' needs a coefficient and a factor"},
      {".* without factors", expr({mono(five, 33, {})}), {}, {},
       "LogicError: operator '.*' needs a coefficient and a factor"},
  };
  for (const auto& c : cases) {
    if (!c.error.empty()) {
      EXPECT_EQ(errorText([&] { core::flattenExpr(c.e); }), c.error) << c.what;
      continue;
    }
    TermMatrixPtr m = core::flattenExpr(c.e);
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->shape->dims, c.dims) << c.what;
    // The storage shape also equals the result shape, so a transposed result is laid out in the
    // viewed order and not kept as a transposed view.
    EXPECT_EQ(m->storageShape->dims, c.dims) << c.what;
    EXPECT_EQ(cellTexts(m), c.cells) << c.what;
  }
  // Flattening reads the graph and never changes it.
  EXPECT_EQ(a->toString(), aText);
  EXPECT_EQ(five->cells[0]->constant(), 5);
  TermMatrixPtr alone = core::flattenExpr(expr({mono(a, 0, {})}));
  // Even a monomial that is only a coefficient yields new cell objects and not a's own cells.
  EXPECT_NE(alone->cells[0], a->cells[0]);
}

TEST(Flatten, DeepDefinitionsRaiseInsteadOfOverflowing) {
  NDVarPtr v = registered("x", {2});
  // Wraps x in 3000 nested auxiliary definitions. Flattening must raise a RecursionError instead
  // of overflowing the stack, and factorText also throws a core::Exception on the same chain.
  for (int i = 0; i < 3000; ++i) v = auxiliary(std::make_shared<NDExpr>(v));
  try {
    core::flattenVar(v);
    ADD_FAILURE() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::RecursionError);
  }
  EXPECT_THROW(v->factorText(), core::Exception);
}

}  // namespace
