// The engines behind both solver programs and the check of their points,
// on problems built here row by row.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "PointCheck.h"
#include "Problem.h"
#include "Verdict.h"

namespace {

using pelmora::Problem;
using pelmora::Result;
using pelmora::Settings;

constexpr double kInf = INFINITY;

struct Col {
  const char* name;
  double lo, hi, cost;
  bool integer = false;
};
struct Row {
  const char* name;
  std::vector<double> coef;  // one per column
  double lo, hi;
};

Problem build(bool maximise, const std::vector<Col>& cols, const std::vector<Row>& rows) {
  Problem p;
  p.maximise = maximise;
  for (const Col& c : cols) {
    p.colNames.push_back(c.name);
    p.colLower.push_back(c.lo);
    p.colUpper.push_back(c.hi);
    p.cost.push_back(c.cost);
    p.integer.push_back(c.integer ? 1 : 0);
  }
  for (const Row& r : rows) {
    p.rowNames.push_back(r.name);
    p.rowLower.push_back(r.lo);
    p.rowUpper.push_back(r.hi);
  }
  for (std::size_t j = 0; j < cols.size(); ++j) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].coef[j] != 0) {
        p.index.push_back(static_cast<int>(i));
        p.value.push_back(rows[i].coef[j]);
      }
    p.start.push_back(static_cast<int>(p.index.size()));
  }
  return p;
}

// The wrong answers the engines of earlier builds gave, and plain cases of
// every outcome.
Problem wholeSumRow() {
  // y integer >= -1 twice, w in [0,1]; y1 + y2 >= 10; maximise w.
  return build(true, {{"y1", -1, kInf, 0, true}, {"y2", -1, kInf, 0, true}, {"w", 0, 1, 1}},
               {{"c", {1, 1, 0}, 10, kInf}});
}
Problem nineteen() {
  return build(true,
               {{"a", -1, 11, 1, true}, {"y1", 0, 2, 1}, {"y2", 0, 2, 1}, {"y3", 0, 2, 1},
                {"y4", 0, 2, 1}},
               {{"c0", {0, 2, 2, 1, -14}, -28, kInf},
                {"c3", {0, 1, 1, 1, 1}, 2, kInf},
                {"c5", {1.99, 0, 0, 2, 0}, -kInf, 29.1}});
}
Problem unboundedX() {
  return build(true, {{"x", 0, kInf, 1}, {"y", -8, 1, 0}, {"z", 0, 5, 0}},
               {{"c1", {0, 8, 4}, -27, kInf}});
}
Problem threeAndAHalf() {
  return build(false, {{"b", 0, 1, 0, true}, {"x", 0.5, 1.5, 0}, {"y", 0, 9, 1}},
               {{"c", {4, 1, -1}, -kInf, -3}});
}

struct Outcome {
  const char* name;
  Problem (*problem)();
  int code;
  double objective;  // NaN: none
};

TEST(Engine, SolvesEachKindOfProblemToItsOptimum) {
  const Outcome cases[] = {
      {"integer row with an infinite bound", wholeSumRow, 0, 1},
      {"mixed-integer optimum 19", nineteen, 0, 19},
      {"unbounded", unboundedX, 300, NAN},
      {"mixed-integer optimum 3.5", threeAndAHalf, 0, 3.5},
      {"infeasible rows",
       [] { return build(false, {{"x", 0, 1, 1}}, {{"r", {1}, 2, kInf}}); }, 200, NAN},
      {"infeasible integers",
       [] { return build(false, {{"x", 0, 1, 1, true}}, {{"r", {2}, 1, 1}}); }, 200, NAN},
      {"crossed column bounds",
       [] { return build(false, {{"x", 2, 1, 1}}, {}); }, 200, NAN},
      {"crossed row bounds",
       [] { return build(false, {{"x", 0, 1, 1}}, {{"r", {1}, 1, 0}}); }, 200, NAN},
      {"no columns, rows met", [] { return build(false, {}, {{"r", {}, -1, 1}}); }, 0, 0},
      {"no columns, a row not met", [] { return build(false, {}, {{"r", {}, 1, 2}}); }, 200,
       NAN},
  };
  for (const Outcome& c : cases) {
    SCOPED_TRACE(c.name);
    const Problem p = c.problem();
    const Result r = pelmora::solveProblem(p, Settings{});
    EXPECT_EQ(r.code, c.code) << r.message;
    if (std::isnan(c.objective)) continue;
    EXPECT_NEAR(r.objective, c.objective, 1e-9);
    EXPECT_EQ(pelmora::violation(p, r.x), "");
  }
}

TEST(Engine, InfeasibleProblemsCarryNoPoint) {
  const Result r = pelmora::solveProblem(
      build(false, {{"x", 0, 1, 1}}, {{"r", {1}, 2, kInf}}), Settings{});
  EXPECT_EQ(r.code, 200);
  EXPECT_TRUE(r.x.empty());
}

TEST(Engine, IntegerColumnsComeBackWhole) {
  const Problem p = nineteen();
  const Result r = pelmora::solveProblem(p, Settings{});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.x[0], std::round(r.x[0]));
}

// The duals are the rates of change of the objective as stated per unit
// increase of the bound that holds, for a minimum and for a maximum.
TEST(Engine, LinearDualsFollowTheFilesConvention) {
  struct Case {
    bool maximise;
    double cost;
    double dual;
  } cases[] = {{false, 1, 1}, {true, -1, -1}, {false, 3, 3}, {true, -3, -3}};
  for (const Case& c : cases) {
    for (int method : {-1, 0, 1, 2}) {
      SCOPED_TRACE(std::to_string(c.maximise) + " method " + std::to_string(method));
      Settings s;
      s.method = method;
      const Problem p = build(c.maximise, {{"x", 0, kInf, c.cost}, {"y", 0, kInf, c.cost}},
                              {{"r", {1, 1}, 2, kInf}, {"slack", {1, -1}, -10, 10}});
      const Result r = pelmora::solveProblem(p, s);
      ASSERT_EQ(r.code, 0) << r.message;
      ASSERT_TRUE(r.hasDuals);
      EXPECT_NEAR(r.y[0], c.dual, 1e-9);
      EXPECT_NEAR(r.y[1], 0, 1e-9);
      EXPECT_NEAR(r.objective, 2 * c.cost, 1e-9);
    }
  }
}

TEST(Engine, ConvexQuadraticObjective) {
  // minimise x^2 + y^2 + x*y - 3x (1/2 x'Qx, Q lower triangle by columns)
  // subject to x + y = 2: x = 1.5... checked by the optimality condition.
  Problem p = build(false, {{"x", -kInf, kInf, -3}, {"y", -kInf, kInf, 0}},
                    {{"r", {1, 1}, 2, 2}});
  p.qStart = {0, 2, 3};
  p.qIndex = {0, 1, 1};
  p.qValue = {2, 1, 2};
  const Result r = pelmora::solveProblem(p, Settings{});
  ASSERT_EQ(r.code, 0) << r.message;
  // On x + y = 2 the objective is x^2 - 3x + 4 - 2x ... minimised at x = 2.5.
  const double x = r.x[0], y = r.x[1];
  EXPECT_NEAR(x + y, 2, 1e-7);
  EXPECT_NEAR(x, 2.5, 1e-6);
  EXPECT_NEAR(r.objective, x * x + y * y + x * y - 3 * x, 1e-9);
  // Stationarity with the row's dual: grad f = y_r * (1, 1).
  ASSERT_TRUE(r.hasDuals);
  EXPECT_NEAR(2 * x + y - 3, r.y[0], 1e-6);
  EXPECT_NEAR(2 * y + x, r.y[0], 1e-6);
}

// HiGHS's quadratic solver calls these "optimal" after a long step along a
// ray (with a primal-dual objective error near 1): the optimum is not proven,
// and a ray that keeps the quadratic part constant shows them unbounded.
TEST(Engine, AQuadraticObjectiveUnboundedAlongARayIsUnbounded) {
  // maximise -1.75 x0 + 2.25 x4 - 8 x3^2 - 8 x3 x4 - 4 x4^2 over a row
  // that x0 -> -inf keeps.
  Problem ray = build(true,
                      {{"x0", -kInf, -1, -1.75}, {"x1", 0, 11, 0}, {"x2", -kInf, kInf, 0},
                       {"x3", -kInf, -4, 0}, {"x4", 0, 9, 2.25}},
                      {{"c0", {-1.375, 5, -1, 1.75, -0.25}, 25, kInf}});
  ray.qStart = {0, 0, 0, 0, 2, 3};
  ray.qIndex = {3, 4, 4};
  ray.qValue = {-16, -8, -8};
  // minimise x^2 - y subject to x - y <= 2: y grows without end.
  Problem plain = build(false, {{"x", -kInf, kInf, 0}, {"y", -kInf, kInf, -1}},
                        {{"r", {1, -1}, -kInf, 2}});
  plain.qStart = {0, 1, 1};
  plain.qIndex = {0};
  plain.qValue = {2};
  for (const Problem* p : {&ray, &plain}) {
    const Result r = pelmora::solveProblem(*p, Settings{});
    EXPECT_EQ(r.code, 300) << r.message;
  }
}

