/*
 * Tests for the tensor-level model objects (variables, monomials, expressions, constraints and
 * objectives) and for the TensorModel that keeps them by name. The testsupport helpers build
 * constant matrices, monomials, expressions and auxiliary variables. Each test then checks printed
 * text or pointer identity, which shows which operations share objects and which copy them.
 * TensorModel::refresh must run before the text shows the coefficient names a_k. Every refresh
 * registers every coefficient again under fresh numbers.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/NDCon.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDObj.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Exception.h"

#include "support/TestSupport.h"

namespace {

using core::NDCon;
using core::NDExpr;
using core::NDExprPtr;
using core::NDMono;
using core::NDMonoPtr;
using core::NDVar;
using core::NDVarPtr;
using core::TensorModel;
using core::TermMatrix;
using core::TermMatrixPtr;
using testsupport::Dims;
using testsupport::constants;
using testsupport::mono;
using testsupport::expr;
using testsupport::auxiliary;

// Builds a named tensor variable directly, without a model, so nothing registers it or can look it
// up. An empty extent list gives a scalar, printed as "s()".
NDVarPtr declared(const std::string& name, Dims dims) {
  auto v = std::make_shared<NDVar>(dims);
  v->setName(name);
  return v;
}

TEST(TensorObjects, VariablesAndSenseCodes) {
  NDVarPtr x = declared("x", {3, 4});
  // A new variable has kind 0 and infinite bounds on both sides, with neither data nor a
  // definition attached.
  EXPECT_EQ(x->getKind(), 0u);
  EXPECT_EQ(x->getLowerBound(), -DBL_MAX);
  EXPECT_EQ(x->getUpperBound(), DBL_MAX);
  EXPECT_EQ(x->shape->dims, (Dims{3, 4}));
  EXPECT_FALSE(x->getData());
  EXPECT_FALSE(x->getDefinition());
  EXPECT_EQ(x->toString(), "VAR x(3,4)");
  EXPECT_EQ(declared("s", {})->toString(), "VAR s()");

  // An auxiliary built from an expression has no shape, so it prints nothing as a declaration. As
  // a factor it prints its definition inside parentheses.
  NDVarPtr a = auxiliary(std::make_shared<NDExpr>(x));
  EXPECT_FALSE(a->shape);
  EXPECT_EQ(a->toString(), "");
  EXPECT_EQ(a->factorText(), "(x)");

  // Only the three exact spellings map to a code. ">", the reversed "=<", a single "=" and the
  // empty string all fall back to 0.
  const std::pair<const char*, uint32_t> senses[] = {
      {">=", 1}, {"<=", 2}, {"==", 4}, {">", 0}, {"=<", 0}, {"=", 0}, {"", 0}};
  for (const auto& [text, code] : senses) EXPECT_EQ(NDCon::senseCode(text), code) << text;
}

TEST(TensorObjects, MonomialCopiesAndNegation) {
  NDVarPtr x = declared("x", {2});
  // Without a coefficient, negation makes a (1, 1) coefficient -1; twice gives +1.
  NDMonoPtr m = mono(nullptr, 0, {x});
  m->negate();
  ASSERT_TRUE(m->getCoef());
  EXPECT_EQ(m->getCoef()->shape->dims, (Dims{1, 1}));
  EXPECT_EQ(m->getCoef()->cells[0]->constant(), -1.0);
  m->negate();
  EXPECT_EQ(m->getCoef()->cells[0]->constant(), 1.0);

  // The false argument places the coefficient after the factors. The clone carries that flag, the
  // function and the name, gets its own copy of the coefficient matrix, and shares the factor
  // variables.
  NDMonoPtr withCoef = mono(constants({1, 2}, {1, -2}), core::TF_SQRT, {x}, false);
  withCoef->setName("a_3");
  NDMonoPtr copy = withCoef->clone();
  EXPECT_NE(copy->getCoef(), withCoef->getCoef());
  EXPECT_EQ(copy->getFactors()[0], x);
  EXPECT_EQ(copy->getName(), "a_3");
  EXPECT_FALSE(copy->isCoefFirst());
  EXPECT_EQ(copy->getFunction(), core::TF_SQRT);
  withCoef->negate();
  // Negating the original leaves the clone's coefficient untouched, which shows the coefficient
  // was copied. Cells are padded to the widest text, two characters here.
  EXPECT_EQ(withCoef->getCoef()->toString(), "[[-1,  2]]");
  EXPECT_EQ(copy->getCoef()->toString(), "[[ 1, -2]]");
}

TEST(TensorObjects, ExpressionsShareMonomialsButStoredCopiesDoNot) {
  NDVarPtr x = declared("x", {2});
  NDVarPtr y = declared("y", {2});
  NDExprPtr e1 = expr({mono(constants({1}, {3}), 0, {x})});
  NDExprPtr e2 = e1->clone();
  NDExprPtr e3 = std::make_shared<NDExpr>();
  e3->addExpr(*e1);
  // With the sense still 0, no relation sign is printed between the body and the right-hand side,
  // as the "[3]*x[0]" text below shows.
  auto con = std::make_shared<NDCon>("c");
  con->setExpr(e1);
  con->setRhs(constants({1}, {0}));
  NDVarPtr aux = auxiliary(e1);
  // clone copies only the monomial list, so both expressions point at the same monomials, while
  // addExpr inserts copies of them.
  EXPECT_EQ(e2->getMonos()[0], e1->getMonos()[0]);
  EXPECT_NE(e3->getMonos()[0], e1->getMonos()[0]);

  e1->negate();
  EXPECT_EQ(e1->toString(), "[-3]*x");
  EXPECT_EQ(e2->toString(), "[-3]*x");     // a shallow clone follows
  EXPECT_EQ(e3->toString(), "[3]*x");      // added copies do not
  EXPECT_EQ(con->toString(), "[3]*x[0]");  // neither does a stored expression
  // The auxiliary keeps its own copy as well, so its factor text still shows the positive
  // coefficient.
  EXPECT_EQ(aux->factorText(), "([3]*x)");

  // subExpr appends negated copies and leaves the source alone.
  NDExprPtr d = std::make_shared<NDExpr>(y);
  d->subExpr(*e1);
  // e1 now holds -3, so the negated copy appended here reads +3.
  EXPECT_EQ(d->toString(), "y+[3]*x");
  EXPECT_EQ(e1->toString(), "[-3]*x");
  // Adding an expression to itself doubles it once.
  d->addExpr(*d);
  // d held two monomials before and holds four afterwards. Only the monomials present at the start
  // are appended, so adding an expression to itself does not keep growing.
  EXPECT_EQ(d->getMonos().size(), 4u);
}

TEST(TensorObjects, MonomialText) {
  NDVarPtr x = declared("x", {2});
  NDVarPtr y = declared("y", {2});
  TermMatrixPtr c = constants({1, 2}, {1, 2});
  // Gives the coefficient the parameter name a_0, so the text shows the name in place of the
  // value. The flag first chooses whether the coefficient prints before the factors.
  auto named = [&](uint32_t fun, std::vector<NDVarPtr> factors, bool first = true) {
    NDMonoPtr m = mono(constants({1}, {5}), fun, std::move(factors), first);
    m->setName("a_0");
    return m;
  };
  // Auxiliary factors, one defined by x*y and one by the transposed monomial a_0*x. They show how
  // a factor's definition is nested into the text.
  NDVarPtr product = auxiliary(expr({mono(nullptr, 0, {x, y})}));
  NDVarPtr transposed = auxiliary(expr({named(core::TF_TRANSPOSE, {x})}));
  struct Case {
    const char* what;
    NDMonoPtr m;
    const char* text;
  };
  // Functions without a printed name (log1p, or an unknown code such as 40) fall back to "f(...)".
  // Norm drops the auxiliary's parentheses and squares it. A coefficient-free element-wise product
  // prints just its factor, and an unnamed matrix coefficient prints its values.
  const Case cases[] = {
      {"plain product", mono(nullptr, 0, {x, y}), "x*y"},
      {"abs", mono(nullptr, core::TF_ABS, {x}), "|x|"},
      {"log1p has no name", mono(nullptr, core::TF_LOG1P, {x}), "f(x)"},
      {"ln prints as LOG", mono(nullptr, core::TF_LN, {x}), "LOG(x)"},
      {"sqrt", mono(nullptr, core::TF_SQRT, {x}), "SQRT(x)"},
      {"det", mono(nullptr, core::TF_DET, {x}), "Det(x)"},
      {"code 40", mono(nullptr, 40, {x}), "f(x)"},
      {"transpose", mono(nullptr, core::TF_TRANSPOSE, {x}), "(x)^T"},
      {"inverse", mono(nullptr, core::TF_INVERSE, {x}), "(x)^-1"},
      {"norm strips parentheses", mono(nullptr, core::TF_NORM, {product}), "x*y^2"},
      {"element-wise without coefficient", mono(nullptr, core::TF_ELEMENTWISE_PRODUCT, {x}), "x"},
      {"matrix coefficient first", mono(c, 0, {x}), "[[1, 2]]*x"},
      {"named coefficient last", named(0, {x}, false), "x*a_0"},
      {"coefficient alone", named(0, {}), "a_0"},
      {"function around coefficient and factor", named(core::TF_EXP, {x}), "EXP(a_0*x)"},
      {"element-wise product", named(core::TF_ELEMENTWISE_PRODUCT, {x, y}), "a_0.*x*y"},
      {"auxiliary factor", mono(nullptr, 0, {product, x}), "(x*y)*x"},
      {"transposed factor", mono(nullptr, 0, {transposed}), "(a_0*x)^T"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.m->toString(), k.text) << k.what;
}

TEST(TensorModel, VariablesBoundsAndAuxiliaryNames) {
  TensorModel model;
  // addVar creates, names and registers the variable; findVar on an unknown name returns null.
  NDVarPtr x = model.addVar("x", {3, 4});
  EXPECT_EQ(model.findVar("x"), x);
  EXPECT_EQ(x->getName(), "x");
  EXPECT_FALSE(model.findVar("y"));

  NDVarPtr a1 = auxiliary(std::make_shared<NDExpr>(x));
  NDVarPtr a2 = auxiliary(std::make_shared<NDExpr>(x));
  // Auxiliaries get numbered names in the order they are added, starting at 1, and are then found
  // like declared variables.
  model.addAuxVar(a1);
  model.addAuxVar(a2);
  EXPECT_EQ(a1->getName(), "QIRO_TENSOR_GRAPH_AUX_VAR_1");
  EXPECT_EQ(a2->getName(), "QIRO_TENSOR_GRAPH_AUX_VAR_2");
  EXPECT_EQ(model.findVar("QIRO_TENSOR_GRAPH_AUX_VAR_2"), a2);
  // A null auxiliary and a null monomial are both rejected with core::Exception instead of being
  // stored.
  EXPECT_THROW(model.addAuxVar(nullptr), core::Exception);
  EXPECT_THROW(NDExpr().addMono(nullptr), core::Exception);

  // A bound on an unknown name only prints a warning to stdout and changes nothing, while known
  // names take the bound.
  testing::internal::CaptureStdout();
  model.setVarLowerBound("x", 0);
  model.setVarUpperBound("x", 10);
  model.setVarUpperBound("nope", 1);
  model.setVarLowerBound("nope", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "warning: add bound var error.\nwarning: add bound var error.\n");
  EXPECT_EQ(x->getLowerBound(), 0);
  EXPECT_EQ(x->getUpperBound(), 10);

  // Replacing a variable leaves monomials with the old object.
  NDMonoPtr m = mono(nullptr, 0, {x});
  // Re-adding "x" replaces the lookup entry with a new object. Existing monomials keep pointing at
  // the old one, and the count stays at three: x and the two auxiliaries.
  NDVarPtr x2 = model.addVar("x", core::makeShape({5}));
  EXPECT_NE(x2, x);
  EXPECT_EQ(model.findVar("x"), x2);
  EXPECT_EQ(m->getFactors()[0], x);
  EXPECT_EQ(model.variables.size(), 3u);
}

TEST(TensorModel, ObjectiveAndConstraintsKeepTheirOwnCopies) {
  TensorModel model;
  NDVarPtr x = model.addVar("x", {2});
  NDExprPtr e1 = expr({mono(constants({1}, {2}), 0, {x})});
  NDExprPtr e2 = expr({mono(constants({1}, {7}), 0, {x})});

  // addCon stores a copy of the expression, so negating e1 afterwards leaves the constraint as
  // "[2]*x". "<=" is stored as sense 2.
  model.addCon("c", e1, "<=", nullptr, constants({1}, {4}));
  e1->negate();
  const auto& con = model.constraints.at("c");
  EXPECT_EQ(con->getSense(), 2u);
  EXPECT_EQ(con->toString(), "[2]*x<=[4]");

  // The objective name is not kept. The second call appends e2 to the existing objective and
  // leaves the first sense, 1, in place, printed as "maximize".
  model.setObjective("ignored", e1, 1);
  model.setObjective("also ignored", e2, 0);
  ASSERT_TRUE(model.objective);
  EXPECT_EQ(model.objective->getSense(), 1u);
  EXPECT_EQ(model.objective->toString(), "maximize\n\t[-2]*x+[7]*x");
  // The objective holds copies of both expressions, so negating the sources afterwards changes
  // neither its text nor its monomial objects.
  e1->negate();
  e2->negate();
  EXPECT_EQ(model.objective->toString(), "maximize\n\t[-2]*x+[7]*x");
  EXPECT_NE(model.objective->getExpr()->getMonos()[0], e1->getMonos()[0]);

  // A constraint of the same name replaces the first one.
  model.addCon("c", e2, ">", nullptr, nullptr);
  EXPECT_EQ(model.constraints.size(), 1u);
  // ">" is not a recognised spelling, so the sense becomes 0. Without a right-hand side the
  // constraint prints as an empty string.
  EXPECT_EQ(model.constraints.at("c")->getSense(), 0u);
  EXPECT_EQ(model.constraints.at("c")->toString(), "");  // no right-hand side
}

TEST(TensorModel, RefreshNamesEveryCoefficientAgain) {
  TensorModel model;
  NDVarPtr x = model.addVar("x", {3, 4});
  // The second coefficient sits inside the definition of an auxiliary factor.
  NDVarPtr aux = auxiliary(expr({mono(constants({1}, {2}), 0, {x})}));
  model.addAuxVar(aux);
  model.addCon("c", expr({mono(constants({1, 3}, {1, 2, 3}), 0, {aux})}), "<=", nullptr,
               constants({1, 4}, {5, 6, 7, 8}));
  // refresh names the outer coefficient a_0 first and the one inside the auxiliary's definition
  // a_1, storing both in parameters. The right-hand side is not registered.
  model.refresh();
  EXPECT_EQ(model.parameters.size(), 2u);
  EXPECT_EQ(model.constraints.at("c")->toString(), "a_0*(a_1*x)<=[[5, 6, 7, 8]]");
  // A second refresh numbers on from a_2 without dropping the old entries. The map therefore grows
  // to four, and a_0 and a_2 name the same matrix object.
  model.refresh();
  EXPECT_EQ(model.parameters.size(), 4u);
  EXPECT_EQ(model.constraints.at("c")->toString(), "a_2*(a_3*x)<=[[5, 6, 7, 8]]");
  EXPECT_EQ(model.parameters.at("a_0"), model.parameters.at("a_2"));
  // A null coefficient gets an empty name and no map entry.
  EXPECT_EQ(model.registerParam(nullptr), "");
  EXPECT_EQ(model.parameters.size(), 4u);
}

TEST(TensorModel, Text) {
  TensorModel model;
  NDVarPtr x = model.addVar("x", {3, 4});
  model.addCon("c", expr({mono(constants({1, 3}, {1, 2, 3}), 0, {x})}), "<=", nullptr,
               constants({1, 4}, {5, 6, 7, 8}));
  model.addCon("d", std::make_shared<NDExpr>(x), "==", nullptr, nullptr);
  model.addAuxVar(auxiliary(std::make_shared<NDExpr>(x)));
  // After refresh the text has PARAM lines, a blank line, VAR lines for declared variables only
  // (the auxiliary is not listed), the objective and then the constraints. "d" has no right-hand
  // side and prints as an empty row.
  model.refresh();
  // No objective: the empty minimisation.
  EXPECT_EQ(model.toString(),
            "PARAM a_0=[[1, 2, 3]];\n"
            "\n"
            "VAR x(3,4);\n"
            "minimize\n\t0;\n"
            "s.t.\n"
            "\ta_0*x<=[[5, 6, 7, 8]];\n"
            "\t;\n");

  // Sense 0 prints as minimize, and the bare variable expression prints as "x".
  model.setObjective("o", std::make_shared<NDExpr>(x), 0);
  EXPECT_NE(model.toString().find("VAR x(3,4);\nminimize\n\tx;\ns.t.\n"), std::string::npos);

  // Parameters list in text order: a_10 right after a_1.
  TensorModel many;
  // Scalar constants print as bare numbers. Names are listed in string order, so the expected list
  // puts a_10 right after a_1.
  for (int i = 0; i < 11; ++i) many.registerParam(constants({}, {static_cast<double>(i)}));
  std::string params;
  for (int i : {0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9})
    params += "PARAM a_" + std::to_string(i) + "=" + std::to_string(i) + ";\n";
  EXPECT_EQ(many.toString(), params + "\nminimize\n\t0;\ns.t.\n");

  // An objective without expression.
  TensorModel bare;
  // Builds an objective with sense 1 and no expression; it still prints "maximize" with a body of
  // 0.
  bare.objective = std::make_shared<core::NDObj>(1);
  EXPECT_EQ(bare.toString(), "\nmaximize\n\t0;\ns.t.\n");
}

TEST(TensorModel, HeldByTheModelStore) {
  core::ModelStore store("m");
  // With no parameters, the text begins with the empty separator line.
  store.tensorModel.addVar("x", {2});
  EXPECT_TRUE(store.tensorModel.findVar("x"));
  EXPECT_EQ(store.tensorModel.toString(), "\nVAR x(2);\nminimize\n\t0;\ns.t.\n");
}

}  // namespace
