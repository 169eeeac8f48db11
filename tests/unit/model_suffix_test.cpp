/*
 * Tests how variables, constraints and objectives answer suffix queries through getSuffix, which
 * returns a variant holding a double, string or bool, or throws an error whose code separates
 * unknown names from known but unsupported ones. The fixture builds one small model in a
 * workspace: two bounded variables with current values, a constraint whose body mixes a linear and
 * a sine term, and an objective. Each test reads suffixes from those entities and compares
 * numbers, strings or full error texts, and some add more entities to the same store first.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <functional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::Bound;
using testsupport::expectError;

class Suffixes : public ::testing::Test {
 protected:
  Suffixes() : ws("m") {
    auto& store = ws.store();
    // The odd name "x@@2" must come back unchanged from the name suffix; with value 3 in [0, 10],
    // lslack is 3-0=3, uslack is 10-3=7 and slack is their minimum, 3.
    x = store.addVar("x@@2", 0, Bound{Bound::Finite, 0}, Bound{Bound::Finite, 10}, 0, 0);
    x->val = 3;
    // The second argument is 0 for x and 2 for y, and the Variable test reads is_int as false for
    // x and true for y.
    y = store.addVar("y", 2, Bound{Bound::Finite, 1}, Bound{Bound::Finite, 4}, 0, 0);
    y->val = 2;
    // c: x + sin(y) in [1, 8]; the body includes the nonlinear part.
    auto body = std::make_shared<core::Term>();
    body->addVarMono(x, 1.0, MF_PRODUCT);
    body->addVarMono(y, 1.0, MF_SIN);
    // Bounds are 1 and 8; addCons's result is not kept, so the next line fetches the row by name.
    store.addCons(ws, "c", 3, 0, body, 1, 8);
    c = store.findCons("c");
    auto objBody = std::make_shared<core::Term>();
    objBody->addVarMono(x, 2.0, MF_PRODUCT);
    // The objective is 2x, so its value reads 2*3=6, and sense 1 reads as "maximize".
    o = store.addObj("o", objBody);
    o->sense = 1;
  }
  core::Workspace ws;
  core::VarPtr x, y;
  core::ConsPtr c;
  core::ObjPtr o;
};

TEST_F(Suffixes, Variable) {
  const std::pair<const char*, double> numbers[] = {
      {"lslack", 3}, {"uslack", 7}, {"slack", 3}, {"val", 3}, {"value", 3},
      {"lb", 0},     {"ub", 10},    {"index", 0}, {"no", 0}};
  // Streaming the name labels any failing row with the suffix that caused it.
  for (auto [name, value] : numbers)
    EXPECT_EQ(std::get<double>(x->getSuffix(name)), value) << name;
  EXPECT_EQ(std::get<std::string>(x->getSuffix("name")), "x@@2");
  // x is in c and o as a linear term; a variable nothing holds is unused.
  EXPECT_EQ(std::get<std::string>(x->getSuffix("astatus")), "in");
  EXPECT_EQ(std::get<std::string>(x->getSuffix("sstatus")), "none");
  // u appears in no constraint or objective term, so both astatus and status read "unused".
  const core::VarPtr u = ws.store().addVar("u", 0, Bound{Bound::MinusInf, -DBL_MAX},
                                           Bound{Bound::PlusInf, DBL_MAX}, 0, 0);
  EXPECT_EQ(std::get<std::string>(u->getSuffix("astatus")), "unused");
  EXPECT_EQ(std::get<std::string>(u->getSuffix("status")), "unused");
  EXPECT_FALSE(std::get<bool>(x->getSuffix("is_int")));
  EXPECT_TRUE(std::get<bool>(y->getSuffix("is_int")));
  // y=2 in [1, 4] gives uslack 2 and lslack 1, and slack takes the smaller one.
  EXPECT_EQ(std::get<double>(y->getSuffix("slack")), 1.0);  // min(4-2, 2-1)

  // Until a solve computes an irreducible infeasible set, no entity has an
  // iis code; then 0 is one (not in the set).
  expectError([&] { x->getSuffix("iis"); }, core::ValueError,
              "ValueError: variable `x` has no iis value: the last solve computed no "
              "irreducible infeasible set");
  // Once set, the iis code 0 is returned as a number rather than an error.
  x->setIis(0);
  EXPECT_EQ(std::get<double>(x->getSuffix("iis")), 0);
  expectError([&] { x->getSuffix("dual"); }, core::NotImplementedError,
              "NotImplementedError: unsupported number suffix for variable");
  // Suffix names are case-sensitive: "Lb" is unknown, while "dual" is a known name this entity
  // refuses.
  expectError([&] { x->getSuffix("Lb"); }, core::UnknownError,
              "UnknownError: unknown suffix for variable");
  expectError([&] { x->getSuffix("is_presolve"); }, core::NotImplementedError,
              "NotImplementedError: unsupported boolean suffix for variable");
  expectError([&] { x->getSuffix("sense"); }, core::NotImplementedError,
              "NotImplementedError: unsupported string suffix for variable");
  // Lookup by number rejects both an out-of-range index and a negative one as unsupported.
  expectError([&] { x->getNumberSuffix(39); }, core::NotImplementedError,
              "NotImplementedError: unsupported number suffix for variable");
  expectError([&] { x->getNumberSuffix(-1); }, core::NotImplementedError,
              "NotImplementedError: unsupported number suffix for variable");
}

TEST_F(Suffixes, ConstraintUsesTheWholeBody) {
  // With x=3 and y=2, the body is 3+sin(2)≈3.909, so lslack≈2.909, uslack≈4.091, and slack is the
  // lower side.
  const double body = 3 + std::sin(2.0);
  EXPECT_DOUBLE_EQ(std::get<double>(c->getSuffix("val")), body);
  EXPECT_DOUBLE_EQ(std::get<double>(c->getSuffix("lslack")), body - 1);
  EXPECT_DOUBLE_EQ(std::get<double>(c->getSuffix("uslack")), 8 - body);
  EXPECT_DOUBLE_EQ(std::get<double>(c->getSuffix("slack")), std::min(body - 1, 8 - body));
  // "lbs2" and "ubs" read the constraint's stored bounds, 1 and 8.
  EXPECT_EQ(std::get<double>(c->getSuffix("lbs2")), 1);
  EXPECT_EQ(std::get<double>(c->getSuffix("ubs")), 8);
  EXPECT_EQ(std::get<std::string>(c->getSuffix("status")), "none");
  expectError([&] { c->getSuffix("init0"); }, core::NotImplementedError,
              "NotImplementedError: unsupported number suffix for constraint");
  expectError([&] { c->getSuffix("nope"); }, core::UnknownError,
              "UnknownError: unknown suffix for constraint");
}

// A dual is the solver's number, or an error naming the row and saying why
// there is none.
TEST_F(Suffixes, ConstraintsWithoutADualSayWhy) {
  using NoDual = core::Cons::NoDual;
  const std::string none = "ValueError: constraint `c` has no dual value: ";
  const struct {
    double stored;
    std::string read;
  } cases[] = {
      {-2.5, "-2.5"},
      {0, "0"},
      {core::Cons::kNoDual, none + "no solve has given it one yet"},
      {core::Cons::noDualMark(NoDual::NotSolved), none + "no solve has given it one yet"},
      {core::Cons::noDualMark(NoDual::IntegerModel),
       none + "the last solve was of a model with integer variables, for which the solver "
              "gives none"},
      {core::Cons::noDualMark(NoDual::MpsRoute),
       none + "the last solve went through an MPS file (`write mps;`), whose solution holds "
              "none"},
      {core::Cons::noDualMark(NoDual::NotGiven), none + "the last solve gave none for it"},
  };
  for (const auto& k : cases) {
    // Both kNoDual and the NotSolved mark give the same message, and real numbers, including 0,
    // pass through as duals.
    c->setDual(k.stored);
    std::string read;
    // errorText returns "no exception" when the lambda does not throw, so the check compares the
    // formatted number in that case and the error text otherwise.
    const std::string error = testsupport::errorText(
        [&] { read = fmt::format("{}", std::get<double>(c->getSuffix("dual"))); });
    EXPECT_EQ(error == "no exception" ? read : error, k.read);
  }
}

// A one-sided row reads its open side as the infinity of that side, and its
// slacks follow: the unset bound field must not show through as 0.
TEST_F(Suffixes, OneSidedConstraintsReadTheirOpenSideAsInfinite) {
  auto& store = ws.store();
  auto body = [&] {
    auto t = std::make_shared<core::Term>();
    t->addVarMono(x, 1.0, MF_PRODUCT);  // x = 3
    return t;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite lower bound must read as -DBL_MAX rather than as infinity or 0. With x=3, uslack
  // is 5-3=2, and lslack, 3+DBL_MAX, stays enormous.
  store.addCons(ws, "le", 2, 0, body(), -inf, 5);
  // Here only the lower side is finite: lslack is 3-2=1, and slack takes that value.
  store.addCons(ws, "ge", 1, 0, body(), 2, inf);
  const auto le = store.findCons("le"), ge = store.findCons("ge");
  auto number = [](const core::ConsPtr& k, const char* name) {
    return std::get<double>(k->getSuffix(name));
  };
  EXPECT_EQ(number(le, "lb"), -DBL_MAX);
  EXPECT_EQ(number(le, "lbs"), -DBL_MAX);
  EXPECT_EQ(number(le, "ub"), 5);
  EXPECT_EQ(number(le, "uslack"), 2);
  EXPECT_EQ(number(le, "slack"), 2);
  EXPECT_GT(number(le, "lslack"), 1e300);
  EXPECT_EQ(number(ge, "lb"), 2);
  EXPECT_EQ(number(ge, "ub"), DBL_MAX);
  EXPECT_EQ(number(ge, "ubs2"), DBL_MAX);
  EXPECT_EQ(number(ge, "lslack"), 1);
  EXPECT_EQ(number(ge, "slack"), 1);
}

TEST_F(Suffixes, Objective) {
  EXPECT_EQ(std::get<double>(o->getSuffix("exitcode")), 0);
  EXPECT_EQ(std::get<double>(o->getSuffix("value")), 6);
  EXPECT_EQ(std::get<std::string>(o->getSuffix("sense")), "maximize");
  EXPECT_EQ(std::get<std::string>(o->getSuffix("message")), "solver message");
  expectError([&] { o->getSuffix("status"); }, core::NotImplementedError,
              "NotImplementedError: unsupported string suffix for objective");
  expectError([&] { o->getSuffix("lb"); }, core::NotImplementedError,
              "NotImplementedError: unsupported number suffix for objective");
}

TEST_F(Suffixes, KnownNamesEveryEntityRefuses) {
  // These names are recognized but refused by every entity, so each read must throw.
  for (const char* name : {"count", "shape", "body", "row", "defeqn"}) {
    EXPECT_THROW(x->getSuffix(name), core::Exception) << name;
    EXPECT_THROW(c->getSuffix(name), core::Exception) << name;
    EXPECT_THROW(o->getSuffix(name), core::Exception) << name;
  }
  // The catch checks that the error code is NotImplementedError, not UnknownError. If nothing is
  // thrown, the EXPECT_THROW checks above have already failed.
  try {
    c->getSuffix("count");
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::NotImplementedError);  // known name, refused
  }
}

}  // namespace
