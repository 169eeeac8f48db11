// Logical constraints run from model text: Boolean relations, connectives
// and conditional constraints checked by enumerating the auxiliary integer
// variables they make; the statement's records and names; the indicator
// form; the refusals; the absolute value on hand-built trees.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/build/LogicalConsInstr.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConsTable.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/StoreText.h"
#include "support/TermText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using core::VarPtr;
using testsupport::errorMessage;
using testsupport::ModelText;
using testsupport::TreeBuilder;
using testsupport::VerboseGuard;

bool isAux(const std::string& name) { return name.starts_with("@@"); }

// Whether the row holds at the variables' current values; a row with an
// indicator only binds when its indicator has the value that switches it on.
bool holds(const core::Cons& c) {
  // A row switched off by its indicator counts as satisfied whatever its body gives. The
  // comparison is exact, which works because feasibleValues only ever assigns integer values.
  if (c.indicatorVar() && c.indicatorVar()->val != (c.indicatorValue ? 1.0 : 0.0)) return true;
  const double v = c.bodyValue();
  // Both sides get a tolerance of 1e-9, so a body of 2.0000000001 still meets an upper bound of 2.
  const bool low = v >= c.lb - 1e-9, high = v <= c.ub + 1e-9;
  // Lower rows check only lb and Upper rows only ub; every other sense, such as an equality, must
  // meet both.
  switch (c.sense) {
    case core::Cons::Lower: return low;
    case core::Cons::Upper: return high;
    default: return low && high;
  }
}

// The integer values watch takes over every assignment of the store's
// auxiliary integer variables, within their bounds, that satisfies every
// row (the other variables keep their values). Without watch: {0} when some
// assignment does, else nothing.
std::set<double> feasibleValues(core::ModelStore& store, const VarPtr& watch = nullptr) {
  // Only integer auxiliaries are enumerated; continuous ones and all model variables keep whatever
  // values the test set before the call.
  std::vector<VarPtr> aux;
  for (const auto& [name, v] : store.variables)
    if (isAux(name) && v->vclass == core::Var::Integer) aux.push_back(v);
  std::set<double> found;
  // Depth-first: level i tries each value of aux[i] and recurses, so the number of full
  // assignments is the product of the domain sizes, 4 * 4 * 2 * 2 * 2 = 128 for the five
  // auxiliaries of the first test.
  const std::function<void(std::size_t)> walk = [&](std::size_t i) {
    if (i == aux.size()) {
      // Every row of the store is checked, not just one statement's rows, so two conditionals in
      // one workspace are enumerated jointly; the first failing row ends this leaf.
      for (const auto& [name, c] : store.constraints)
        if (!holds(*c)) return;
      // Without a watched variable 0.0 is the only value ever inserted, so callers can only test
      // for emptiness.
      found.insert(watch ? watch->val : 0.0);
      return;
    }
    // The step is 1 from lb up to ub. Afterwards the variable is left at its upper bound, not
    // restored, but each later leaf reassigns every auxiliary before testing.
    for (double x = aux[i]->lb; x <= aux[i]->ub; ++x) {
      aux[i]->val = x;
      walk(i + 1);
    }
  };
  walk(0);
  return found;
}

// The names of the entries of "@@", in order.
std::string auxEntries(core::Workspace& ws) {
  std::string out;
  // Entries come in the order the "@@" symbol keeps them, which the expected strings take as
  // creation order; the symbol is looked up without a null check.
  for (const core::EntryPtr& e : ws.symbols().find("@@")->entries())
    out += (out.empty() ? "" : " ") + e->getVar()->name;
  return out;
}

std::string rowNames(core::Workspace& ws) {
  std::vector<core::ConsPtr> rows;
  for (const auto& [name, c] : ws.store().constraints) rows.push_back(c);
  // Sorting by index gives the order in which rows were made rather than the container's own
  // order, and the expected strings such as "c_1_a_0 ... c_1_t_r" depend on that.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  std::string out;
  for (const core::ConsPtr& c : rows) out += (out.empty() ? "" : " ") + c->name;
  return out;
}

