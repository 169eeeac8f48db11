/*
 * Unit tests for the model's entities: number formatting, variables, constraints, an objective and
 * the variable set. Each test builds its own objects, drives them through their setters and checks
 * fields, suffix reads and text forms. Most tests loop over a table of cases and stream the case's
 * name or values as the failure message, so a failing row names itself. No state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/NumberToString.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/model/VarSet.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace {

using core::Bound;
using core::Var;

// With precision -1 the shortest form is printed ("2.5", "1e+20"), with 2 a fixed two decimals;
// sign adds "+" to non-negative values; plus or minus DBL_MAX prints as an infinity whatever the
// precision, and -0.0 as "0".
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
  // The kinds these rows expect: 0 for no finite bound, 1 for only a lower, 2 for only an upper, 3
  // for both, 4 for equal bounds. Infinities count as no bound, since they are stored as DBL_MAX,
  // and a NaN lower bound also counts as none, giving 2.
  const Case cases[] = {{-DBL_MAX, DBL_MAX, 0}, {0, DBL_MAX, 1},  {-DBL_MAX, 0, 2},
                        {0, 1, 3},              {2, 2, 4},        {DBL_MAX, DBL_MAX, 4},
                        {-INFINITY, INFINITY, 0}, {NAN, 1, 2}};
  for (const auto& c : cases) {
    Var w("w");
    w.setLb(c.lb);
    w.setUb(c.ub);
    EXPECT_EQ(w.boundKind, c.kind) << c.lb << " " << c.ub;
  }
  // An unbounded side still yields a Bound object; its kind differs by side, 2 for the lower and 1
  // for the upper.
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
  // The second argument decides whether a looser value is taken: false keeps lb 7 against 5, true
  // lowers it to 5, and a tighter 6 is taken without it.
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
  // fixAt saves the bounds it overwrites; unfix restores them and recomputes boundKind, which is
  // why 3 is expected afterwards for bounds 0 and 10.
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

  // fix() without a value fixes at the start value, so an init0 of 3 becomes the upper bound.
  f.setInit(3);
  EXPECT_EQ(f.init0(), 3);
  f.fix();
  EXPECT_EQ(f.ub, 3);
}

// The fields few variables set read as their defaults until written, keep a
// written value, also one equal to the default written after another, and
// keep -0.0 apart from 0.0.
TEST(Var, RarelySetFieldsKeepWhatWasWritten) {
  struct Case {
    const char* what;
    void (*write)(Var&);
    double init0, lb0, ub0;
    int32_t priority, iis;
  };
  // In the "fixed" rows lb0 and ub0 report the bounds from before fixAt; lb0 stays -DBL_MAX where
  // only an upper bound was set, and an iis of 0 is a written value, distinct from kNoIis.
  const Case cases[] = {
      {"nothing", [](Var&) {}, 0.0, -DBL_MAX, DBL_MAX, 0, core::kNoIis},
      {"start 0", [](Var& v) { v.setInit(0.0); }, 0.0, -DBL_MAX, DBL_MAX, 0, core::kNoIis},
      {"start -0", [](Var& v) { v.setInit(-0.0); }, -0.0, -DBL_MAX, DBL_MAX, 0, core::kNoIis},
      {"start 2 then 0", [](Var& v) { v.setInit(2); v.setInit(0.0); }, 0.0, -DBL_MAX, DBL_MAX, 0,
       core::kNoIis},
      {"priority", [](Var& v) { v.setPriority(3); }, 0.0, -DBL_MAX, DBL_MAX, 3, core::kNoIis},
      {"priority back to 0", [](Var& v) { v.setPriority(3); v.setPriority(0); }, 0.0, -DBL_MAX,
       DBL_MAX, 0, core::kNoIis},
      {"iis", [](Var& v) { v.setIis(2); v.setIis(1); }, 0.0, -DBL_MAX, DBL_MAX, 0, 1},
      {"fixed", [](Var& v) { v.setLb(1); v.setUb(5); v.fixAt(2); }, 0.0, 1, 5, 0, core::kNoIis},
      {"fixed then iis 0", [](Var& v) { v.setUb(5); v.fixAt(2); v.setIis(0); }, 0.0, -DBL_MAX, 5,
       0, 0},
  };
  for (const auto& c : cases) {
    Var v("x");
    c.write(v);
    EXPECT_EQ(v.init0(), c.init0) << c.what;
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so only the sign-bit check catches a start value of
    // -0.0 read back as 0.0.
    EXPECT_EQ(std::signbit(v.init0()), std::signbit(c.init0)) << c.what;
    EXPECT_EQ(v.lb0(), c.lb0) << c.what;
    EXPECT_EQ(v.ub0(), c.ub0) << c.what;
    EXPECT_EQ(v.priority(), c.priority) << c.what;
    EXPECT_EQ(v.iis(), c.iis) << c.what;
    EXPECT_EQ(v.lb1(), -DBL_MAX) << c.what;
    EXPECT_EQ(v.ub2(), DBL_MAX) << c.what;
    EXPECT_FALSE(v.isRelax()) << c.what;
    EXPECT_EQ(v.definition(), nullptr) << c.what;
    // the suffixes read the same fields
    EXPECT_EQ(std::get<double>(v.getSuffix("init0")), c.init0) << c.what;
    EXPECT_EQ(std::get<double>(v.getSuffix("lb0")), c.lb0) << c.what;
    // getSuffix returns a variant; the iis suffix is read only when iis was written, and
    // std::get<double> throws if another alternative is held.
    if (c.iis != core::kNoIis) EXPECT_EQ(std::get<double>(v.getSuffix("iis")), c.iis) << c.what;
  }

  // A renamed variable keeps the name it was made with as its key; a
  // second rename does not move the key.
  Var r("first");
  EXPECT_EQ(r.key(), "first");
  r.rename("second");
  r.rename("third");
  EXPECT_EQ(r.name, "third");
  EXPECT_EQ(r.key(), "first");
  EXPECT_EQ(r.toString(0), "third");
  // For an Auxiliary variable value() is taken from its definition, here the constant term 2.0.
  r.setDefinition(std::make_shared<core::Term>(2.0));
  r.vclass = Var::Auxiliary;
  EXPECT_EQ(r.value(), 2.0);
  r.setDefinition(nullptr);
  EXPECT_EQ(r.definition(), nullptr);
}

TEST(Cons, RarelySetFieldsKeepWhatWasWritten) {
  core::Cons c("c");
  EXPECT_EQ(c.iis(), core::kNoIis);
  EXPECT_EQ(c.init(), 0.0);
  EXPECT_FALSE(c.isRelax());
  EXPECT_FALSE(c.isPresolve());
  EXPECT_EQ(c.indicatorVar(), nullptr);
  EXPECT_TRUE(c.quadTerms().empty());
  EXPECT_EQ(c.nonlinear(), nullptr);
  EXPECT_EQ(c.varSet(), nullptr);
  c.setIis(4);
  // The iis suffix comes back as the double alternative; is_presolve below comes back as a bool.
  EXPECT_EQ(std::get<double>(c.getSuffix("iis")), 4);
  c.setIis(0);
  EXPECT_EQ(c.iis(), 0);
  EXPECT_EQ(c.dual(), 7e21);  // unchanged by the block made for iis
  c.setPresolve(true);
  c.setPresolve(false);
  EXPECT_FALSE(std::get<bool>(c.getSuffix("is_presolve")));
  auto b = std::make_shared<Var>("b");
  c.setIndicator(b, false);
  EXPECT_EQ(c.indicatorVar(), b);
  EXPECT_FALSE(c.indicatorValue);
  c.setNonlinear(std::make_shared<core::Term>(1.0));
  // collectVars builds a variable set once there is a nonlinear part; resetVarSet drops only that
  // set, leaving the nonlinear term.
  c.collectVars(false);
  ASSERT_NE(c.varSet(), nullptr);
  c.resetVarSet();
  EXPECT_EQ(c.varSet(), nullptr);
  EXPECT_NE(c.nonlinear(), nullptr);
}

// A variable set keeps each variable once, in the order first inserted, and
// holds it until the set goes: at every size around the points where its
// array leaves the set for the heap and where it gains a table, whether or
// not room was made first.
TEST(VarSet, KeepsEachVariableOnceInInsertionOrder) {
  struct Case {
    std::size_t n;
    std::size_t reserved;
  };
  const std::size_t held = core::VarSet::kHeld, small = core::VarSet::kSmallSet;
  // The sizes sit at each threshold and one past it, with room reserved below, at and above the
  // point where the array moves to the heap.
  const Case cases[] = {{0, 0},         {1, 0},         {held, 0},         {held + 1, 0},
                        {held + 1, 2},  {held + 1, 40}, {small, 0},        {small + 1, 0},
                        {small + 1, 3}, {100, 0},       {100, held + 1}};
  auto outsider = std::make_shared<Var>("outsider");
  for (const Case& cs : cases) {
    SCOPED_TRACE(fmt::format("{} variables, room for {}", cs.n, cs.reserved));
    std::vector<core::VarPtr> vars;
    for (std::size_t i = 0; i < cs.n; ++i) vars.push_back(std::make_shared<Var>(fmt::format("v{}", i)));
    {
      core::VarSet set;
      set.reserve(cs.reserved);
      // Every index adds vars[i] by shared pointer, vars[i / 2] (already in, since i / 2 <= i) and
      // vars[i] again by raw pointer, so all but one insertion per index are duplicates and the
      // size must stay n.
      for (std::size_t i = 0; i < cs.n; ++i) {
        set.insert(vars[i]);
        set.insert(vars[i / 2]);
        set.insert(vars[i].get());
      }
      ASSERT_EQ(set.size(), cs.n);
      EXPECT_EQ(set.empty(), cs.n == 0);
      std::size_t at = 0;
      for (const core::VarPtr& v : set) EXPECT_EQ(v, vars[at++]);
      for (const core::VarPtr& v : vars) EXPECT_TRUE(set.contains(v)) << v->name;
      EXPECT_FALSE(set.contains(outsider));
      // A count of 2 is the vector's reference plus one held by the set: duplicates and the
      // raw-pointer insert add none, and once the set's scope ends each count drops back to 1.
      for (const core::VarPtr& v : vars) EXPECT_EQ(v.use_count(), 2) << v->name;
    }
    for (const core::VarPtr& v : vars) EXPECT_EQ(v.use_count(), 1) << v->name;
  }
}

// Definition chains are released one level at a time, without nesting a
// destructor call per level; a variable still held elsewhere keeps its
// definition.
TEST(Var, LongDefinitionChainsAreReleasedIteratively) {
  // With x = 2, d_0 = 1 + x = 3, and each later definition is d + d * x = 3d, so d_1 = 9, d_2 = 27
  // and d_3 = 81.
  auto x = std::make_shared<Var>("x");
  x->val = 2;
  std::shared_ptr<Var> kept;
  {
    auto inner = std::make_shared<Var>("@@d_0");
    inner->vclass = Var::Auxiliary;
    inner->setDefinition(std::make_shared<core::Term>(1.0));
    inner->definition()->addVarMono(x, 1.0, MF_PRODUCT);
    // At 300000 levels a release that recursed once per level would need that many nested
    // destructor frames.
    for (int i = 1; i < 300000; ++i) {
      auto next = std::make_shared<Var>(fmt::format("@@d_{}", i));
      next->vclass = Var::Auxiliary;
      // inner is used twice: inner + inner * x
      next->setDefinition(std::make_shared<core::Term>());
      next->definition()->addVarMono(inner, 1.0, MF_PRODUCT);
      auto product = std::make_shared<core::Mono>(1.0, inner, MF_PRODUCT);
      product->multiplyVar(x);
      next->definition()->appendMono(product);
      // kept holds d_3, whose definition still refers to d_2 and, through it, d_1 and d_0, so
      // those four survive the release of the rest of the chain.
      if (i == 3) kept = next;
      inner = next;
    }
  }  // the chain of 300000 definitions dies here
  ASSERT_TRUE(kept && kept->definition());
  // d_0 = 3, d_k = 3 d_{k-1}
  EXPECT_DOUBLE_EQ(kept->value(), 81.0);
}

// Level 1 prints the class, bounds and value, an integer without decimals and a real with six and
// DBL_MAX as +inf; level 2 prints the same and level 3 only the name.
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

  // A name carrying "@@" with an index tuple displays as the part before "@@" followed by the
  // tuple; without a tuple only that part shows, and a plain name with a tuple displays bare while
  // toString(0) appends the tuple.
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
    // A fresh constraint has sense 0, a dual of 7e21, indicatorValue true, nlClass 4 and nlRow -1;
    // the sense then follows which bounds were set, in either order, with a second setLb only
    // replacing the first.
    EXPECT_EQ(cons.sense, 0);
    EXPECT_EQ(cons.dual(), 7e21);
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
  // With the lower bound at -DBL_MAX, an upper bound of minus infinity makes both equal, so the
  // sense becomes Equal.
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
  // With no linear part the expression prints as "(null)" between the bounds; a presolve flag
  // replaces the whole text.
  EXPECT_EQ(c.toString(), "1 <= (null) <= 2");
  c.setPresolve(true);
  EXPECT_EQ(c.toString(),
            "This constraint may have been transformed into variable bound(s) by presolve");
  core::Cons free("f");
  EXPECT_EQ(free.toString(), "-inf <= (null) <= inf");
  core::Cons logic("l");
  logic.sense = core::Cons::Logical;
  // A try block is used instead of EXPECT_THROW so that the exception's message text can be
  // checked as well.
  try {
    (void)logic.toString();
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "NotImplementedError: unimplemented print operation for logic constraint");
  }

  auto x = std::make_shared<Var>("x");
  auto y = std::make_shared<Var>("y");
  // Adding a quadratic term marks its variables used; a coefficient of -1 prints as a bare minus
  // and later terms carry their sign with a leading space.
  c.addQuadTerm(x, y, -1);
  c.addQuadTerm(x, x, 2.5);
  EXPECT_TRUE(x->used);
  EXPECT_EQ(c.exprString(), "-x*y +2.5*x*x");

  core::Obj o("o");
  o.sense = 1;
  // Sense 1 prints as maximize, and with no terms value() returns the constant alone.
  EXPECT_EQ(o.toString(), "maximize (null)");
  EXPECT_TRUE(o.isScalar());
  o.constant = 4;
  EXPECT_EQ(o.value(), 4);
}

}  // namespace