// An optimum whose duals do not prove it is solved again another way; when
// no run proves it (and no ray shows the model unbounded) the point is
// given as solved but uncertain, saying what failed.
TEST(Engine, AnOptimumNotProvenIsSolvedAgainElseUncertain) {
  const Problem p = build(true, {{"x", 0, 4, 1}, {"y", 0, 4, 2}}, {{"r", {1, 1}, -kInf, 5}});
  // The ways: as asked, without presolve by the dual simplex method, by the
  // interior point method, by the primal simplex method, with HiGHS's own
  // tolerances.
  for (int unproven : {1, 5}) {
    SCOPED_TRACE(unproven);
    int runs = 0;
    Settings s;
    // The row's dual given with the wrong sign: y's reduced cost is then
    // 2 + 2, where only one of the two signs proves the optimum.
    s.alterDuals = [&](std::vector<double>& y) {
      if (runs++ < unproven) y[0] = -y[0];
    };
    const Result r = pelmora::solveProblem(p, s);
    EXPECT_EQ(runs, unproven == 1 ? 2 : 5);
    EXPECT_NEAR(r.objective, 9, 1e-9);
    EXPECT_EQ(pelmora::violation(p, r.x), "");
    if (unproven == 1) {
      EXPECT_EQ(r.code, 0) << r.message;
    } else {
      EXPECT_EQ(r.code, 100);
      EXPECT_NE(r.message.find("solved, but not proven optimal (the reduced cost of column x"),
                std::string::npos)
          << r.message;
    }
  }
}

// A convex quadratic optimum no run of HiGHS proves (the first ends without
// an answer, the others give duals that prove nothing) goes to Ipopt at the
// end of the ways, and Ipopt's answer is judged as the others are.
TEST(Engine, AQuadraticOptimumHighsLeavesUnprovenGoesToIpopt) {
  Problem p = build(false, {{"x", -10, 10, -3}, {"y", -10, 10, 0}}, {{"r", {1, 1}, 2, 2}});
  p.qStart = {0, 2, 3};
  p.qIndex = {0, 1, 1};
  p.qValue = {2, 1, 2};
  Settings s;
  int unknown = 1, altered = 0;
  s.runReadsUnknown = [&] { return unknown-- > 0; };
  // The two runs of HiGHS that answer give the row's dual with the wrong
  // sign; Ipopt's is left as it is.
  s.alterDuals = [&](std::vector<double>& y) {
    if (altered++ < 2) y[0] = -y[0];
  };
  const Result r = pelmora::solveProblem(p, s);
  EXPECT_EQ(altered, 3);
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_NEAR(r.x[0], 2.5, 1e-6);
  EXPECT_NEAR(r.x[1], -0.5, 1e-6);
}

TEST(Engine, AConvexQuadraticOptimumAtABound) {
  // minimise 5x + 2x^2 + 3z^2, x in [5, 11], z in [-1, 3], x - z >= 5,
  // x - 4000 z >= -3014: the optimum 75 lies at x = 5, z = 0.
  Problem p = build(false, {{"x", 5, 11, 5}, {"z", -1, 3, 0}},
                    {{"c1", {1, -1}, 5, kInf}, {"c3", {1, -4000}, -3014, kInf}});
  p.qStart = {0, 1, 2};
  p.qIndex = {0, 1};
  p.qValue = {4, 6};
  const Result r = pelmora::solveProblem(p, Settings{});
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_NEAR(r.objective, 75, 1e-7);
}

// Sets go to Cbc, in a form it takes: members that can be negative, that
// cannot be zero, of a bound within 1e-6 of 0, or whose bounds only the
// rows give all reach the optimum; what it cannot take is refused by name.
TEST(Engine, SpecialOrderedSetsReachTheirOptimumWithCbc) {
  struct Case {
    const char* name;
    int type;
    std::vector<Col> cols;  // in the set with weights 1, 2, 3 (x4 with 0.5)
    int code;
    double optimum;         // of code 0
    const char* message;    // of a refusal
  };
  const auto cols = [](double lo1, double hi4, double c2) {
    return std::vector<Col>{{"x1", lo1, 1, 1}, {"x2", 0, 1, c2}, {"x3", 0, 1, 3},
                            {"x4", 0, hi4, 1}};
  };
  // maximise x1 + 2 x2 + 3 x3 + x4 subject to x1 + x2 + x3 + x4 <= 2.
  const Case cases[] = {
      {"type 1: x3 alone", 1, cols(0, 1, 2), 0, 3, ""},
      {"type 2: neighbours x2, x3", 2, cols(0, 1, 2), 0, 5, ""},
      // In the order of the weights x4, x1, x2, x3: x1 takes a neighbour.
      {"a member that cannot be zero", 2, cols(0.5, 1, 2), 0, 1 + 2, ""},
      {"... in a set of type 1", 1, cols(0.5, 1, 2), 0, 1, ""},
      {"a member of lower bound 1e-9 counts as zero", 1, cols(1e-9, 1, 2), 0, 3 + 1e-9, ""},
      {"a member that can be negative", 1, cols(-1, 1, 2), 0, 3, ""},
      {"an upper bound only the row gives", 1, cols(0, kInf, 2), 0, 3, ""},
      {"an objective coefficient of 1e25", 1, cols(0, 1, 1e25), 500, 0,
       "the objective coefficient 1e+25 of column x2 is beyond what Cbc takes (1e20 in "
       "magnitude)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p = build(true, c.cols, {{"sum", {1, 1, 1, 1}, -kInf, 2}});
    p.sets.push_back({"s", c.type, 0, {0, 1, 2, 3}, {1, 2, 3, 0.5}});
    const Result r = pelmora::solveProblem(p, Settings{});
    ASSERT_EQ(r.code, c.code) << r.message;
    if (c.code != 0) {
      EXPECT_EQ(r.message, c.message);
      continue;
    }
    EXPECT_NEAR(r.objective, c.optimum, 1e-9 * std::max(1.0, c.optimum));
    EXPECT_EQ(pelmora::violation(p, r.x), "");
    // The point lies within the model's bounds, not the ones Cbc was given.
    EXPECT_GE(r.x[0], c.cols[0].lo);
  }
  // No bound anywhere: refused, naming the member and its set, which is
  // named by its number where its name could not be shown as it is.
  for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
           {"s", "s"}, {"", "#0"}, {"s\u202ex", "#0"}, {"s\x1b[2J", "#0"}, {"s\xff", "#0"}}) {
    Problem p = build(false, {{"x", -kInf, 1, 1}, {"y", 0, 1, 1}}, {});
    p.sets.push_back({name, 1, 0, {0, 1}, {1, 2}});
    const Result r = pelmora::solveProblem(p, Settings{});
    EXPECT_EQ(r.code, 500);
    EXPECT_EQ(r.message, "column x of special ordered set " + shown +
                             " has no lower bound, and the rows imply none");
  }
  Problem p;
  Result r;
  // Two members of a set of type 1 that cannot be zero: no point.
  p = build(false, {{"x", 1, 2, 1}, {"y", 1, 2, 1}}, {});
  p.sets.push_back({"s", 1, 0, {0, 1}, {1, 2}});
  r = pelmora::solveProblem(p, Settings{});
  EXPECT_EQ(r.code, 200) << r.message;
  // A row that fixes a member at 0, under two sets: Clp's shrinking of the
  // node problems ended the program on an assertion.
  p = build(false, {{"x0", 0, 4, 3}, {"x1", 0, 2, 1}},
            {{"r0", {0, -2}, 0, kInf}, {"r1", {1, -1}, -kInf, 6}});
  p.sets.push_back({"s0", 1, 0, {0, 1}, {1, 2}});
  p.sets.push_back({"s1", 1, 0, {0, 1}, {1, 2}});
  r = pelmora::solveProblem(p, Settings{});
  EXPECT_STREQ(r.solver, "cbc");
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_NEAR(r.objective, 0, 1e-9);
}

// A verdict of Cbc's is given only as proven: a relaxation unbounded with
// every member bounded is an unbounded model once a point is found, and an
// infeasible one when none exists.
TEST(Engine, CbcVerdictsOnUnboundedRelaxations) {
  // minimise -z with z free of bounds beside a set over x, y in [0, 3].
  const auto model = [](double need) {
    Problem p = build(false, {{"x", 0, 3, 0}, {"y", 0, 3, 0}, {"z", 0, kInf, -1}},
                      {{"xy", {1, 1, 0}, need, kInf}});
    p.sets.push_back({"s", 1, 0, {0, 1}, {1, 2}});
    return p;
  };
  Result r = pelmora::solveProblem(model(2), Settings{});
  EXPECT_STREQ(r.solver, "cbc");
  EXPECT_EQ(r.code, 300) << r.message;
  // x + y >= 4 needs both nonzero, which the set forbids.
  r = pelmora::solveProblem(model(4), Settings{});
  EXPECT_EQ(r.code, 200) << r.message;
}