std::string bounds(const core::Var& v) {
  // Printed as "[lb, ub]" through boundText, e.g. "[0, 3]" for a variable bounded by 0 and 3.
  return fmt::format("[{}, {}]", testsupport::boundText(v.lb), testsupport::boundText(v.ub));
}

// Takes the full name, including the "@@" prefix for auxiliaries.
VarPtr var(core::Workspace& ws, const std::string& name) { return ws.store().variables.at(name); }

// Each relation between x and y over [0, 3] becomes the condition of a then-only conditional, and
// all 16 pairs of values are checked against the implication worked out directly.
TEST(LogicalText, BooleanRelationsAgreeWithTheirTruthByEnumeration) {
  const struct {
    const char* relation;
    std::function<bool(int, int)> truth;
  } cases[] = {
      {"<", [](int x, int y) { return x < y; }},   {"<=", [](int x, int y) { return x <= y; }},
      {"==", [](int x, int y) { return x == y; }}, {"!=", [](int x, int y) { return x != y; }},
      {">=", [](int x, int y) { return x >= y; }}, {">", [](int x, int y) { return x > y; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.relation);
    ModelText m;
    m.run("var x integer >= 0 <= 3; var y integer >= 0 <= 3;\n"
          "subto l: if x " + std::string(k.relation) + " y then x + y <= 4 end;");
    // One base name; the counters run on through variables and rows.
    EXPECT_EQ(auxEntries(m.ws), "@@l_1_xp_0 @@l_1_xm_1 @@l_1_bp_2 @@l_1_bm_3 @@l_1_re_4");
    // == and != make six condition rows, a to f; the other four relations make a seventh, g,
    // before the then-row t_r.
    const bool twoRows = std::string(k.relation) != "==" && std::string(k.relation) != "!=";
    EXPECT_EQ(rowNames(m.ws), std::string("l_1_a_0 l_1_b_1 l_1_c_2 l_1_d_3 l_1_e_4 l_1_f_5 ") +
                                  (twoRows ? "l_1_g_6 " : "") + "l_1_t_r");
    // x - y ranges over [0 - 3, 3 - 0] = [-3, 3], and each of the two variables gets 3 as its
    // upper bound.
    EXPECT_EQ(bounds(*var(m.ws, "@@l_1_xp_0")), "[0, 3]");
    EXPECT_EQ(bounds(*var(m.ws, "@@l_1_xm_1")), "[0, 3]");
    for (const char* name : {"@@l_1_bp_2", "@@l_1_bm_3", "@@l_1_re_4"})
      EXPECT_EQ(bounds(*var(m.ws, name)), "[0, 1]") << name;
    for (int x = 0; x <= 3; ++x) {
      for (int y = 0; y <= 3; ++y) {
        var(m.ws, "x")->val = x;
        var(m.ws, "y")->val = y;
        // Only pairs where the relation holds and x + y exceeds 4 are forbidden, e.g. x = 3, y = 2
        // under ">"; every other pair is allowed.
        const bool allowed = !k.truth(x, y) || x + y <= 4;
        // Some assignment of the auxiliaries satisfies every row exactly when the pair is allowed.
        EXPECT_EQ(!feasibleValues(m.ws.store()).empty(), allowed) << x << " " << y;
        // The indicator is forced to the relation's truth.
        EXPECT_EQ(feasibleValues(m.ws.store(), var(m.ws, "@@l_1_re_4")),
                  allowed ? std::set<double>{k.truth(x, y) ? 1.0 : 0.0} : std::set<double>{})
            << x << " " << y;
      }
    }
  }
}

TEST(LogicalText, RelationsWithConstantsAndCoefficients) {
  // Constants on both sides and integral coefficients: the relation is
  // 2 x - y + 1 >= 3, i.e. 2 x - y >= 2.
  ModelText m;
  m.run("var x integer >= -2 <= 2; var y integer >= 0 <= 3; var z >= 0 <= 10;\n"
        "subto c: if 2*x + 1 >= y + 3 then z <= 1 end;");
  // The relation's side is 2 x - y - 2. Its largest value over the bounds is 4 - 0 - 2 = 2 and its
  // smallest is -4 - 3 - 2 = -9, which give the two upper bounds 2 and 9.
  EXPECT_EQ(bounds(*var(m.ws, "@@c_1_xp_0")), "[0, 2]");
  EXPECT_EQ(bounds(*var(m.ws, "@@c_1_xm_1")), "[0, 9]");
  const VarPtr re = var(m.ws, "@@c_1_re_4");
  for (int x = -2; x <= 2; ++x) {
    for (int y = 0; y <= 3; ++y) {
      var(m.ws, "x")->val = x;
      var(m.ws, "y")->val = y;
      var(m.ws, "z")->val = 5;
      // z = 5 breaks the then-part, so only assignments with a false condition survive, and none
      // exist exactly when 2 x - y >= 2.
      EXPECT_EQ(feasibleValues(m.ws.store(), re).empty(), 2 * x - y >= 2) << x << " " << y;
      // z = 1 satisfies the then-part, so the rows leave both truth values open; still only the
      // relation's own truth comes out for re.
      var(m.ws, "z")->val = 1;
      EXPECT_EQ(feasibleValues(m.ws.store(), re),
                std::set<double>{2 * x - y >= 2 ? 1.0 : 0.0})
          << x << " " << y;
    }
  }
}

// x lies in [0, 2], so the bounds alone decide each condition. Always true sets both bounds of the
// indicator to 1 and never true sets them to 0, and no other auxiliaries or condition rows are
// made.
TEST(LogicalText, DecidedRelationsMakeAFixedIndicator) {
  const struct {
    const char* condition;
    const char* fixed;
  } cases[] = {
      {"x <= 3", "[1, 1]"}, {"x > 2", "[0, 0]"},  {"x == 5", "[0, 0]"},
      {"x != 5", "[1, 1]"}, {"x >= 0", "[1, 1]"}, {"x < 0", "[0, 0]"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.condition);
    // At verbose level 1 the warning is printed; the last block shows that level 0 prints nothing.
    VerboseGuard loud(1);
    ModelText m;
    m.run("var x integer >= 0 <= 2; var y >= 0 <= 5;");
    const std::string err =
        m.warnings("subto d: if " + std::string(k.condition) + " then y <= 2 end;");
    EXPECT_NE(err.find("Warning: Conditional always true or false due to bounds\n"),
              std::string::npos)
        << err;
    // x has a nonzero coefficient, so the empty-side warning must not appear.
    EXPECT_EQ(err.find("Empty LHS"), std::string::npos) << err;
    // The indicator is the only auxiliary and takes counter 0, as nothing was made before it.
    EXPECT_EQ(auxEntries(m.ws), "@@d_1_re_0");
    EXPECT_EQ(bounds(*var(m.ws, "@@d_1_re_0")), k.fixed);
    EXPECT_EQ(rowNames(m.ws), "d_1_t_r");
  }
  // A side without variables is decided from its constants, after its own
  // warning; nothing is printed at verbose 0.
  {
    VerboseGuard loud(1);
    ModelText m;
    m.run("var x integer >= 0 <= 2; var y >= 0 <= 5;");
    // With the zero coefficient dropped, the side is the constant 1, and 1 <= 2 holds, so both
    // bounds of the indicator become 1.
    const std::string err = m.warnings("subto e: if 0*x + 1 <= 2 then y <= 2 end;");
    const auto empty = err.find("Warning: Empty LHS in Boolean constraint\n");
    ASSERT_NE(empty, std::string::npos) << err;
    // The empty-side warning must come before the decided-condition warning.
    EXPECT_GT(err.find("Warning: Conditional always true"), empty) << err;
    EXPECT_EQ(bounds(*var(m.ws, "@@e_1_re_0")), "[1, 1]");
  }
  {
    VerboseGuard quiet(0);
    ModelText m;
    m.run("var x integer >= 0 <= 2; var y >= 0 <= 5;");
    EXPECT_EQ(m.warnings("subto d: if x <= 3 then y <= 2 end;"), "");
  }
}

TEST(LogicalText, OpenRelationAtTheEdgeOfItsBounds) {
  // x < 0 over [-3, 0] is open: xp is fixed to 0 and its big-M row has no
  // bp monomial.
  ModelText m;
  m.run("var x integer >= -3 <= 0; var y >= 0 <= 5; subto d: if x < 0 then y <= 2 end;");
  // Over [-3, 0] the largest value of x is 0, so xp gets the bounds [0, 0]; xm reaches 3 at x =
  // -3.
  EXPECT_EQ(bounds(*var(m.ws, "@@d_1_xp_0")), "[0, 0]");
  EXPECT_EQ(bounds(*var(m.ws, "@@d_1_xm_1")), "[0, 3]");
  // Row d_1_d_3 holds xp at 0 on its own, and row d_1_e_4 carries the upper bound of xm, 3, as the
  // coefficient of bm.
  EXPECT_EQ(testsupport::rowText(*m.ws.store().findCons("d_1_d_3")), "-@@d_1_xp_0 >= 0");
  EXPECT_EQ(testsupport::rowText(*m.ws.store().findCons("d_1_e_4")),
            "-@@d_1_xm_1 + 3 @@d_1_bm_3 >= 0");
}

TEST(LogicalText, ConnectivesForceTheirIndicator) {
  const struct {
    const char* condition;
    std::function<bool(int, int)> truth;
  } cases[] = {
      {"(a >= 1) and (b >= 1)", [](int a, int b) { return a && b; }},
      {"(a >= 1) or (b >= 1)", [](int a, int b) { return a || b; }},
      {"(a >= 1) xor (b >= 1)", [](int a, int b) { return a != b; }},
      {"not (a >= 1)", [](int a, int) { return !a; }},
      {"not ((a >= 1) and (b <= 0))", [](int a, int b) { return !(a && !b); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.condition);
    ModelText m;
    // The conditional part is redundant (z <= 10 always), so only the
    // condition's rows bind.
    m.run("var a integer >= 0 <= 1; var b integer >= 0 <= 1; var z >= 0 <= 10;\n"
          "subto k: if " + std::string(k.condition) + " then z <= 10 end;");
    // z <= 10 already follows from z's bounds, so no then-row is made and only the condition's
    // rows remain.
    EXPECT_EQ(m.ws.store().findCons("k_1_t_r"), nullptr);
    // The outermost connective's indicator is the last variable made.
    const core::SymbolPtr aux = m.ws.symbols().find("@@");
    const VarPtr re = aux->entries().back()->getVar();
    // The number after the last underscore is the shared variable counter, so the highest among
    // all entries marks the most recent variable.
    int highest = -1;
    for (const core::EntryPtr& e : aux->entries()) {
      const std::string& name = e->getVar()->name;
      highest = std::max(highest, std::stoi(name.substr(name.rfind('_') + 1)));
    }
    EXPECT_TRUE(re->name.starts_with("@@k_1_re_")) << re->name;
    // The outermost connective is built last, so its indicator carries the highest counter.
    EXPECT_EQ(re->name, fmt::format("@@k_1_re_{}", highest));
    for (int a = 0; a <= 1; ++a) {
      for (int b = 0; b <= 1; ++b) {
        var(m.ws, "a")->val = a;
        var(m.ws, "b")->val = b;
        // For each of the four pairs the indicator has exactly one feasible value, the
        // connective's truth.
        EXPECT_EQ(feasibleValues(m.ws.store(), re), std::set<double>{k.truth(a, b) ? 1.0 : 0.0})
            << a << " " << b;
      }
    }
  }
}

TEST(LogicalText, ConditionalStatementsEnterOneRecordEach) {
  ModelText m;
  m.run("set I := {1, 2}; var x[I] integer >= 0 <= 3; var y[I] >= 0 <= 5;\n"
        "subto l: forall {i in I} if x[i] >= 1 then y[i] <= 2 else y[i] >= 1 end;");
  core::Workspace& ws = m.ws;
  // The forall makes one record per element of I, numbered from 1.
  ASSERT_EQ(ws.consTable().count(), 2u);
  EXPECT_EQ(ws.consTable().last(), ws.consTable().at(2));
  EXPECT_EQ(ws.consTable().at(1)->name, "l");
  EXPECT_EQ(ws.consTable().at(2)->indexTuple->toString(1), "[2]");
  // Records of the statement, not rows of the store.
  EXPECT_EQ(ws.store().findCons("l"), nullptr);
  const core::SymbolPtr family = ws.symbols().find("l");
  ASSERT_EQ(family->entries().size(), 2u);
  // The family symbol "l" maps each index tuple to its record.
  EXPECT_EQ(family->getEntry(*core::Tuple::fromInts({1}))->getCons(), ws.consTable().at(1));
  EXPECT_EQ(family->getEntry(*core::Tuple::fromInts({2}))->getCons(), ws.consTable().at(2));
  // "_con" and "_ncons" count the records too: two entries, and the number 2.
  EXPECT_EQ(ws.symbols().find("_con")->entries().size(), 2u);
  EXPECT_EQ(ws.symbols().find("_ncons")->getEntry(*core::makeEmptyTuple(0))->getNumber(), 2);
  // One name per statement: the family counter moved once each.
  EXPECT_TRUE(ws.store().findCons("l_1_t_r"));
  EXPECT_TRUE(ws.store().findCons("l_1_e_l"));
  EXPECT_TRUE(ws.store().findCons("l_2_t_r"));
  EXPECT_TRUE(ws.store().findCons("l_2_e_l"));
  // The first statement used variable counters 0 to 4, so the second one's five variables end at
  // 9.
  EXPECT_TRUE(ws.store().variables.count("@@l_2_re_9"));
  // The counters go on in the next statement.
  m.run("subto n: if x[1] + x[2] >= 2 then y[1] <= 1 end;");
  // Variables and rows keep separate counters across statements. Two statements of five variables
  // used 0 to 9, and two of seven rows used 0 to 13, so n starts at xp_10 and a_14.
  EXPECT_TRUE(ws.store().variables.count("@@n_1_xp_10"));
  EXPECT_TRUE(ws.store().findCons("n_1_a_14"));
  EXPECT_EQ(ws.consTable().count(), 3u);
  // The new statement adds a third record and becomes the last one.
  EXPECT_EQ(ws.consTable().last()->name, "n");
}

TEST(LogicalText, BigMRowsOfBothBranches) {
  ModelText m;
  m.run("var x integer >= 0 <= 3; var y >= 0 <= 5;\n"
        "subto c: if x >= 1 then y == 2 else y == 4 end;");
  const auto row = [&](const char* name) {
    const core::ConsPtr c = m.ws.store().findCons(name);
    return c ? testsupport::rowText(*c) : std::string("none");
  };
  // Then: M = B - c on the bound B; else: M = c - B with right-hand side c.
  EXPECT_EQ(row("c_1_t_r"), "y + 3 @@c_1_re_4 <= 5");
  EXPECT_EQ(row("c_1_t_l"), "y - 2 @@c_1_re_4 >= 0");
  EXPECT_EQ(row("c_1_e_r"), "y - @@c_1_re_4 <= 4");
  EXPECT_EQ(row("c_1_e_l"), "y + 4 @@c_1_re_4 >= 4");
  // The printed text names the auxiliary variable too.
  EXPECT_EQ(m.ws.store().findCons("c_1_t_r")->toString(), "y +3*@@c_1_re_4 <= 5");
  EXPECT_EQ(rowNames(m.ws),
            "c_1_a_0 c_1_b_1 c_1_c_2 c_1_d_3 c_1_e_4 c_1_f_5 c_1_g_6 "
            "c_1_t_r c_1_t_l c_1_e_r c_1_e_l");
  for (int x = 0; x <= 3; ++x) {
    for (int y = 0; y <= 5; ++y) {
      var(m.ws, "x")->val = x;
      var(m.ws, "y")->val = y;
      // Over all 24 pairs, a feasible assignment exists exactly when y equals the chosen branch's
      // value: 2 for x >= 1, else 4.
      EXPECT_EQ(!feasibleValues(m.ws.store()).empty(), y == (x >= 1 ? 2 : 4)) << x << " " << y;
    }
  }
}

TEST(LogicalText, RedundantBigMSideWarnsAndIsSkipped) {
  VerboseGuard loud(1);
  ModelText m;
  m.run("var x integer >= 0 <= 3; var y >= 0 <= 5;");
  // y <= 5 always holds; y >= 1 does not.
  const std::string err = m.warnings("subto c: if x >= 1 then y <= 5 else y >= 1 end;");
  EXPECT_NE(err.find("Warning: conditional constraint always true due to bounds\n"),
            std::string::npos)
      << err;
  // The side that always holds leaves no row, while the else side, which fails at y = 0, keeps its
  // row.
  EXPECT_EQ(m.ws.store().findCons("c_1_t_r"), nullptr);
  EXPECT_TRUE(m.ws.store().findCons("c_1_e_l"));
  // Leaving out a row does not drop the statement's record.
  EXPECT_EQ(m.ws.consTable().count(), 1u);
}

TEST(LogicalText, IndicatorFormMarksTheConditionAndNeedsNoBounds) {
  ModelText m;
  // y has no bounds, which a big-M row refuses (see v among the refusals), yet the indicator form
  // accepts it.
  m.run("var x integer >= 0 <= 3; var y;\n"
        "subto c: if x >= 1 then y <= 2 else y >= 3 end, indicator;");
  const VarPtr re = var(m.ws, "@@c_1_re_4");
  const core::ConsPtr t = m.ws.store().findCons("c_1_t");
  const core::ConsPtr f = m.ws.store().findCons("c_1_f");
  ASSERT_TRUE(t && f);
  // Both branch rows share the condition's indicator: the then-row binds when it is 1, the
  // else-row when it is 0.
  EXPECT_EQ(t->indicatorVar(), re);
  EXPECT_TRUE(t->indicatorValue);
  EXPECT_EQ(f->indicatorVar(), re);
  EXPECT_FALSE(f->indicatorValue);
  // The branch rows keep their own bodies and sides, with no big-M term.
  EXPECT_EQ(testsupport::rowText(*t), "y <= 2");
  EXPECT_EQ(testsupport::rowText(*f), "y >= 3");
  EXPECT_EQ(t->attrs & 8u, 8u);
  // Equality keeps its relation in one row.
  m.run("subto e: if x <= 1 then y == 1 end, indicator;");
  EXPECT_EQ(testsupport::rowText(*m.ws.store().findCons("e_1_t")), "y = 1");
  // y takes values beyond any bound, -7 and 9, since indicator rows need none.
  for (int x = 0; x <= 3; ++x) {
    for (double y : {-7.0, 1.0, 2.0, 3.0, 9.0}) {
      var(m.ws, "x")->val = x;
      var(m.ws, "y")->val = y;
      // Both statements are enumerated together, so a pair is allowed only when c's branch and e's
      // then-part both hold; e.g. x = 1, y = 1 meets y <= 2 and y == 1.
      const bool allowed = (x >= 1 ? y <= 2 : y >= 3) && (x > 1 || y == 1);
      EXPECT_EQ(!feasibleValues(m.ws.store()).empty(), allowed) << x << " " << y;
    }
  }
}

TEST(LogicalText, Refusals) {
  const struct {
    const char* statement;
    const char* error;
  } cases[] = {
      {"subto r: if 0.5*x <= 1 then y <= 2 end;", "ValueError: boolean constraint not all integer"},
      {"subto r: if x <= 1.5 then y <= 2 end;", "ValueError: boolean constraint not all integer"},
      {"subto r: if w <= 1 then y <= 2 end;", "ValueError: boolean constraint not all integer"},
      {"subto r: if u <= 1 then y <= 2 end;", "BoundError: term in Boolean constraint not bounded"},
      {"subto r: if x*x >= 1 then y <= 2 end;",
       "RuntimeError: term in Boolean constraint not linear"},
      {"subto r: if x >= 1 then y*z <= 2 end;",
       "RuntimeError: term inside a then or else constraint not linear"},
      {"subto r: if x >= 1 then 0*y <= 2 end;",
       "BoundError: empty LHS, not allowed in conditional constraint"},
      {"subto r: if x >= 1 then v <= 2 end;",
       "BoundError: conditional only possible on bounded constraints"},
      {"subto r: if x != 1 then y != 2 end;",
       "NotImplementedError: != is not supported in conditional constraints"},
      {"subto r: if x >= 1 then y <= 2 else y != 2 end;",
       "NotImplementedError: != is not supported in conditional constraints"},
      {"subto r: if x >= 1 then y != 2 end, indicator;",
       "NotImplementedError: != is not supported in conditional constraints"},
  };
  for (const auto& k : cases) {
    ModelText m;
    // w is continuous, u is an integer without an upper bound and v has no bounds, one for each
    // kind of refusal.
    m.run("var x integer >= 0 <= 3; var w >= 0 <= 3; var u integer >= 0;\n"
          "var y >= 0 <= 5; var z >= 0 <= 5; var v;");
    // Each statement runs in a fresh model, so one refusal cannot affect the next.
    EXPECT_EQ(m.failure(k.statement), k.error) << k.statement;
  }
  // Errors carry the statement's position; a refused != makes nothing.
  ModelText m;
  m.run("var x integer >= 0 <= 3; var y >= 0 <= 5;");
  // errorText gives the whole message, position included, unlike failure.
  const std::string text =
      testsupport::errorText([&] { m.run("subto r: if x != 1 then y != 2 end;"); });
  EXPECT_NE(text.find("<stdin>"), std::string::npos) << text;
  // The != refusal comes before any variable or record is made.
  EXPECT_EQ(m.ws.symbols().find("@@")->entries().size(), 0u);
  EXPECT_EQ(m.ws.consTable().count(), 0u);
}

// |operand| for the absolute value, on trees built by hand.
struct Absolute {
  TreeBuilder t;
  core::Workspace& ws = t.ws;

  // x, y and w give a two-sided, a one-sided and a continuous operand; Refusals adds the unbounded
  // u.
  Absolute() { ws.eval("var x integer >= -3 <= 3; var y integer >= 0 <= 2; var w >= 0 <= 1;"); }
  CodeNodePtr term(std::vector<std::pair<double, const char*>> monos, double constant) {
    // The term starts from the constant and gains one product monomial per pair, so term({{1,
    // "x"}, {-1, "y"}}, 1) is x - y + 1.
    auto term = std::make_shared<core::Term>(constant);
    for (const auto& [coef, name] : monos) term->addVarMono(var(ws, name), coef, MF_PRODUCT);
    CodeNodePtr node = t.node(core::i_nop);
    // The term sits on a no-op node so that it can be the operand of the vabs node.
    node->setTerm(term);
    return node;
  }
  // Evaluating the vabs node returns a node whose term stands for the magnitude through new
  // auxiliaries.
  CodeNodePtr abs(CodeNodePtr operand) { return t.node(core::i_vabs, {std::move(operand)})->eval(); }
};

TEST(AbsoluteValue, EqualsTheMagnitudeByEnumeration) {
  Absolute a;
  // Outside any statement the base name is empty, hence names like "@@_1_re_3".
  const CodeNodePtr result = a.abs(a.term({{1, "x"}, {-1, "y"}}, 1));
  const VarPtr re = var(a.ws, "@@_1_re_3");
  // The result is the auxiliary alone, with coefficient 1.
  EXPECT_EQ(testsupport::termText(*result->getTerm()), "1 @@_1_re_3");
  // Unlike a relation, the absolute value makes one bp and no bm.
  EXPECT_EQ(auxEntries(a.ws), "@@_1_xp_0 @@_1_xm_1 @@_1_bp_2 @@_1_re_3");
  // x - y + 1 lies in [-4, 4].
  EXPECT_EQ(bounds(*var(a.ws, "@@_1_xp_0")), "[0, 4]");
  EXPECT_EQ(bounds(*var(a.ws, "@@_1_xm_1")), "[0, 4]");
  // re's upper bound is the larger magnitude of the operand's two ends: max(|-4|, |4|) = 4.
  EXPECT_EQ(bounds(*re), "[0, 4]");
  for (int x = -3; x <= 3; ++x) {
    for (int y = 0; y <= 2; ++y) {
      var(a.ws, "x")->val = x;
      var(a.ws, "y")->val = y;
      // For all 21 pairs, re has the single feasible value |x - y + 1|.
      EXPECT_EQ(feasibleValues(a.ws.store(), re), std::set<double>{double(std::abs(x - y + 1))})
          << x << " " << y;
    }
  }
}

TEST(AbsoluteValue, OneSidedOperand) {
  // y + 1 in [1, 3]: xm is fixed to 0 and re's bound is the upper one.
  Absolute a;
  a.abs(a.term({{1, "y"}}, 1));
  // The operand is never negative, so xm gets the bounds [0, 0].
  EXPECT_EQ(bounds(*var(a.ws, "@@_1_xm_1")), "[0, 0]");
  EXPECT_EQ(bounds(*var(a.ws, "@@_1_re_3")), "[0, 3]");
  for (int y = 0; y <= 2; ++y) {
    var(a.ws, "y")->val = y;
    // re is forced to equal y + 1 itself.
    EXPECT_EQ(feasibleValues(a.ws.store(), var(a.ws, "@@_1_re_3")), std::set<double>{y + 1.0});
  }
}

TEST(AbsoluteValue, Refusals) {
  Absolute a;
  a.ws.eval("var u integer >= 0;");
  const struct {
    std::vector<std::pair<double, const char*>> monos;
    double constant;
    const char* error;
  } cases[] = {
      {{}, 2, "BoundError: empty LHS in variable vabs"},
      {{{0.5, "x"}}, 0, "ValueError: vabs term not all integer"},
      {{{1, "x"}}, 0.5, "ValueError: vabs term not all integer"},
      {{{1, "w"}}, 0, "ValueError: vabs term not all integer"},
      {{{1, "u"}}, 0, "BoundError: vabs term not bounded"},
  };
  // Each case builds a new term on the same fixture and expects only the message.
  for (const auto& k : cases)
    EXPECT_EQ(errorMessage([&] { a.abs(a.term(k.monos, k.constant)); }), k.error);
  // None of the refused operands made an auxiliary, so the counter is still 0.
  EXPECT_EQ(a.ws.store().auxVarCounter(), 0);
}

}  // namespace
