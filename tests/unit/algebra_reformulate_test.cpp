/*
 * Checks the term rewrites termMultiply, termDivide and termFraction against a workspace store
 * that holds two variables, x and y, each in [0, 10]. Products of two single-monomial terms, or of
 * a monomial and a pure constant, are formed directly. In the other shown cases, each operand
 * becomes a new auxiliary variable whose definition is that operand, and the result is a single
 * monomial over those auxiliaries. Auxiliaries are unbounded, have the Auxiliary class, and are
 * named from the scope c, their role and a running count.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Reformulate.h"
#include "Core/algebra/Term.h"
#include "Core/interp/ConnameScope.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

namespace {

using core::Mono;
using core::Term;
using core::TermPtr;
using core::VarPtr;

class Reformulate : public ::testing::Test {
 protected:
  core::Workspace ws{"m"};
  core::ModelStore& store = ws.store();
  core::ConnameScope scope{&ws.parser(), "c"};
  // x and y take indices 0 and 1, so auxiliaries start at index 2.
  VarPtr x = store.addVar("x", 0, {}, {0, 10}, 0, 0);
  VarPtr y = store.addVar("y", 0, {}, {0, 10}, 0, 0);

  // terms of (coefficient, variable) items and a constant
  TermPtr term(std::vector<std::pair<double, VarPtr>> items, double constant = 0) {
    auto t = std::make_shared<Term>(constant);
    // Each item adds one product monomial; a term made with no items is just its constant.
    for (const auto& [c, v] : items) t->addVarMono(v, c, MF_PRODUCT);
    return t;
  }
  // The variables added after x and y, in index order.
  std::vector<VarPtr> added() const {
    // store.variables is keyed by name, so the order comes from each variable's index rather than
    // from iteration.
    std::vector<VarPtr> out(store.variables.size() - 2);
    for (const auto& [name, v] : store.variables)
      if (v->index >= 2) out[v->index - 2] = v;
    return out;
  }
  // A null definition skips that check, for variables whose definition is built inside the
  // rewrite.
  static void expectAux(const VarPtr& v, const std::string& name, const TermPtr& definition) {
    EXPECT_EQ(v->name, name);
    EXPECT_EQ(v->vclass, core::Var::Auxiliary) << name;
    EXPECT_EQ(v->lb, -DBL_MAX) << name;
    EXPECT_EQ(v->ub, DBL_MAX) << name;
    if (definition) {
      EXPECT_EQ(v->definition(), definition) << name;
    }
  }
  // Also checks that the term holds exactly one monomial.
  static const Mono& only(const TermPtr& t) {
    EXPECT_EQ(t->numMonos(), 1);
    return *t->monos().front();
  }
};

TEST_F(Reformulate, SmallProductsMultiplyDirectly) {
  auto a = term({{2, x}});
  const core::MonoPtr first = a->monos().front();
  // Two one-monomial linear terms multiply without adding variables: the coefficients give 2*3 =
  // 6, and the factors are joined.
  auto r = core::termMultiply(ws.parser(), a, term({{3, y}}));
  EXPECT_EQ(r->monos().front(), first);  // a's monomial, changed in place
  EXPECT_EQ(r->toString(3), "6*x*y");
  EXPECT_EQ(core::termMultiply(ws.parser(), term({{2, x}}), term({{3, x}}))->toString(3), "6*x*x");
  // A pure constant scales the monomial, so 1*x times 5 gives 5*x.
  EXPECT_EQ(core::termMultiply(ws.parser(), term({{1, x}}), term({}, 5))->toString(3), "5*x");
  EXPECT_EQ(store.variables.size(), 2u);
}

TEST_F(Reformulate, ProductsOfSumsBecomeTwoAuxiliaries) {
  auto two = term({}, 2);
  auto sum = term({{1, x}}, 1);
  auto r = core::termMultiply(ws.parser(), two, sum);
  const auto aux = added();
  ASSERT_EQ(aux.size(), 2u);
  // The first operand, although it is only the constant 2, still gets an auxiliary, named with
  // role a and count 0.
  expectAux(aux[0], "@@c_1_a_0", two);
  expectAux(aux[1], "@@c_1_b_1", sum);
  const Mono& m = only(r);
  EXPECT_EQ(r->constant(), 0);
  EXPECT_EQ(m.coef, 1);
  EXPECT_EQ(m.fun, MF_PRODUCT);
  // The result is 1 * aux0 * aux1, with no constant left over.
  EXPECT_EQ(m.factors, (std::vector<VarPtr>{aux[0], aux[1]}));

  core::termMultiply(ws.parser(), term({{1, x}, {1, y}}), term({{1, x}, {-1, y}}));
  // Two sums of two monomials each add two more auxiliaries, making four in all.
  EXPECT_EQ(added().size(), 4u);
}

TEST_F(Reformulate, DivideAddsThreeVariablesInOrder) {
  auto a = term({{1, x}});
  auto b = term({{1, y}});
  auto r = core::termDivide(ws.parser(), a, b);
  const auto aux = added();
  ASSERT_EQ(aux.size(), 3u);
  expectAux(aux[0], "@@c_1_a_0", a);
  expectAux(aux[1], "@@c_1_b_1", b);
  // The third auxiliary stands for 1/b; its definition is checked separately below.
  expectAux(aux[2], "@@c_1_b_frac_2", nullptr);
  const Mono& recip = only(aux[2]->definition());
  EXPECT_EQ(recip.fun, MF_RECIP);
  EXPECT_EQ(recip.coef, 1);
  EXPECT_EQ(recip.factors, std::vector<VarPtr>{aux[1]});
  const Mono& m = only(r);
  EXPECT_EQ(m.fun, MF_PRODUCT);
  EXPECT_EQ(m.factors, (std::vector<VarPtr>{aux[0], aux[2]}));
  // The value follows the definitions: x / y at x = 3, y = 4.
  x->val = 3;
  y->val = 4;
  EXPECT_DOUBLE_EQ(r->value(), 0.75);
}

TEST_F(Reformulate, FractionAddsTwoVariables) {
  auto b = term({{1, x}});
  auto r = core::termFraction(ws.parser(), b, 3);
  const auto aux = added();
  ASSERT_EQ(aux.size(), 2u);
  expectAux(aux[0], "@@c_1_frac_0", b);
  expectAux(aux[1], "@@c_1_b_frac_1", nullptr);
  // The numerator 3 becomes the coefficient of the reciprocal, so the auxiliary's value is 3/x.
  const Mono& g = only(aux[1]->definition());
  EXPECT_EQ(g.fun, MF_RECIP);
  EXPECT_EQ(g.coef, 3);
  EXPECT_EQ(g.factors, std::vector<VarPtr>{aux[0]});
  const Mono& m = only(r);
  EXPECT_EQ(m.coef, 1);
  EXPECT_EQ(m.factors, std::vector<VarPtr>{aux[1]});

  // A zero numerator is accepted: the running count continues at 2 and 3, and the reciprocal's
  // coefficient is 0.
  core::termFraction(ws.parser(), term({{1, y}}), 0);
  ASSERT_EQ(added().size(), 4u);
  EXPECT_EQ(only(added()[3]->definition()).coef, 0);
  EXPECT_EQ(added()[3]->name, "@@c_1_b_frac_3");
}

}  // namespace