TEST(Engine, AnAlteredPointFailsTheCheckNamingTheRow) {
  Settings s;
  s.alterPoint = [](std::vector<double>& x) { x[0] -= 0.5; };
  const Problem p = build(false, {{"x", 0, kInf, 1}, {"y", 0, kInf, 2}}, {{"need", {1, 1}, 3, kInf}});
  const Result r = pelmora::solveProblem(p, s);
  EXPECT_EQ(r.code, 510);
  EXPECT_EQ(r.message, "the point found fails the check: row need is 2.5, below its lower bound 3 by 0.5");
  EXPECT_EQ(r.x.size(), 2u);  // the values are still there
  EXPECT_FALSE(r.hasDuals);
}

TEST(Engine, TimeLimitBeforeAnyPointLeavesNoPoint) {
  // A market split: three equality rows over 36 binary columns with
  // scattered coefficients; no search finds a point in a microsecond.
  static std::vector<std::string> names;
  names.clear();
  for (int j = 0; j < 36; ++j) names.push_back("x" + std::to_string(j));
  std::vector<Col> cols;
  std::vector<Row> rows(3);
  unsigned seed = 12345;
  for (int j = 0; j < 36; ++j) cols.push_back({names[j].c_str(), 0, 1, double(j % 5), true});
  for (int i = 0; i < 3; ++i) {
    rows[i].name = i == 0 ? "a" : i == 1 ? "b" : "c";
    double sum = 0;
    for (int j = 0; j < 36; ++j) {
      seed = seed * 1103515245u + 12345u;
      rows[i].coef.push_back(double((seed >> 16) % 100));
      sum += rows[i].coef.back();
    }
    rows[i].lo = rows[i].hi = std::floor(sum / 2);
  }
  const Problem p = build(false, cols, rows);
  Settings s;
  s.timeLimit = 1e-6;
  const Result r = pelmora::solveProblem(p, s);
  EXPECT_GE(r.code, 400) << r.message;
  EXPECT_LT(r.code, 500);
  EXPECT_TRUE(r.x.empty());
  EXPECT_TRUE(std::isnan(r.objective));
  EXPECT_EQ(r.message, "time limit reached without a feasible point");
}

