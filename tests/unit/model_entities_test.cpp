#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/NumberToString.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace {

using core::Bound;
using core::Var;

TEST(NumberToString, EdgeTable) {
  struct Case {
    double value;
    int precision;
    bool sign;
    const char* text;
  };
  const Case cases[] = {
      {3, -1, false, "3"},         {2.5, -1, false, "2.5"},     {3, -1, true, "+3"},
      {-3, -1, true, "-3"},        {3, 2, false, "3.00"},       {3, 2, true, "+3.00"},
      {1e20, -1, false, "1e+20"},  {-0.0, -1, false, "0"},      {DBL_MAX, 2, true, "inf"},
      {-DBL_MAX, -1, true, "-inf"}, {NAN, -1, false, "nan"},    {0.1, -1, true, "+0.1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::numberToString(c.value, c.precision, c.sign), c.text) << c.text;
}

TEST(Var, DefaultsAndBoundKinds) {
  Var v("x");
  EXPECT_EQ(v.boundKind, 0);
  EXPECT_EQ(v.lb, -DBL_MAX);
  EXPECT_EQ(v.ub, DBL_MAX);
  EXPECT_EQ(v.nlClass, 9);
  EXPECT_EQ(v.nlColumn, -1);

  struct Case {
    double lb, ub;
    int32_t kind;
  };
  const Case cases[] = {{-DBL_MAX, DBL_MAX, 0}, {0, DBL_MAX, 1},  {-DBL_MAX, 0, 2},
                        {0, 1, 3},              {2, 2, 4},        {DBL_MAX, DBL_MAX, 4},
                        {-INFINITY, INFINITY, 0}, {NAN, 1, 2}};
  for (const auto& c : cases) {
    Var w("w");
    w.setLb(c.lb);
    w.setUb(c.ub);
    EXPECT_EQ(w.boundKind, c.kind) << c.lb << " " << c.ub;
  }
  Var w("w");
  w.setLb(-INFINITY);
  EXPECT_EQ(w.lb, -DBL_MAX);
  EXPECT_FALSE(w.hasLowerBound());
  EXPECT_EQ(w.lowerBound().kind, 2);
  EXPECT_EQ(w.upperBound().kind, 1);
}

TEST(Var, TightenFixAndUnfix) {
  Var v("x");
  v.setLb(7);
  v.tightenLowerBound({0, 5}, false);
  EXPECT_EQ(v.lb, 7);
  v.tightenLowerBound({0, 5}, true);
  EXPECT_EQ(v.lb, 5);
  v.tightenLowerBound({0, 6}, false);
  EXPECT_EQ(v.lb, 6);
  v.tightenUpperBound({1, 0}, false);  // no finite ub yet: takes +inf
  EXPECT_EQ(v.ub, DBL_MAX);
  v.tightenUpperBound({0, 9}, false);
  v.tightenUpperBound({0, NAN}, false);  // NaN leaves a finite ub
  EXPECT_EQ(v.ub, 9);

  Var f("f");
  f.setLb(0);
  f.setUb(10);
  f.fixAt(4);
  EXPECT_EQ(f.boundKind, 4);
  f.unfix();
  EXPECT_EQ(f.lb, 0);
  EXPECT_EQ(f.ub, 10);
  // fixing twice keeps the bounds from before the first fix
  f.fixAt(4);
  f.fixAt(6);
  EXPECT_EQ(f.lb, 6);
  f.unfix();
  EXPECT_EQ(f.lb, 0);
  EXPECT_EQ(f.ub, 10);
  EXPECT_EQ(f.boundKind, 3);

  f.setInit(3);
  EXPECT_EQ(f.init0, 3);
  f.fix();
  EXPECT_EQ(f.ub, 3);
}

// Definition chains are released one level at a time, without nesting a
// destructor call per level; a variable still held elsewhere keeps its
// definition.
TEST(Var, LongDefinitionChainsAreReleasedIteratively) {
  auto x = std::make_shared<Var>("x");
  x->val = 2;
  std::shared_ptr<Var> kept;
  {
    auto inner = std::make_shared<Var>("@@d_0");
    inner->vclass = Var::Auxiliary;
    inner->definition = std::make_shared<core::Term>(1.0);
    inner->definition->addVarMono(x, 1.0, MF_PRODUCT);
    for (int i = 1; i < 300000; ++i) {
      auto next = std::make_shared<Var>(fmt::format("@@d_{}", i));
      next->vclass = Var::Auxiliary;
      // inner is used twice: inner + inner * x
      next->definition = std::make_shared<core::Term>();
      next->definition->addVarMono(inner, 1.0, MF_PRODUCT);
      auto product = std::make_shared<core::Mono>(1.0, inner, MF_PRODUCT);
      product->multiplyVar(x);
      next->definition->appendMono(product);
      if (i == 3) kept = next;
      inner = next;
    }
  }  // the chain of 300000 definitions dies here
  ASSERT_TRUE(kept && kept->definition);
  // d_0 = 3, d_k = 3 d_{k-1}
  EXPECT_DOUBLE_EQ(kept->value(), 81.0);
}

TEST(Var, Texts) {
  Var i("n");
  i.vclass = Var::Integer;
  i.setLb(0);
  i.setUb(10);
  i.val = 3;
  EXPECT_EQ(i.toString(1), "integer [lb, ub, val] = [0, 10, 3]");
  Var r("r");
  r.setLb(0);
  r.val = 1.5;
  EXPECT_EQ(r.toString(1), "real [lb, ub, val] = [0.000000, +inf, 1.500000]");
  EXPECT_EQ(r.toString(2), r.toString(1));
  EXPECT_EQ(r.toString(3), "r");

  Var e("x@@3");
  e.indexTuple = core::Tuple::fromElems({core::makeStringElem("a"), core::makeNumberElem(2)});
  EXPECT_EQ(e.displayName(), "x[\"a\", 2]");
  EXPECT_EQ(e.toString(3), "x[\"a\", 2]");
  Var plain("y@@7");
  EXPECT_EQ(plain.displayName(), "y");
  Var indexed("z");
  indexed.indexTuple = core::Tuple::fromElems({core::makeNumberElem(1)});
  EXPECT_EQ(indexed.displayName(), "z");
  EXPECT_EQ(indexed.toString(0), "z[1]");
}

TEST(Cons, SensesFollowTheBounds) {
  struct Case {
    const char* what;
    void (*set)(core::Cons&);
    int32_t sense;
  };
  const Case cases[] = {
      {"lb", [](core::Cons& c) { c.setLb(1); }, 1},
      {"ub", [](core::Cons& c) { c.setUb(1); }, 2},
      {"lb ub", [](core::Cons& c) { c.setLb(1); c.setUb(2); }, 3},
      {"lb ub equal", [](core::Cons& c) { c.setLb(2); c.setUb(2); }, 4},
      {"ub lb", [](core::Cons& c) { c.setUb(2); c.setLb(1); }, 3},
      {"lb lb", [](core::Cons& c) { c.setLb(1); c.setLb(3); }, 1},
  };
  for (const auto& c : cases) {
    core::Cons cons("c");
    EXPECT_EQ(cons.sense, 0);
    EXPECT_EQ(cons.dual, 7e21);
    EXPECT_TRUE(cons.indicatorValue);
    EXPECT_EQ(cons.nlClass, 4);
    EXPECT_EQ(cons.nlRow, -1);
    c.set(cons);
    EXPECT_EQ(cons.sense, c.sense) << c.what;
  }
}

// Infinite bounds are stored as the largest double, as for variables, so
// that no writer meets an infinity; NaN stays for the writers to refuse.
TEST(Cons, InfiniteBoundsBecomeTheLargestDouble) {
  core::Cons c("c");
  c.setLb(-INFINITY);
  c.setUb(INFINITY);
  EXPECT_EQ(c.lb, -DBL_MAX);
  EXPECT_EQ(c.ub, DBL_MAX);
  EXPECT_EQ(c.sense, core::Cons::Range);
  c.setUb(-INFINITY);
  EXPECT_EQ(c.ub, -DBL_MAX);
  EXPECT_EQ(c.sense, core::Cons::Equal);
  c.setLb(NAN);
  EXPECT_TRUE(std::isnan(c.lb));
}

TEST(Cons, TextsWithoutLinearParts) {
  core::Cons c("c");
  c.setLb(1);
  c.setUb(2);
  EXPECT_EQ(c.toString(), "1 <= (null) <= 2");
  c.is_presolve = true;
  EXPECT_EQ(c.toString(),
            "This constraint may have been transformed into variable bound(s) by presolve");
  core::Cons free("f");
  EXPECT_EQ(free.toString(), "-inf <= (null) <= inf");
  core::Cons logic("l");
  logic.sense = core::Cons::Logical;
  try {
    (void)logic.toString();
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "NotImplementedError: unimplemented print operation for logic constraint");
  }

  auto x = std::make_shared<Var>("x");
  auto y = std::make_shared<Var>("y");
  c.addQuadTerm(x, y, -1);
  c.addQuadTerm(x, x, 2.5);
  EXPECT_TRUE(x->used);
  EXPECT_EQ(c.exprString(), "-x*y +2.5*x*x");

  core::Obj o("o");
  o.sense = 1;
  EXPECT_EQ(o.toString(), "maximize (null)");
  EXPECT_TRUE(o.isScalar());
  o.constant = 4;
  EXPECT_EQ(o.value(), 4);
}

}  // namespace