// The time limit passes while the engine's first run ends without an
// answer: the solve ends at the limit, with no other run started after it
// (each would get what is left, nothing) and no failure or verdict in its
// place. A linear, an integer and a quadratic model.
TEST(Engine, ADeadlinePassedMidwayEndsTheSolveAtTheLimit) {
  const Problem linear = build(true, {{"x", 0, 4, 1}, {"y", 0, kInf, 2}}, {{"c", {1, 1}, -kInf, 6}});
  const Problem integer =
      build(true, {{"x", 0, 4, 1, true}, {"y", 0, kInf, 2, true}}, {{"c", {1, 1}, -kInf, 6}});
  Problem quadratic = build(false, {{"x", -10, 10, -3}, {"y", -10, 10, 0}}, {{"r", {1, 1}, 2, 2}});
  quadratic.qStart = {0, 2, 3};
  quadratic.qIndex = {0, 1, 1};
  quadratic.qValue = {2, 1, 2};
  for (const Problem* p : {&linear, &integer, static_cast<const Problem*>(&quadratic)}) {
    SCOPED_TRACE(p == &linear ? "linear" : p == &integer ? "integer" : "quadratic");
    Settings s;
    s.timeLimit = 0.2;
    int runs = 0;
    s.runReadsUnknown = [&] {
      if (runs++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return true;
    };
    const Result r = pelmora::solveProblem(*p, s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.code, 410) << r.message;
    EXPECT_EQ(r.message, "time limit reached without a feasible point");
  }
}

struct Broken {
  const char* name;
  Problem problem;
  std::vector<double> x;
  std::string expected;  // empty: the point meets every condition
};

TEST(Engine, ViolationNamesTheFirstBrokenCondition) {
  const Problem two = build(false, {{"x", 0, 10, 0}, {"n", -5, 5, 0, true}},
                            {{"cap", {1, 1}, -kInf, 8}, {"eq", {1, -1}, 1, 1}});
  Problem sets = build(false, {{"a", 0, 1, 0}, {"b", 0, 1, 0}, {"c", 0, 1, 0}}, {});
  sets.sets.push_back({"s2", 2, 0, {0, 1, 2}, {3, 1, 2}});  // order by weight: b, c, a
  Problem one = sets;
  one.sets[0] = {"s1", 1, 0, {0, 1, 2}, {1, 2, 3}};
  Problem unnamed = build(false, {{"", 0, 1, 0}}, {{"", {1}, 0, 0.5}});
  const Broken cases[] = {
      {"a feasible point", two, {4, 3}, ""},
      {"within the tolerance", two, {10 + 5e-6, 3}, "row cap is 13.000005, above its upper bound 8 by 5.000005"},
      {"column above its bound", two, {10.1, 3}, "column x is 10.1, above its upper bound 10 by 0.1"},
      {"column below its bound", two, {-1, 3}, "column x is -1, below its lower bound 0 by 1"},
      {"fraction", two, {4.5, 3.5}, "column n is 3.5, not a whole number (by 0.5)"},
      {"row above", two, {6, 5}, "row cap is 11, above its upper bound 8 by 3"},
      {"equality row", two, {4, 2}, "row eq is 2, above its upper bound 1 by 1"},
      {"not a number", two, {NAN, 3}, "column x is nan"},
      {"too few values", two, {1}, "the point has 1 values for 2 columns"},
      {"large row, relative tolerance", build(false, {{"x", 0, kInf, 0}}, {{"big", {1}, 1e9, 1e9}}),
       {1e9 + 100}, ""},
      {"large row beyond it", build(false, {{"x", 0, kInf, 0}}, {{"big", {1}, 1e9, 1e9}}),
       {1e9 + 2000}, "row big is 1000002000, above its upper bound 1000000000 by 2000"},
      {"type 2, neighbours by weight", sets, {0, 1, 1}, ""},
      {"type 2, not neighbours", sets, {1, 1, 0},
       "special ordered set s2 of type 2: the nonzero columns b and a are not neighbours"},
      {"type 2, three nonzero", sets, {1, 1, 1}, "special ordered set s2 of type 2: 3 columns are nonzero"},
      {"type 1, one nonzero", one, {0, 0, 1}, ""},
      {"type 1, two nonzero", one, {0, 1, 1},
       "special ordered set s1 of type 1: columns b and c are both nonzero"},
      {"unnamed entities by position", unnamed, {1}, "row #0 is 1, above its upper bound 0.5 by 0.5"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pelmora::violation(c.problem, c.x), c.expected);
  }
}

// A row times 10^k is judged as the row itself: broken by 1 of a side of
// 10, met within 1e-6 of its size, and near 0 met to what its continuous
// columns' rounding (1e-9 of 1) moves it by, at every scale.
TEST(Engine, ARowIsJudgedAtItsOwnScale) {
  for (const double k : {1e-12, 1e-10, 1e-7, 1e-4, 1.0, 1e3, 1e8}) {
    SCOPED_TRACE(k);
    const Problem weight = build(true, {{"a", 0, 1, 0, true}, {"b", 0, 5, 0}},
                                 {{"w", {2 * k, 8 * k}, -kInf, 10 * k}});
    const Problem apart = build(false, {{"x", -kInf, kInf, 0}, {"y", -kInf, kInf, 0}},
                                {{"d", {k, -k}, -kInf, 0}});
    EXPECT_EQ(pelmora::violation(weight, {1, 1}), "");
    EXPECT_EQ(pelmora::violation(weight, {1, 1 + 5e-7}), "");
    EXPECT_NE(pelmora::violation(weight, {1, 1.125}), "");
    EXPECT_NE(pelmora::violation(weight, {1, 1 + 5e-6}), "");
    EXPECT_EQ(pelmora::violation(apart, {1e-10, 0}), "");
    EXPECT_NE(pelmora::violation(apart, {1e-8, 0}), "");
    EXPECT_NE(pelmora::violation(apart, {1 + 1e-5, 1}), "");
  }
}

TEST(Engine, BoundsThatCrossByRoundingOnlyBecomeEqual) {
  struct Case {
    double lo, hi;
    bool integer;
    bool settles;
    double lo2, hi2;  // after
  } cases[] = {
      {0.1, 0.09999999999999999, false, true, 0.1, 0.1},
      {1e12 + 100, 1e12, false, true, 1e12 + 100, 1e12 + 100},  // 1e-9 of the size
      {5.5e-17, 0, false, true, 5.5e-17, 5.5e-17},              // at least 1e-9
      {3.0000000001, 2.9999999999, true, true, 3, 3},           // a whole number
      {2.5000000001, 2.4999999999, true, true, 2.5000000001, 2.5000000001},
      {0.1, 0.0999999, false, false, 0.1, 0.0999999},
      {1e12 + 2000, 1e12, false, false, 1e12 + 2000, 1e12},
      {1, 2, false, true, 1, 2},
      {-kInf, kInf, false, true, -kInf, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    double lo = c.lo, hi = c.hi;
    EXPECT_EQ(pelmora::settleBounds(lo, hi, c.integer), c.settles);
    EXPECT_EQ(lo, c.lo2);
    EXPECT_EQ(hi, c.hi2);
  }
}

// Every bound of an integer column reaches the engine; beyond 2^53, where
// doubles hold no whole number exactly, the model is refused at once naming
// the column; beyond 1e9 an optimum is no proof (the spacing of doubles near
// 1e13 is 2e-3), so the best point is given as not proven.
TEST(Engine, LargeIntegerColumns) {
  // 6n + 10m + 15k = 1 has whole solutions (1, 1, -1); n + 2m + 3k falls
  // without end along (5, -9, 4) but for the bounds.
  const auto sum = [](double lo) {
    return build(false, {{"n", lo, kInf, 1, true}, {"m", lo, kInf, 2, true},
                         {"k", lo, kInf, 3, true}},
                 {{"a", {6, 10, 15}, 1, 1}, {"b", {1, 1, 1}, -kInf, 1e10}});
  };
  Result r = pelmora::solveProblem(sum(-1.3e19), Settings{});
  EXPECT_EQ(r.code, 500);
  EXPECT_EQ(r.message,
            "integer column n has the bound -1.3e+19, beyond 2^53 (9007199254740992), where "
            "doubles hold no whole number exactly");
  EXPECT_TRUE(r.x.empty());
  // n <= 2e15 holds z - n = -2e15 at z <= 0: the bound is kept (the optimum
  // is 0 at n = 2e15, not 1e9 at n = 2e15 + 1e9).
  const Problem bound = build(true, {{"n", 0, 2e15, 0, true}, {"z", -kInf, 1e9, 1}},
                              {{"c", {-1, 1}, -2e15, -2e15}});
  r = pelmora::solveProblem(bound, Settings{});
  EXPECT_EQ(r.code, 100) << r.message;
  EXPECT_NEAR(r.objective, 0, 1e-9);
  EXPECT_EQ(r.x[0], 2e15);
  EXPECT_EQ(r.message,
            "the best point found; optimality is not proven for integer columns as large as 2e15 "
            "(`n`)");
  // Below 1e9 the same model is proven.
  const Problem small = build(true, {{"n", 0, 2e8, 0, true}, {"z", -kInf, 1e3, 1}},
                              {{"c", {-1, 1}, -2e8, -2e8}});
  r = pelmora::solveProblem(small, Settings{});
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_NEAR(r.objective, 0, 1e-9);
}

// Models with integer columns whose answer earlier builds got wrong, or
// on which HiGHS's MIP solver ended on a signal: a column improving
// without end (in no row, or entering one on its open side) is a ray, a
// small cost on a wide integer column counts, a term far below its row's
// largest is dropped where it cannot move the row, and "infeasible" needs
// integers that doubles hold.
TEST(Engine, IntegerModelsGetTheAnswerTheModelAsWrittenHas) {
  const Outcome cases[] = {
      {"a free column beside a row with a term of 1e-20 (a signal before)",
       [] {
         return build(true, {{"x1", 0, 1, 0}, {"n", 0, 7, 0, true}, {"y", 0, kInf, 1}},
                      {{"r1", {-1e-20, 1, 0}, 1, kInf}});
       },
       300, NAN},
      {"a cost of -1e-9 on a column without an upper bound",
       [] { return build(false, {{"y", 0, kInf, -1e-9}, {"n", 0, 5, 1, true}}, {}); }, 300,
       NAN},
      {"a column in no row beside rows of a term of 1e-20",
       [] {
         return build(false,
                      {{"x1", -10, 7, 2}, {"x3", -5, 7, -1, true}, {"x4", -5, kInf, -2}},
                      {{"r1", {-1e-20, 3, 0}, 1, kInf}, {"r3", {0, 1.5, 0}, 3, 3}});
       },
       300, NAN},
      {"a column entering a row on its open side",
       [] {
         return build(true, {{"n", 0, 3, 1, true}, {"y", 0, kInf, 1e-6}},
                      {{"r", {1, -2.5}, -kInf, 2}});
       },
       300, NAN},
      {"a cost of 1e-9 on an integer column up to 1e9",
       [] {
         return build(true, {{"n", 0, 1e9, 1e-9, true}, {"y", 0, 10, 1}},
                      {{"r", {1e-12, 3, 0}, -kInf, 10}});
       },
       0, 1 + (10 - 1e-3) / 3},
      {"a term of 1e-20 in an equation of an integer column",
       [] {
         return build(false, {{"x1", 1, 10, 0, true}, {"x3", 0, 3, 0}, {"x5", 1, 7, 1}},
                      {{"r1", {0, 2.0000000003, 1}, -kInf, 5}, {"r3", {0.5, 1e-20, 0}, 5, 5}});
       },
       0, 1},
      {"a line fit with a weight of 1e-300 (a signal before)",
       [] {
         // a + b*t + up - dn == y at t = 0..3, y = -4, 0, 1.5, 5.5.
         std::vector<Col> cols = {{"a", -kInf, kInf, 0, true}, {"b", -kInf, kInf, 0, true}};
         for (int k = 0; k < 4; ++k) cols.push_back({"up", 0, kInf, 1});
         for (int k = 0; k < 4; ++k) cols.push_back({"dn", 0, kInf, k == 1 ? 1e-300 : 1});
         const double y[] = {-4, 0, 1.5, 5.5};
         std::vector<Row> rows;
         for (int k = 0; k < 4; ++k) {
           std::vector<double> coef(10, 0.0);
           coef[0] = 1;
           coef[1] = k;
           coef[2 + k] = 1;
           coef[6 + k] = -1;
           rows.push_back({"fit", coef, y[k], y[k]});
         }
         return build(false, cols, rows);
       },
       0, 2},
      {"no whole number meets a row of free integer columns",
       [] {
         return build(false, {{"x", -kInf, kInf, 1, true}, {"y", -kInf, kInf, 0, true}},
                      {{"r", {2, 4}, 1, 1}, {"b", {1, 0}, -100, 100}});
       },
       200, NAN},
  };
  for (const Outcome& c : cases) {
    SCOPED_TRACE(c.name);
    const Problem p = c.problem();
    const Result r = pelmora::solveProblem(p, Settings{});
    EXPECT_EQ(r.code, c.code) << r.message;
    if (c.code == 200) continue;
    EXPECT_EQ(pelmora::violation(p, r.x), "") << r.message;
    if (std::isnan(c.objective)) continue;
    EXPECT_NEAR(r.objective, c.objective, 1e-9);
  }
}

// Where the rows take free integer columns beyond 1e9, HiGHS's search
// proves no infeasibility; a point found is given, not proven optimal.
TEST(Engine, IntegersTheRowsTakeFarOutAreNoProofOfInfeasibility) {
  // x + y >= 1, x + c*y <= 0 with c = 1 - 2^-40: y >= 2^40.
  const double c = 1 - std::ldexp(1.0, -40);
  const Problem p = build(false, {{"x", -kInf, kInf, 0, true}, {"y", 0, kInf, 1, true}},
                          {{"a", {1, 1}, 1, kInf}, {"b", {1, c}, -kInf, 0}});
  const Result r = pelmora::solveProblem(p, Settings{});
  EXPECT_NE(r.code, 200) << r.message;
  EXPECT_NE(r.code, 0) << r.message;
  if (r.code == 500)
    EXPECT_NE(r.message.find("infeasibility is not proven for integer columns"),
              std::string::npos)
        << r.message;
  else
    EXPECT_EQ(pelmora::violation(p, r.x), "") << r.message;
}

// A line fit of two free integer columns with a cost of 1e16 on a column
// no whole fit brings to 0: HiGHS's search never closes its gap (it ran for
// minutes), and stops at the work limit of the solver's own.
TEST(Engine, ASearchOverIntegersWithoutBoundsEndsWithoutATimeLimit) {
  const double y[] = {-4, 0, 1.5, 5.5, 7, 10.5};
  std::vector<Col> cols = {{"a", -kInf, kInf, 0, true}, {"b", -kInf, kInf, 0, true}};
  for (int k = 0; k < 6; ++k) cols.push_back({"up", 0, kInf, k == 2 ? 0.0 : 1});
  for (int k = 0; k < 6; ++k) cols.push_back({"dn", 0, kInf, k == 2 ? 1e16 : 1});
  std::vector<Row> rows;
  for (int k = 0; k < 6; ++k) {
    std::vector<double> coef(14, 0.0);
    coef[0] = 1;
    coef[1] = k;
    coef[2 + k] = k == 2 ? 0 : 1;
    coef[8 + k] = -1;
    rows.push_back({"fit", coef, y[k], y[k]});
  }
  const Problem p = build(false, cols, rows);
  const Result r = pelmora::solveProblem(p, Settings{});
  EXPECT_EQ(r.code, 400) << r.message;
  EXPECT_EQ(r.message,
            "stopped at the solver's work limit of 1000 nodes, for integer columns without a "
            "bound and no time limit");
  EXPECT_EQ(pelmora::violation(p, r.x), "") << r.message;
}

// The verdict step on answers made by hand.
TEST(Verdict, HandMadeAnswers) {
  using pelmora::Answer;
  // maximise 2x + 0.001y, 1e9 x + 1e7 y >= 15906089030.607, y in [-1000, 50]:
  // x rises without end. An engine's "optimum" at y = 50 with a row dual of
  // 2e-9 (of the wrong sign for a maximum, within a relative tolerance of
  // 1e-8) leaves x a reduced cost of 2 in the model's units.
  const auto ray = [](double xUpper) {
    return build(true, {{"x", 0, xUpper, 2}, {"y", -1000, 50, 0.001}},
                 {{"r", {1e9, 1e7}, 15906089030.607, kInf}});
  };
  Answer a;
  a.x = {15.406089030607, 50};
  a.y = {2e-9};
  pelmora::Verdict v = pelmora::verdictOf(ray(kInf), a);
  EXPECT_FALSE(v.again);
  EXPECT_EQ(v.code, 300) << v.message;
  // With a bound on x the same answer proves nothing: solve again.
  v = pelmora::verdictOf(ray(1e6), a);
  EXPECT_TRUE(v.again);
  EXPECT_EQ(v.message.rfind("the reduced cost of column x is 2 ", 0), 0) << v.message;
  // The true optimum there, with its dual 0, is proven.
  a.x = {1e6, 50};
  a.y = {0};
  v = pelmora::verdictOf(ray(1e6), a);
  EXPECT_EQ(v.code, 0) << v.message;
  // Duals that are no numbers prove nothing (each comparison with a NaN is
  // false, so no reduced cost and no gap would show).
  for (const double y : {NAN, INFINITY, -INFINITY}) {
    a.y = {y};
    v = pelmora::verdictOf(ray(1e6), a);
    EXPECT_TRUE(v.again) << y;
    EXPECT_EQ(v.message, "the duals are not finite") << y;
  }

  // x in [0, 1] and x >= 2: any nonzero multiple of r proves there is no
  // point (either side's bounds meet the other's). A combination that
  // leaves the free column in is repaired to r alone (f's terms must
  // cancel, which takes g out); g alone, or none, proves nothing.
  const Problem none = build(false, {{"x", 0, 1, 1}, {"f", -kInf, kInf, 0}},
                             {{"r", {1, 0}, 2, kInf}, {"g", {1, 1}, 0, 0}});
  struct FarkasCase {
    std::vector<double> y;
    bool proves;
  } farkas[] = {{{1, 0}, true}, {{2.5, 0}, true}, {{-1, 0}, true}, {{1, 1}, true}, {{0, 1}, false},
                {{0, 0}, false}, {{1e-13, 0}, true}};
  for (const FarkasCase& c : farkas) {
    SCOPED_TRACE(::testing::PrintToString(c.y));
    EXPECT_EQ(pelmora::farkasFailure(none, c.y).empty(), c.proves);
    Answer infeasible;
    infeasible.claim = Answer::kInfeasible;
    infeasible.farkas = c.y;
    v = pelmora::verdictOf(none, infeasible);
    EXPECT_EQ(v.again, !c.proves);
    if (c.proves) {
      EXPECT_EQ(v.code, 200);
    }
    // The outcome of a check made while the answer was sought counts for
    // the vector it was made on only: one that held for another vector
    // proves nothing here, and one kept for this vector is not made again.
    pelmora::CertificateCheck& check = infeasible.farkasCheck;
    EXPECT_EQ(pelmora::checkedFarkasFailure(none, {0, 1}, check).empty(), false);
    v = pelmora::verdictOf(none, infeasible);
    EXPECT_EQ(v.again, !c.proves);
    EXPECT_EQ(pelmora::checkedFarkasFailure(none, {1, 0}, check), "");
    v = pelmora::verdictOf(none, infeasible);
    EXPECT_EQ(v.again, !c.proves);
    check.of = c.y;
    check.why = "as checked before";
    EXPECT_EQ(pelmora::verdictOf(none, infeasible).message,
              "the Farkas ray does not hold: as checked before");
  }

  // A MIP point at 1e13: the best point found, not proven.
  const Problem mip =
      build(false, {{"n0", -1e13, 0, 3, true}, {"n1", 0, 1e13, -1, true}, {"y", 0, 10, 2}},
            {{"eq", {15, 14, 0}, -1, -1}, {"cy", {1, 0, 1}, -kInf, 3333333333333.3335}});
  Answer m;
  m.x = {-9333333333325, 9999999999991, 0};
  v = pelmora::verdictOf(mip, m);
  EXPECT_EQ(v.code, 100);
  EXPECT_EQ(v.message,
            "the best point found; optimality is not proven for integer columns as large as "
            "1e13 (`n0`)");
  // A point that breaks the row is no answer at all.
  m.x = {-1, 2, 0};
  EXPECT_TRUE(pelmora::verdictOf(mip, m).again);
}

// Rays: each bound and row must keep holding along the direction, the
// quadratic part stay constant, and the objective improve.
TEST(Verdict, Rays) {
  // minimise -x + y^2 - z, x - y <= 3, z <= 4.
  Problem p = build(false, {{"x", 0, kInf, -1}, {"y", -kInf, kInf, 0}, {"z", -kInf, 4, -1}},
                    {{"r", {1, -1, 0}, -kInf, 3}});
  p.qStart = {0, 0, 1, 1};
  p.qIndex = {1};
  p.qValue = {2};
  struct Case {
    std::vector<double> d;
    const char* failure;  // the start of the words; "" when it holds
  } cases[] = {
      {{1, 0, 0}, "row r rises"},
      {{1, 1, 0}, "the quadratic part"},
      {{0, 0, 1}, "column z rises"},
      {{-1, -1, 0}, "column x falls"},
      {{0, 0, -1}, "the objective does not improve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.d));
    EXPECT_EQ(pelmora::rayFailure(p, c.d).rfind(c.failure, 0), 0u)
        << pelmora::rayFailure(p, c.d);
  }
  // Without the quadratic part, (1, 1, 0) is a ray.
  p.qStart.clear(), p.qIndex.clear(), p.qValue.clear();
  EXPECT_EQ(pelmora::rayFailure(p, {1, 1, 0}), "");
}

// Certificates hold exactly on the model's doubles or not at all: a row
// that rises by 1e-12 per unit along a direction is broken by it, and a
// column without a bound whose terms in a combination leave 1e-12 makes it
// prove nothing; an engine's direction or combination whose components are
// small fractions of each other is taken in those ratios.
TEST(Verdict, CertificatesHoldExactly) {
  // x >= 0, y free: x - y <= 0, y - c x <= 5, maximise x. Bounded for
  // c < 1 ((1 - c) x <= 5); along (1, 1) for c = 1.
  const auto nearRay = [](double c) {
    return build(true, {{"x", 0, kInf, 1}, {"y", -kInf, kInf, 0}},
                 {{"r1", {1, -1}, -kInf, 0}, {"r2", {-c, 1}, -kInf, 5}});
  };
  // x free, y >= 0: x + y >= 1, x + c y <= 0. Feasible for c < 1 (y =
  // 1 / (1 - c), x = -c y); (1, -1) proves no point for c = 1.
  const auto nearFarkas = [](double c) {
    return build(false, {{"x", -kInf, kInf, 0}, {"y", 0, kInf, 1}},
                 {{"r1", {1, 1}, 1, kInf}, {"r2", {1, c}, -kInf, 0}});
  };
  struct Case {
    double c;
    std::vector<double> d, y;  // a direction, a combination
    bool holds;
  } cases[] = {
      {1, {1, 1}, {1, -1}, true},
      {0.999999999999, {1, 1}, {1, -1}, false},
      {0.99999999, {1, 1}, {1, -1}, false},
      {1 - 0x1p-52, {1, 1}, {1, -1}, false},
      // An engine's answer a little off the exact one is taken as it.
      {1, {1, 1 + 1e-15}, {0.5 + 1e-16, -0.5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(pelmora::rayFailure(nearRay(c.c), c.d).empty(), c.holds)
        << pelmora::rayFailure(nearRay(c.c), c.d);
    EXPECT_EQ(pelmora::farkasFailure(nearFarkas(c.c), c.y).empty(), c.holds)
        << pelmora::farkasFailure(nearFarkas(c.c), c.y);
  }
  // 3x - y <= 0, x - 3z == 0 hold along (1, 3, 1/3), given as doubles.
  const Problem thirds = build(false, {{"x", 0, kInf, -1}, {"y", 0, kInf, 0}, {"z", 0, kInf, 0}},
                               {{"a", {3, -1, 0}, -kInf, 0}, {"b", {1, 0, -3}, 0, 0}});
  EXPECT_EQ(pelmora::rayFailure(thirds, {1, 3, 1.0 / 3}), "");
  // A column with bounds keeps what its terms leave, times its bounds:
  // x + y >= 1, x + c y <= 0 with y in [0, 10] has no point for c = 0.99
  // ((1 - c) y <= 0.1 < 1) and one for c = 0.5 (y = 2, x = -1).
  for (const double c : {0.99, 0.5}) {
    Problem boxed = nearFarkas(c);
    boxed.colUpper[1] = 10;
    EXPECT_EQ(pelmora::farkasFailure(boxed, {1, -1}).empty(), c == 0.99) << c;
  }
}

// An engine's certificate that misses by rounding is repaired on its
// support: the rows it keeps where they are, and the columns whose terms
// must cancel, solved exactly. Where the data leave no exact certificate
// (a row off by 1e-13), none is made; the near certificates of
// CertificatesHoldExactly stay unproven.
TEST(Verdict, CertificatesMissingByRoundingAreRepaired) {
  // x0 free, x1 >= -10: 3.9 x0 + x1 <= -8, 3.1 x0 - 0.6 x1 >= 10; 3.1 r2 -
  // 3.9 r3 leaves 5.44 x1 <= -63.8.
  const auto pair = [](double c) {
    return build(false, {{"x0", -kInf, kInf, 1}, {"x1", -10, kInf, 1}},
                 {{"r2", {3.9, 1}, -kInf, -8}, {"r3", {c, -0.6}, 10, kInf}});
  };
  EXPECT_EQ(pelmora::farkasFailure(pair(3.1), {-3.1 + 1e-14, 3.9}), "");
  EXPECT_EQ(pelmora::farkasFailure(pair(3.1), {-0.7948717948717949, 1}), "");
  // x0 >= 0, x1 free: -2.5 x0 + 2.2 x1 == -4, the cost falling along
  // (22, 25) (in the doubles along (2.2, 2.5)).
  const auto line = [](double c) {
    return build(false, {{"x0", 0, kInf, -1.5}, {"x1", -kInf, kInf, 1.3}},
                 {{"e", {-2.5, c}, -4, -4}});
  };
  EXPECT_EQ(pelmora::rayFailure(line(2.2), {22, 25}), "");
  EXPECT_EQ(pelmora::rayFailure(line(2.2), {0.88, 1 + 1e-15}), "");
  // (x - y)^2 + (y - z)^2 - 0.1 (x + y + z) over 0.3 x - 0.7 y + 0.4 z == 1:
  // flat along (1, 1, 1), which keeps the row as the text writes it (the
  // doubles leave 5.6e-17 of it); with 0.4000000000001 nothing does.
  const auto flat = [](std::vector<double> row) {
    Problem p = build(false, {{"x", -kInf, kInf, -0.1}, {"y", -kInf, kInf, -0.1},
                              {"z", -kInf, kInf, -0.1}},
                      {{"r", std::move(row), 1, 1}});
    p.qStart = {0, 2, 4, 5};
    p.qIndex = {0, 1, 1, 2, 2};
    p.qValue = {2, -2, 4, -2, 2};
    return p;
  };
  EXPECT_EQ(pelmora::rayFailure(flat({0.3, -0.7, 0.4}), {1, 1, 1}), "");
  EXPECT_NE(pelmora::rayFailure(flat({0.3, -0.7, 0.4000000000001}), {1, 1, 1}), "");
  // Decimals whose shortest text has an exponent are read as written (a
  // longer text read before one leaves nothing of itself in it): the same
  // row scaled by 1e-4 and by 1e+26 (where the doubles leave 1e-20 and
  // 4e+9 of it), and the pair's rows by 1e-5.
  EXPECT_EQ(pelmora::rayFailure(flat({3e-05, -7e-05, 4e-05}), {1, 1, 1}), "");
  EXPECT_EQ(pelmora::rayFailure(flat({3e+25, -7e+25, 4e+25}), {1, 1, 1}), "");
  EXPECT_NE(pelmora::rayFailure(flat({3e-05, -7e-05, 4.000000000001e-05}), {1, 1, 1}), "");
  Problem small = pair(3.1);
  for (double& v : small.value) v *= 1e-5;  // 3.9e-05, 1e-05, 3.1e-05, -6e-06
  EXPECT_EQ(pelmora::farkasFailure(small, {-3.1 + 1e-14, 3.9}), "");
  // Another r3 is as infeasible: the combination is solved for it.
  EXPECT_EQ(pelmora::farkasFailure(pair(3.1000000000001), {-3.1, 3.9}), "");
}

// Each tolerance of the verdict step at its edge: a case just inside it
// and one just beyond, so that the tolerance made 1000 times looser, or
// (where the edge is exact) its comparison made non-strict, fails here.
TEST(Verdict, EachToleranceAtItsEdge) {
  using pelmora::Answer;
  // The point: a column is within its bound by 1e-6 (of 1 at least), and
  // an integer column within 1e-6 of a whole number; 2e-6 and 5e-4 off
  // are not.
  const Problem box = build(false, {{"x", -1, 0, 0}, {"n", -3, 3, 0, true}}, {});
  // An integer column meets a bound of 1e7 within 1e-6 too, not within
  // 1e-6 of the bound's size (which would take in 10 whole numbers): 1e7
  // is below 1e7 + 5e-4.
  const Problem wide = build(false, {{"n", 1e7 + 5e-4, 2e7, 0, true}}, {});
  // A member of a special ordered set is nonzero beyond 1e-6.
  Problem set = build(false, {{"a", 0, 1, 0}, {"b", 0, 1, 0}}, {});
  set.sets.push_back({"s", 1, 0, {0, 1}, {1, 2}});
  struct PointCase {
    std::vector<double> x;
    const char* failure;  // the start of the words; "" when it passes
    const Problem* p = nullptr;  // box when null
  } points[] = {
      {{1e-6, 0}, ""},
      {{2e-6, 0}, "column x is 2e-06, above its upper bound 0"},
      {{-1 - 1e-6, 0}, ""},
      {{-1 - 2e-6, 0}, "column x is -1.000002, below its lower bound -1"},
      {{-1, 1e-6}, ""},
      {{-1, 5e-4}, "column n is 0.0005, not a whole number"},
      {{-1, 2 - 5e-4}, "column n is 1.9995, not a whole number"},
      {{1e7}, "column n is 10000000, below its lower bound 10000000 by 0.0004", &wide},
      {{1e7 + 1}, "", &wide},
      {{1, 1e-6}, "", &set},
      {{1, 5e-4}, "special ordered set s of type 1: columns a and b are both nonzero", &set},
  };
  for (const PointCase& c : points) {
    SCOPED_TRACE(::testing::PrintToString(c.x));
    const std::string why = pelmora::violation(c.p ? *c.p : box, c.x);
    EXPECT_EQ(why.substr(0, std::string(c.failure).size()), c.failure) << why;
    EXPECT_EQ(why.empty(), std::string(c.failure).empty()) << why;
  }
  // A MIP point that holds a row only off a whole number is no solution:
  // 1000 n >= 1000.0004 at n = 1 + 5e-7 (the rounded point misses the row
  // by 4e-4, within the point check's tolerance of the row). A continuous
  // column of the row at 0 lets the rounding off by what its own rounding
  // moves the row (1e-9 of 1e4), not more.
  const Problem off = build(false, {{"n", 0, 5, 1, true}}, {{"r", {1000}, 1000.0004, kInf}});
  const Problem offWith = build(false, {{"n", 0, 5, 1, true}, {"c", 0, 1, 0}},
                                {{"r", {1000, 1e4}, 1000.0004, kInf}});
  // Integer columns at 0 in a row whose side is 0: nothing to round.
  const Problem zero = build(false, {{"n1", 0, 5, 1, true}, {"n2", 0, 5, 1, true}},
                             {{"r", {1, -1}, -kInf, 0}});
  // A term HiGHS does not see (0.5 c beside 1e9 n) excuses no more than it
  // can move its row by: 0.5, not the 1 the row is off by.
  const Problem unseen = build(false, {{"n", 0, 1, 0, true}, {"c", 0, 1, 0}},
                               {{"r", {1e9, 0.5}, -kInf, -1}});
  struct RoundCase {
    const Problem& p;
    std::vector<double> x;
    const char* failure;  // the start of the words; "" when it passes
  } rounds[] = {
      {off, {1 + 5e-7}, "row r is 1000, below its lower bound 1000.0004"},
      {off, {2}, ""},
      {offWith, {1 + 5e-7, 0}, "row r is 1000, below its lower bound 1000.0004"},
      {zero, {0, 0}, ""},
      {unseen, {0, 0}, "row r is 0, above its upper bound -1"},
  };
  for (const RoundCase& c : rounds) {
    SCOPED_TRACE(::testing::PrintToString(c.x));
    const std::string why = pelmora::pointFailure(c.p, c.x);
    EXPECT_EQ(why.substr(0, std::string(c.failure).size()), c.failure) << why;
    EXPECT_EQ(why.empty(), std::string(c.failure).empty()) << why;
  }

  // A direction along which the objective keeps its value is no ray;
  // one along which it falls by 2^-52 a unit is.
  const Problem flat = build(false, {{"x", -kInf, kInf, 1}, {"y", -kInf, kInf, -1}}, {});
  EXPECT_EQ(pelmora::rayFailure(flat, {1, 1}), "the objective does not improve along the ray");
  Problem falls = flat;
  falls.cost[0] = 1 - 0x1p-52;
  EXPECT_EQ(pelmora::rayFailure(falls, {1, 1}), "");
  // A combination whose ranges touch proves nothing: x in [0, 1] meets
  // x >= 1 at 1; x >= 1 + 2^-52 it cannot.
  for (const double side : {1.0, 1 + 0x1p-52}) {
    const Problem touch = build(false, {{"x", 0, 1, 1}}, {{"r", {1}, side, kInf}});
    EXPECT_EQ(pelmora::farkasFailure(touch, {1}).empty(), side > 1) << side;
  }

  // The optimality conditions, on answers made by hand. Each case is a
  // problem, its point and duals, and whether they prove it optimal.
  struct Case {
    const char* name;
    Problem p;
    std::vector<double> x, y;
    bool proven;
  };
  // min x over x >= 0: the point 9e-4 off the bound its dual check needs
  // is no optimum; 1e-7 off it is at it.
  const Problem atBound = build(false, {{"x", 0, 10, 1}}, {});
  // min f + 1 over a free f that no row holds, of cost 0: its reduced cost
  // is 0 exactly, which is no improvement.
  Problem idle = build(false, {{"x", 0, 10, 1}, {"f", -kInf, kInf, 0}}, {});
  idle.offset = 1;
  // min 1 + x - c z over x, z in [0, 1] at 0: z gains c over its room,
  // noise against the objective's 1 up to 1e-8.
  const auto gain = [](double c) {
    Problem p = build(false, {{"x", 0, 1, 1}, {"z", 0, 1, -c}}, {});
    p.offset = 1;
    return p;
  };
  // min x over x >= 1 (the row r, dual 1), f free in f + x == 1 (dual
  // d): f's reduced cost is d, noise within 1e-14 of the duals' rounding.
  const Problem freeRow = build(false, {{"x", 0, kInf, 1}, {"f", -kInf, kInf, 0}},
                                {{"r", {1, 0}, 1, kInf}, {"g", {1, 1}, 1, 1}});
  // min x + c y over x >= 0, y in [0, 5] with x + y >= 1 (dual 1): y's
  // reduced cost c - 1 is noise within 1e-6 of its terms (about 2), so
  // for c = 1 - 1e-9, and not for c = 1 - 4e-6.
  const auto pair = [](double c) {
    return build(false, {{"x", 0, kInf, 1}, {"y", 0, 5, c}}, {{"r", {1, 1}, 1, kInf}});
  };
  // min x over x + y >= 1, y in [0, 1e-3] at its upper bound: the duals
  // leave what the row lies off its bound, 2e-7 of an objective of 1 (no
  // optimum) or 5e-8 of it (one).
  const Problem gap =
      build(false, {{"x", 0, kInf, 1}, {"y", 0, 1e-3, 0}}, {{"r", {1, 1}, 1, kInf}});
  // A column far out (2e9) with no bound ahead, along which the objective
  // still falls by 1e-11 of its terms (within 1e-6 of them, so no reduced
  // cost of the usual kind): no optimum's.
  const Problem far = build(false, {{"x", -kInf, kInf, -1 - 1e-11}, {"y", -kInf, kInf, 1}},
                            {{"r", {1, -1}, 0, 0}});
  // A model without data (no cost, constant or dual) leaves no gap and no
  // reduced cost, its free column far out too.
  const Problem none = build(false, {{"x", 0, 1, 0}, {"f", -kInf, kInf, 0}}, {});
  // min x over x free, x + e z >= 0 (dual 1), z in [0, 1] at 0, where
  // nothing gives the objective a scale: z gains e, noise only within the
  // rounding of the objective's smallest term (its cost of 1), so for e =
  // 1e-16 and not for e = 1e-15.
  const auto sliver = [](double e) {
    return build(false, {{"x", -kInf, kInf, 1}, {"z", 0, 1, 0}}, {{"r", {1, e}, 0, kInf}});
  };
  // min (x - z)^2 + x - (1 - r) z over [-1e7, 1e7]: at (1e6 - 0.5, 1e6) x's
  // reduced cost is 0 and z's is r, noise against its cost of 1 for r =
  // 5e-7, but along (-1, -1) the square stays and the objective falls by r
  // a unit, 5.5 over the columns' room: no optimum, though z's reduced cost
  // is one of 4e6 in its Hessian's terms.
  const auto alongSquare = [](double r) {
    Problem p = build(false, {{"x", -1e7, 1e7, 1}, {"z", -1e7, 1e7, -(1 - r)}}, {});
    p.qStart = {0, 2, 3};
    p.qIndex = {0, 1, 1};
    p.qValue = {2, -2, 2};
    return p;
  };
  const Case cases[] = {
      {"no data", none, {0.5, 2e9}, {}, true},
      {"9e-4 off the bound", atBound, {9e-4}, {}, false},
      {"1e-7 off the bound", atBound, {1e-7}, {}, true},
      {"a reduced cost of 0 exactly", idle, {0, 5}, {}, true},
      {"a gain of 2e-8 of the objective", gain(2e-8), {0, 0}, {}, false},
      {"a gain of 5e-9 of the objective", gain(5e-9), {0, 0}, {}, true},
      {"a dual leaving 1e-12 on a free column", freeRow, {1, 0}, {1, 1e-12}, false},
      {"a dual leaving 1e-16 on a free column", freeRow, {1, 0}, {1, 1e-16}, true},
      {"a reduced cost of 2e-6 of its terms", pair(1 - 4e-6), {1, 0}, {1}, false},
      {"a reduced cost of 1e-9 of its terms", pair(1 - 1e-9), {1, 0}, {1}, true},
      {"a gap of 2e-7", gap, {1 - 1e-3 + 2e-7, 1e-3}, {1}, false},
      {"a gap of 5e-8", gap, {1 - 1e-3 + 5e-8, 1e-3}, {1}, true},
      {"a column far out still falling", far, {2e9, 2e9}, {-1}, false},
      {"a gain of 1e-15 with no scale", sliver(1e-15), {0, 0}, {1}, false},
      {"a gain of 1e-16 with no scale", sliver(1e-16), {0, 0}, {1}, true},
      {"a cost falling along a square", alongSquare(5e-7), {1e6 - 0.5, 1e6}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a;
    a.x = c.x;
    a.y = c.y.empty() ? std::vector<double>(c.p.rows(), 0.0) : c.y;
    const pelmora::Verdict v = pelmora::verdictOf(c.p, a);
    EXPECT_EQ(!v.again && v.code == 0, c.proven) << v.message;
  }
}

// The search for a ray finds one whatever the size of the costs: an
// unbounded LP whose costs are all 1e-13 has its ray (with its rows in
// units of 1 and of 1e-10).
TEST(Verdict, RaysAreFoundAtEveryScale) {
  for (const double cost : {1.0, 1e-9, 1e-13}) {
    for (const double unit : {1.0, 1e-10, 0.0}) {
      SCOPED_TRACE(std::to_string(cost) + " " + std::to_string(unit));
      const Problem p =
          unit == 0 ? build(false, {{"x0", -7, kInf, cost}, {"x1", -7, kInf, -2 * cost}}, {})
                    : build(false, {{"x", -kInf, kInf, cost}, {"y", 0, kInf, -3 * cost},
                                    {"z", -kInf, 3, cost}},
                            {{"r", {unit, -2 * unit, unit}, -kInf, unit},
                             {"s", {unit, unit, 0}, -4 * unit, kInf}});
      const std::vector<double> d = pelmora::unboundedRay(p, Settings{});
      ASSERT_EQ(d.size(), p.colLower.size());
      EXPECT_EQ(pelmora::rayFailure(p, d), "");
      const Result r = pelmora::solveProblem(p, Settings{});
      EXPECT_EQ(r.code, 300) << r.message;
    }
  }
}

// A quadratic part written as squares is flat where each square's form is:
// 1e-7 (-x0 - 3 x1 + 4 x2)^2 + 5e-7 (-2 x0 - 4 x1 + 4 x2)^2 - 3 x0 + x1 + 2 x2
// falls along (1, -1, -1/2), which keeps both forms at 0 exactly; its
// Hessian, each entry rounded, moves along it by rounding. The ray holds
// on the squares as written, and the search finds it there.
TEST(Verdict, SquaresAsWrittenAreFlatWhereTheirFormsAre) {
  Problem p = build(false, {{"x0", -kInf, kInf, -3}, {"x1", -kInf, kInf, 1},
                            {"x2", -kInf, kInf, 2}}, {});
  const std::vector<std::vector<double>> forms = {{-1, -3, 4}, {-2, -4, 4}};
  const double weights[] = {1e-7, 5e-7};
  p.qStart = {0, 3, 5, 6};
  p.qIndex = {0, 1, 2, 1, 2, 2};
  p.qValue.assign(6, 0.0);
  const int at[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j)
        p.qValue[at[j][i]] += 2 * weights[k] * forms[k][i] * forms[k][j];
  const std::vector<double> d = {1, -1, -0.5};
  EXPECT_EQ(pelmora::rayFailure(p, d).rfind("the quadratic part", 0), 0u);
  for (const auto& f : forms) p.squares.push_back({{0, 1, 2}, f});
  EXPECT_EQ(pelmora::rayFailure(p, d), "");
  const std::vector<double> found = pelmora::unboundedRay(p, Settings{});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(pelmora::rayFailure(p, found), "");
  // A square of x0 alone leaves no flat direction.
  p.squares.push_back({{0}, {1}});
  EXPECT_EQ(pelmora::rayFailure(p, d).rfind("the quadratic part", 0), 0u);
}

// A reduced cost is noise only against the data: not against Hessian
// terms that grow with the point (a convex quadratic along a ray), and
// below the rounding of the largest cost it is noise (an engine's dual of
// 1e-16 on a free column).
TEST(Verdict, ReducedCostsAgainstTheData) {
  using pelmora::Answer;
  // minimise (x + y)^2 - x: along (1, -1) the square stays 0. HiGHS's
  // regularised answer lies at x = 5e6, where each reduced cost is 0.5.
  Problem qp = build(false, {{"x", -kInf, kInf, -1}, {"y", -kInf, kInf, 0}}, {});
  qp.qStart = {0, 2, 3};
  qp.qIndex = {0, 1, 1};
  qp.qValue = {2, 2, 2};
  Answer a;
  a.x = {5000000.25, -5000000};
  pelmora::Verdict v = pelmora::verdictOf(qp, a);
  EXPECT_TRUE(v.again);
  EXPECT_TRUE(v.improving.open);
  EXPECT_EQ(v.message.rfind("the reduced cost of column ", 0), 0) << v.message;
  EXPECT_EQ(pelmora::rayFailure(qp, {1, -1}), "");
  // minimise (x - 1e8)^2 + (x - y)^2: an answer off the optimum by the
  // rounding of the regularisation is one, the data's scale being 1e16.
  Problem far = build(false, {{"x", -kInf, kInf, -2e8}, {"y", -kInf, kInf, 0}}, {});
  far.offset = 1e16;
  far.qStart = {0, 2, 3};
  far.qIndex = {0, 1, 1};
  far.qValue = {4, -2, 2};
  a.x = {1e8, 1e8 - 10};
  v = pelmora::verdictOf(far, a);
  EXPECT_EQ(v.code, 0) << v.message;
  // minimise 0.05 (x - y)^2 - 1.6 x + 1.6 y, flat along (1, 1): at
  // x - y = 16, 1e17 out, each gradient's terms of 1e16 cancel to exactly
  // 1.6 (0.1 times 16), which a long double sum of their products misses
  // by about 1e-3, far beyond the tolerance of a cost of 1.6.
  Problem cancel = build(false, {{"x", -kInf, kInf, -1.6}, {"y", -kInf, kInf, 1.6}}, {});
  cancel.qStart = {0, 2, 3};
  cancel.qIndex = {0, 1, 1};
  cancel.qValue = {0.1, -0.1, 0.1};
  a.x = {1e17 + 16, 1e17};
  v = pelmora::verdictOf(cancel, a);
  EXPECT_EQ(v.code, 0) << v.message;
  EXPECT_FALSE(v.again) << v.message;

  // maximise x, x <= 1 (dual 1), f free: f + x == 1 with an engine's dual
  // of 1.19e-16 leaves f that reduced cost, below the rounding of the
  // duals.
  const Problem tiny = build(true, {{"x", 0, kInf, 1}, {"f", -kInf, kInf, 0}},
                             {{"r", {1, 0}, -kInf, 1}, {"g", {1, 1}, 1, 1}});
  a.x = {1, 0};
  a.y = {1, 1.19e-16};
  v = pelmora::verdictOf(tiny, a);
  EXPECT_EQ(v.code, 0) << v.message;
}

// A dual of the wrong sign is taken as 0, and what it leaves a column
// counts over the column's whole room: the column's own curvature does not
// stop a move the other column of its square follows. minimise
// 1e-4 (x3 - 3 x6)^2 + 55 x0 - 6e-6 x3 with 2.2e6 x3 - 6.6e6 x6 <= 66000:
// along (x3, x6) = (3, 1) the square and the row stay, and the objective
// falls by 1.8e-5 a unit up to x6 = 1e6. An engine's answer at x6 = 0 with
// the row's dual 2.7e-12 (of the wrong sign) is no optimum; the optimum
// with the dual 0 is one.
TEST(Verdict, ADualOfTheWrongSignLeavesItsTermsOverTheirRoom) {
  using pelmora::Answer;
  Problem p = build(false, {{"x0", -100, 100, 55}, {"x3", 0, kInf, -6e-6}, {"x6", 0, 1e6, 0}},
                    {{"r4", {0, 2.2e6, -6.6e6}, -kInf, 66000}});
  p.qStart = {0, 0, 2, 3};
  p.qIndex = {1, 2, 2};
  p.qValue = {2e-4, -6e-4, 1.8e-3};
  Answer a;
  a.x = {-100, 0.03, 0};
  a.y = {2.7e-12};
  pelmora::Verdict v = pelmora::verdictOf(p, a);
  EXPECT_TRUE(v.again);
  EXPECT_EQ(v.message.rfind("the reduced cost of column x6 is -1.8", 0), 0) << v.message;
  // With a dual that leaves nothing (or none) the column's own curvature
  // still stops it alone, but x3 follows it: together they gain 18.
  for (const double y : {2.7e-30, 0.0}) {
    a.y = {y};
    v = pelmora::verdictOf(p, a);
    EXPECT_TRUE(v.again) << y;
    EXPECT_EQ(v.message.rfind("the reduced costs of the columns off their bounds gain 18 ", 0), 0)
        << v.message;
  }
  // Coupled without a flat direction: 1000 + (x + y)^2 + 1e-4 (x - y - 2)^2
  // at (0, 0) gains 4e-8 by either column alone (noise against 1000), and
  // 4e-4 by both (not noise); at (1, -1) nothing.
  Problem shallow = build(false, {{"x", -kInf, kInf, -4e-4}, {"y", -kInf, kInf, 4e-4}}, {});
  shallow.offset = 1000 + 4e-4;
  shallow.qStart = {0, 2, 3};
  shallow.qIndex = {0, 1, 1};
  shallow.qValue = {2.0002, 1.9998, 2.0002};
  Answer s;
  s.x = {0, 0};
  v = pelmora::verdictOf(shallow, s);
  EXPECT_TRUE(v.again);
  EXPECT_EQ(v.message.rfind("the reduced costs of the columns off their bounds gain 0.0004", 0), 0)
      << v.message;
  s.x = {1, -1};
  EXPECT_EQ(pelmora::verdictOf(shallow, s).code, 0);
  // At the optimum the same dual leaves x6 nothing to gain.
  a.x = {-100, 3e6 + 0.03, 1e6};
  a.y = {2.7e-12};
  v = pelmora::verdictOf(p, a);
  EXPECT_EQ(v.code, 0) << v.message;
}

}  // namespace
