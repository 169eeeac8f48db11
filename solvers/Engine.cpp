// The engines of both solver programs: HiGHS for linear, mixed-integer
// linear and convex quadratic models, Cbc for models with special ordered
// sets. What drives a solve is here: the re-solve chain of each engine
// (for HiGHS, the steps of HighsSolve); the runs themselves are
// HighsRun.cpp's, CbcRun.cpp's and QpIpopt.cpp's, the check of a point
// PointCheck.cpp's, the verdict on a run's answer Verdict.cpp's (the proof
// of an optimum Optimality.cpp's, of a ray or a Farkas combination
// Certificates.cpp's).

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "CbcRun.h"
#include "Certificates.h"
#include "HighsHandle.h"
#include "HighsRun.h"
#include "PointCheck.h"
#include "Polish.h"
#include "Problem.h"
#include "QpIpopt.h"
#include "Stdout.h"
#include "Verdict.h"

namespace pelmora {

namespace {

void setOutcome(Result& r, const char* status, int code, std::string message) {
  r.status = status;
  r.code = code;
  r.message = std::move(message);
}

// The problem with every pair of bounds that cross by rounding only made
// equal (settleBounds); nothing when there is none.
std::optional<Problem> settled(const Problem& p) {
  const auto nearlyCross = [](double lo, double hi) {
    double l = lo, h = hi;
    return lo > hi && settleBounds(l, h, false);
  };
  bool any = false;
  for (int j = 0; j < p.cols() && !any; ++j) any = nearlyCross(p.colLower[j], p.colUpper[j]);
  for (int i = 0; i < p.rows() && !any; ++i) any = nearlyCross(p.rowLower[i], p.rowUpper[i]);
  if (!any) return std::nullopt;
  Problem q = p;
  for (int j = 0; j < q.cols(); ++j) settleBounds(q.colLower[j], q.colUpper[j], q.integer[j] != 0);
  for (int i = 0; i < q.rows(); ++i) settleBounds(q.rowLower[i], q.rowUpper[i], false);
  return q;
}

// A large whole number in all its digits (9007199254740994, not 9.007e+15).
std::string wholeNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Integer columns with a finite bound or value beyond this in magnitude:
// doubles there are more than 1 apart, so no whole number is certain.
constexpr double kIntegerLimit = 9007199254740992.0;  // 2^53

// The first integer column with a finite bound beyond 2^53 in magnitude,
// worded; empty when there is none.
std::string hugeIntegerBound(const Problem& p) {
  for (int j = 0; j < p.cols(); ++j) {
    if (!p.integer[j]) continue;
    for (const double b : {p.colLower[j], p.colUpper[j]})
      if (std::isfinite(b) && std::fabs(b) > kIntegerLimit)
        return "integer column " + columnName(p, j) + " has the bound " + wholeNumber(b) +
               ", beyond 2^53 (9007199254740992), where doubles hold no whole number exactly";
  }
  return "";
}

// The first objective coefficient of 1e20 or more in magnitude, which HiGHS
// takes for an infinite cost (and Cbc refuses): refused, naming the column
// and the number; empty when there is none.
std::string costBeyond(const Problem& p, const char* engine) {
  for (int j = 0; j < p.cols(); ++j)
    if (!(std::fabs(p.cost[j]) < kEngineInfinity))
      return "the objective coefficient " + number(p.cost[j]) + " of column " +
             columnName(p, j) + " is beyond what " + engine + " takes (1e20 in magnitude)";
  return "";
}

// The first finite bound of a column or a row that the engine would read as
// infinite, worded with how to write no bound (or costBeyond's refusal);
// empty when there is none.
std::string boundBeyondEngine(const Problem& p) {
  const char* engine = p.sets.empty() ? "HiGHS" : "Cbc";
  // The words are made, with the name, only for the bound they name.
  if (std::string why = costBeyond(p, engine); !why.empty()) return why;
  for (int j = 0; j < p.cols(); ++j)
    if (!boundBeyond("", p.colLower[j], p.colUpper[j], engine).empty())
      return boundBeyond("column " + columnName(p, j), p.colLower[j], p.colUpper[j], engine);
  for (int i = 0; i < p.rows(); ++i)
    if (!boundBeyond("", p.rowLower[i], p.rowUpper[i], engine).empty())
      return boundBeyond("row " + rowName(p, i), p.rowLower[i], p.rowUpper[i], engine);
  return "";
}

// The first pair of bounds that cross (a column's or a row's); empty when
// none do.
std::string crossedBounds(const Problem& p) {
  // A lower bound of infinity, or an upper one of minus infinity: no value.
  const auto none = [](double lo, double hi) { return lo == INFINITY || hi == -INFINITY; };
  for (int j = 0; j < p.cols(); ++j)
    if (none(p.colLower[j], p.colUpper[j]))
      return "no value lies within the bounds of column " + columnName(p, j);
  for (int i = 0; i < p.rows(); ++i)
    if (none(p.rowLower[i], p.rowUpper[i]))
      return "no value lies within the bounds of row " + rowName(p, i);
  for (int j = 0; j < p.cols(); ++j)
    if (p.colLower[j] > p.colUpper[j])
      return "the bounds of column " + columnName(p, j) + " cross (" + number(p.colLower[j]) +
             " > " + number(p.colUpper[j]) + ")";
  for (int i = 0; i < p.rows(); ++i)
    if (p.rowLower[i] > p.rowUpper[i])
      return "the bounds of row " + rowName(p, i) + " cross (" + number(p.rowLower[i]) + " > " +
             number(p.rowUpper[i]) + ")";
  return "";
}

// The first row that holds no column (no entry but zeros) and whose bounds
// leave out its value 0, worded; empty when there is none. Such a row is its
// own proof that the model has no point.
std::string brokenEmptyRow(const Problem& p) {
  std::vector<char> holds(p.rows(), 0);
  for (int k = 0; k < p.start[p.cols()]; ++k)
    if (p.value[k] != 0) holds[p.index[k]] = 1;
  for (int i = 0; i < p.rows(); ++i)
    if (!holds[i] && (p.rowLower[i] > 1e-9 || p.rowUpper[i] < -1e-9))
      return "row " + rowName(p, i) + " holds no column and its value 0 lies outside its bounds";
  return "";
}

// Integer columns whose value is whole within the tolerance get that whole
// value, so that the point reports them as whole numbers.
void roundIntegers(const Problem& p, std::vector<double>& x) {
  for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j)
    if (p.integer[j] && std::fabs(x[j] - std::round(x[j])) <= kTolerance) x[j] = std::round(x[j]);
}

// What a solve seeks beside the engine's answers: a run of the rows alone
// (no objective, without presolve), a ray and a Farkas combination (linear
// programs of their own). The same problem gives each the same outcome, so
// each is sought once, however many of the engine's answers ask for it; and
// no Farkas combination is sought where the rows alone have a point that
// meets the model, as then none exists.
class Sought {
 public:
  Sought(const Problem& p, const Settings& s) : p_(p), s_(s) {}
  const Run& rows() {
    if (!rows_) {
      Look bare;
      bare.presolveOff = true;
      bare.feasibilityOnly = true;
      rows_ = runHighs(p_, s_, bare);
    }
    return *rows_;
  }
  bool rowsHaveAPoint() {
    const Run& r = rows();
    return r.status == kHighsModelStatusOptimal && r.anyPoint && passes(p_, r.x);
  }
  const std::vector<double>& ray() {
    if (!ray_) ray_ = unboundedRay(p_, s_);
    return *ray_;
  }
  // why: the log's words when the linear program is run.
  const std::vector<double>& farkas(const std::string& why) {
    if (!farkas_) {
      farkas_.emplace();
      if (!rowsHaveAPoint()) {
        note(s_, why);
        *farkas_ = farkasCombination(p_, s_);
      }
    }
    return *farkas_;
  }

 private:
  const Problem& p_;
  const Settings& s_;
  std::optional<Run> rows_;
  std::optional<std::vector<double>> ray_, farkas_;
};

// A run's answer as the verdict step takes it, with the evidence HiGHS did
// not give sought here: a Farkas ray of the rows alone (a run without the
// objective, which a quadratic objective's method does not give), a point
// that meets the model and a ray (a linear program over directions).
Answer answerOf(const Problem& p, const Run& run, Sought& sought) {
  Answer a;
  const bool integers = hasIntegers(p);
  switch (run.status) {
    case kHighsModelStatusOptimal:
      a.claim = Answer::kOptimal;
      if (run.anyPoint) a.x = run.x;
      if (!integers && run.anyPoint) a.y = run.y;
      break;
    case kHighsModelStatusInfeasible:
      a.claim = Answer::kInfeasible;
      a.farkas = run.farkas;
      // Each vector is checked once: the verdict step takes the outcome.
      if (!integers &&
          (a.farkas.empty() || !checkedFarkasFailure(p, a.farkas, a.farkasCheck).empty())) {
        const Run& rows = sought.rows();
        if (rows.status == kHighsModelStatusInfeasible && !rows.farkas.empty())
          a.farkas = rows.farkas;
      }
      if (!integers &&
          (a.farkas.empty() || !checkedFarkasFailure(p, a.farkas, a.farkasCheck).empty()))
        if (const std::vector<double>& y =
                sought.farkas("no Farkas combination holds; one is sought by a linear program");
            !y.empty())
          a.farkas = y;
      break;
    default:
      a.claim = Answer::kUnbounded;
      if (run.anyPoint && pointFailure(p, run.x).empty()) {
        a.x = run.x;
      } else {
        const Run& point = sought.rows();
        if (point.status == kHighsModelStatusOptimal && point.anyPoint) a.x = point.x;
      }
      a.ray = run.ray;
      if (a.ray.empty() || !checkedRayFailure(p, a.ray, a.rayCheck).empty()) a.ray = sought.ray();
      break;
  }
  return a;
}

// The problem with its rows in the opposite order (the engine's search
// takes another path through them).
Problem rowsReversed(const Problem& p) {
  Problem q = p;
  const int m = p.rows();
  for (int& i : q.index) i = m - 1 - i;
  // Each column's entries in increasing row order again.
  for (int j = 0; j < q.cols(); ++j) {
    std::reverse(q.index.begin() + q.start[j], q.index.begin() + q.start[j + 1]);
    std::reverse(q.value.begin() + q.start[j], q.value.begin() + q.start[j + 1]);
  }
  std::reverse(q.rowLower.begin(), q.rowLower.end());
  std::reverse(q.rowUpper.begin(), q.rowUpper.end());
  if (static_cast<int>(q.rowNames.size()) == m) std::reverse(q.rowNames.begin(), q.rowNames.end());
  return q;
}

Result solveHighs(const Problem& p, const Settings& s, bool warn = true);

// A MIP whose integer columns reach beyond kIntegerProofLimit, or have no
// bound on a side, that the engine called infeasible: there its search
// proves nothing, so a point is looked for first, with the integer columns'
// bounds cut back to that limit and with the rows in another order. A point
// found that meets the model as written is the answer, not proven optimal
// (which names the columns: "as large as 1e13 (`n0`)"); without one the
// outcome is a failure.
Result pointOfLargeIntegers(const Problem& p, const Settings& s, const std::string& which) {
  Result r;
  r.solver = "highs";
  Problem cut = p;
  bool crossed = false;
  for (int j = 0; j < cut.cols(); ++j) {
    if (!cut.integer[j]) continue;
    cut.colLower[j] = std::max(cut.colLower[j], -kIntegerProofLimit);
    cut.colUpper[j] = std::min(cut.colUpper[j], kIntegerProofLimit);
    crossed = crossed || cut.colLower[j] > cut.colUpper[j];
  }
  std::vector<Problem> tries;
  if (!crossed) tries.push_back(std::move(cut));
  tries.push_back(rowsReversed(p));
  for (const Problem& q : tries) {
    if (pastDeadline(s)) break;
    note(s, "HiGHS found the model infeasible with integer columns " + which +
                "; a point is looked for another way");
    Look look;
    look.tightMip = true;
    const Run run = runHighs(q, s, look);
    if (!run.anyPoint || !passes(p, run.x)) continue;
    setOutcome(r, "uncertain", kLargeIntegersCode,
               "the best point found; optimality is not proven for integer columns " + which);
    r.x = run.x;
    return r;
  }
  setOutcome(r, "failure", 500,
             "no point was found, and infeasibility is not proven for integer columns " + which);
  return r;
}

// Whether an integer column of range 1e6 or more (or none) has an entry a
// million times below its row's largest: HiGHS's MIP presolve drops or
// misreads such a term, whose whole range still moves the row, and loses
// points the model has.
bool wideSmallEntry(const Problem& p) {
  std::vector<double> most(p.rows(), 0.0);
  for (int k = 0; k < p.start[p.cols()]; ++k)
    most[p.index[k]] = std::max(most[p.index[k]], std::fabs(p.value[k]));
  for (int j = 0; j < p.cols(); ++j) {
    if (!p.integer[j] || !(p.colUpper[j] - p.colLower[j] >= 1e6)) continue;
    for (int k = p.start[j]; k < p.start[j + 1]; ++k)
      if (p.value[k] != 0 && std::fabs(p.value[k]) <= 1e-6 * most[p.index[k]]) return true;
  }
  return false;
}

// How far the bound HiGHS proved for a model with integer columns lies
// beyond the objective at its point, worded, when by more than 1e-7 of
// their size: its search then worked on another model than the point
// meets. Empty when it does not.
std::string boundGap(const Problem& p, const Run& run) {
  const double f = objectiveAt(p, run.x), b = run.bound;
  const double by = p.maximise ? b - f : f - b;
  if (!std::isfinite(b) || !(by > 1e-7 * std::max(std::fabs(f), std::fabs(b)))) return "";
  return "HiGHS's bound " + number(b) + " lies " + number(by) + " beyond the point's objective " +
         number(f);
}

// The problem as a linear program: its integer columns continuous, or,
// given a point, held at its whole values, and the rows of those columns
// alone left free (the point check judged them).
Problem relaxed(const Problem& p, const std::vector<double>* at = nullptr) {
  Problem q = p;
  std::vector<char> continuous(p.rows(), 0);
  for (int j = 0; j < q.cols(); ++j) {
    if (!q.integer[j]) {
      for (int k = p.start[j]; k < p.start[j + 1]; ++k)
        if (p.value[k] != 0) continuous[p.index[k]] = 1;
      continue;
    }
    q.integer[j] = 0;
    if (at) q.colLower[j] = q.colUpper[j] = std::round((*at)[j]);
  }
  if (at)
    for (int i = 0; i < q.rows(); ++i)
      if (!continuous[i]) q.rowLower[i] = -INFINITY, q.rowUpper[i] = INFINITY;
  return q;
}

// The verdict on a model with integer columns that the engine found
// infeasible on both looks. Infeasible where the model without
// integrality has a Farkas combination that holds exactly; a point found
// from its solution (the integer columns rounded, the others solved for)
// is the answer, not proven optimal. Otherwise infeasible where the
// engine's search went over whole numbers doubles hold exactly: every
// integer column bounded within kIntegerProofLimit, or, where some have no
// bound, the model without integrality has points with every integer
// column within it. Else a point is looked for another way
// (pointOfLargeIntegers).
Result infeasibleMip(const Problem& p, const Settings& s) {
  Result r;
  r.solver = "highs";
  note(s, "HiGHS found the model infeasible; the model without integrality is solved");
  const Result lp = solveHighs(relaxed(p), s, false);
  if (lp.code == 200) {
    setOutcome(r, "infeasible", 200, "infeasible problem");
    return r;
  }
  const bool relaxedPoint = lp.code < 400 && static_cast<int>(lp.x.size()) == p.cols();
  if (relaxedPoint) {
    const Result held = solveHighs(relaxed(p, &lp.x), s, false);
    if (held.code < 400 && passes(p, held.x) && largeIntegers(p, held.x).empty()) {
      setOutcome(r, "uncertain", 100,
                 "the best point found; HiGHS found no point, but that one meets the model");
      r.x = held.x;
      return r;
    }
  }
  std::string which = largeIntegers(p, {});
  if (!which.empty()) return pointOfLargeIntegers(p, s, which.substr(which.find("as large as")));
  Problem cut = relaxed(p);
  int open = -1;
  for (int j = 0; j < p.cols(); ++j) {
    if (!p.integer[j] || (std::isfinite(p.colLower[j]) && std::isfinite(p.colUpper[j]))) continue;
    if (open < 0) open = j;
    cut.colLower[j] = std::max(cut.colLower[j], -kIntegerProofLimit);
    cut.colUpper[j] = std::min(cut.colUpper[j], kIntegerProofLimit);
  }
  if (open >= 0 && !relaxedPoint)
    return pointOfLargeIntegers(p, s, "without a bound (`" + columnName(p, open) + "`)");
  if (open >= 0 && feasible(cut, s) != 1)
    return pointOfLargeIntegers(p, s, "that the rows take beyond 1e9");
  setOutcome(r, "infeasible", 200, "infeasible problem");
  return r;
}

// A column of a model with integer columns whose cost improves the
// objective toward a side it has no bound on, and which enters each row
// only on a side the row leaves open: its own direction is a ray of the
// model without integrality, checked exactly. Empty when there is none.
std::vector<double> openColumnRay(const Problem& p) {
  if (!p.qValue.empty()) return {};
  for (int j = 0; j < p.cols(); ++j) {
    if (p.cost[j] == 0) continue;
    const int dir = (p.cost[j] > 0) == p.maximise ? 1 : -1;
    if (std::isfinite(dir > 0 ? p.colUpper[j] : p.colLower[j])) continue;
    bool open = true;
    for (int k = p.start[j]; k < p.start[j + 1] && open; ++k) {
      const double a = p.value[k] * dir;
      if (a > 0) open = !std::isfinite(p.rowUpper[p.index[k]]);
      if (a < 0) open = !std::isfinite(p.rowLower[p.index[k]]);
    }
    if (!open) continue;
    std::vector<double> d(p.cols(), 0.0);
    d[j] = dir;
    if (rayFailure(p, d).empty()) return d;
  }
  return {};
}

// A model with integer columns along whose open column (openColumnRay) the
// objective improves without end: unbounded once a point meets the model
// (on rational data the whole points have the rays of the model without
// integrality), sought without the objective, so that the engine's search
// never follows the ray. Infeasible as infeasibleMip proves it; nothing
// when the engine finds neither.
std::optional<Result> unboundedMip(const Problem& p, const Settings& s) {
  if (openColumnRay(p).empty()) return std::nullopt;
  note(s, "the objective improves without end along a column; a point that meets the model is "
          "sought");
  Look bare;
  bare.feasibilityOnly = true;
  for (const bool tight : {false, true}) {
    bare.tightMip = tight;
    const Run run = runHighs(p, s, bare);
    if (run.anyPoint && passes(p, run.x)) {
      Result r;
      r.solver = "highs";
      setOutcome(r, "unbounded", 300, "unbounded problem");
      r.x = run.x;
      return r;
    }
    if (tight && run.status == kHighsModelStatusInfeasible) return infeasibleMip(p, s);
  }
  return std::nullopt;
}

// The verdict on the continuous columns of a point of a model with integer
// columns that the engine called optimal: with the integer columns held at
// its whole values, the linear program left is solved and proven as any.
// A ray there makes the model unbounded; a better point there, or none
// proven, leaves the point not proven optimal. Nothing when the point's
// continuous columns are proven optimal; x then becomes the held program's
// proven point, which the engine's can beat only by what its rows'
// tolerance lets it gain.
std::optional<Result> continuousPart(const Problem& p, const Settings& s,
                                     std::vector<double>& x) {
  if (std::all_of(p.integer.begin(), p.integer.end(), [](char c) { return c != 0; }))
    return std::nullopt;
  const Result lp = solveHighs(relaxed(p, &x), s, false);
  Result r;
  r.solver = "highs";
  if (lp.code == 300 && passes(p, lp.x)) {
    setOutcome(r, "unbounded", 300, "unbounded problem");
    r.x = lp.x;
    return r;
  }
  if (lp.code == 0 && passes(p, lp.x)) {
    const double at = objectiveAt(p, x), best = objectiveAt(p, lp.x);
    const double by = p.maximise ? best - at : at - best;
    if (!(by > kTolerance * std::max(std::fabs(at), std::fabs(best)))) {
      x = lp.x;
      return std::nullopt;
    }
    setOutcome(r, "uncertain", 100,
               "the best point found; optimality is not proven: with the integer columns held, "
               "the others improve the objective from " +
                   number(at) + " to " + number(best));
    r.x = lp.x;
    return r;
  }
  // The point meets the model within its tolerance, though not exactly.
  if (lp.code == 200) return std::nullopt;
  setOutcome(r, "uncertain", 100,
             "solved, but not proven optimal (with the integer columns held, the others: " +
                 lp.message + ")");
  r.x = x;
  return r;
}

// The verdict of the runs without an objective (presolve off, then with
// HiGHS's own tolerances): infeasible where one gives a Farkas combination
// that holds; unbounded where one gives a point that meets the model and
// the ray program a ray that holds. Nothing when neither is proven.
std::optional<Result> lastResort(const Problem& p, const Settings& s, Sought& sought) {
  if (const std::vector<double>& y =
          sought.farkas("no answer proven; a Farkas combination is sought by a linear program");
      !y.empty() && farkasFailure(p, y).empty()) {
    Result r;
    r.solver = "highs";
    setOutcome(r, "infeasible", 200, "infeasible problem");
    return r;
  }
  Look bare;
  bare.presolveOff = true;
  bare.feasibilityOnly = true;
  for (const bool own : {false, true}) {
    if (pastDeadline(s)) break;
    bare.defaultTolerances = own;
    note(s, std::string("no answer proven; the rows alone") +
                (own ? " with HiGHS's own tolerances" : " without presolve"));
    const Run rows = own ? runHighs(p, s, bare) : sought.rows();
    Result r;
    r.solver = "highs";
    if (rows.status == kHighsModelStatusInfeasible && !rows.farkas.empty() &&
        farkasFailure(p, rows.farkas).empty()) {
      setOutcome(r, "infeasible", 200, "infeasible problem");
      return r;
    }
    if (rows.status == kHighsModelStatusOptimal && rows.anyPoint && passes(p, rows.x)) {
      const std::vector<double>& d = sought.ray();
      if (!d.empty() && rayFailure(p, d).empty()) {
        setOutcome(r, "unbounded", 300, "unbounded problem");
        r.x = rows.x;
        return r;
      }
      break;  // the model has a point: no Farkas combination exists
    }
  }
  return std::nullopt;
}

// One solve of a model by HiGHS (solveHighs), step by step: the first run,
// the runs that tell what its status means, the verdict on each run's
// answer (and the runs made another way while it proves nothing), and the
// outcome when none proves anything.
class HighsSolve {
 public:
  HighsSolve(const Problem& p, const Settings& s)
      : p(p),
        s(s),
        sought(p, s),
        integers(hasIntegers(p)),
        quadratic(!p.qValue.empty()),
        convexQp(!integers && !p.qValue.empty()),
        ipoptFirst(convexQp && ipoptFirstFor(p)) {
    r.solver = "highs";
  }

  Result solve() {
    if (integers)
      if (std::optional<Result> unbounded = unboundedMip(p, s)) return *unbounded;
    if (std::optional<Result> refused = firstRun()) return *refused;
    statusSettled();
    secondLook();
    if (std::optional<Result> stopped = unconverged()) return *stopped;
    offWholeNumbers();
    otherLooks();
    if (std::optional<Result> decided = verdicts()) return *decided;
    return withoutVerdict();
  }

 private:
  bool rayAlong(const Verdict& v);
  bool polish(Run& run, Answer& answer, Verdict& v);
  bool byIpopt(const std::string& why, double share);
  std::optional<Result> firstRun();
  void statusSettled();
  void secondLook();
  std::optional<Result> unconverged();
  void offWholeNumbers();
  void otherLooks();
  std::optional<Result> verdicts();
  std::optional<Result> judged(std::size_t next);
  std::optional<Result> mipVerdict(Verdict& v);
  Result decided(const Verdict& v, const Answer& answer);
  Result withoutVerdict();
  Result statusOutcome();

  const Problem& p;
  const Settings& s;
  Sought sought;
  const bool integers;
  const bool quadratic;
  // A convex quadratic problem has two methods: HiGHS's active-set method,
  // exact at a vertex of the active bounds but prone to cycle or crawl (its
  // iterations grow with the columns), and Ipopt's interior point method,
  // whose iterations hardly grow with the size. Small problems go to HiGHS
  // first, large ones to Ipopt; the first method gets half the time left,
  // and what it cannot finish goes to the other.
  const bool convexQp;
  const bool ipoptFirst;
  bool ipoptTried = false;
  Result r;
  Run run;
  Look look;
  // A convex quadratic answer whose column without a bound still improves
  // the objective: a ray that keeps the quadratic part constant is sought
  // at once (once), before the model is solved again another way.
  bool raySought = false;
  std::vector<double> openRay;
  // The runs the verdict step makes another way, in turn.
  std::vector<Look> others;
  std::string unproven;
  std::optional<Run> solution;  // the first run whose point passes the check
  std::optional<Run> proven;    // a regularised run whose optimum is proven
  std::optional<Run> claimed;   // the last run whose claim the step could not prove
  // Whether run is one the loop has not looked at (a look HiGHS refuses
  // leaves the run before it).
  bool fresh = true;
  // Whether run had a quadratic objective solved without regularisation
  // (Ipopt's answer did not, whatever step of the loop it came at).
  bool exactRun = false;
};

bool HighsSolve::rayAlong(const Verdict& v) {
  if (!convexQp || !v.again || !v.improving.open) return false;
  if (!raySought) {
    raySought = true;
    openRay = sought.ray();
    if (!openRay.empty() && !rayFailure(p, openRay).empty()) openRay.clear();
  }
  return !openRay.empty();
}

// An optimum a method left a little off (HiGHS's regularisation, Ipopt's
// barrier), polished: where the exact step on its active set is proven
// optimal, that is the answer (with its duals in run), and no other run
// is needed. True when it is.
bool HighsSolve::polish(Run& run, Answer& answer, Verdict& v) {
  if (!convexQp || answer.claim != Answer::kOptimal || pastDeadline(s)) return false;
  std::optional<Answer> better = polished(p, answer);
  if (!better) return false;
  const Verdict w = verdictOf(p, *better);
  if (w.again || w.code != 0) return false;
  // A proven answer is replaced only by a better one.
  const double before = objectiveAt(p, answer.x), after = objectiveAt(p, better->x);
  if (!v.again && (p.maximise ? after < before : after > before)) return false;
  v = w;
  answer = std::move(*better);
  run.x = answer.x;
  run.y = answer.y;
  return true;
}

bool HighsSolve::byIpopt(const std::string& why, double share) {
  note(s, why + "; the problem goes to Ipopt");
  ipoptTried = true;
  Run again = runIpopt(p, s, share);
  if (again.status != kHighsModelStatusOptimal || !passes(p, again.x)) return false;
  Answer answer = answerOf(p, again, sought);
  Verdict v = movedVerdict(p, answer, verdictOf(p, answer));
  if (v.again) polish(again, answer, v);
  // Judged again below, where the ray makes it unbounded.
  if (v.again && !rayAlong(v)) {
    note(s, "Ipopt's answer is not proven (" + v.message + ")");
    return false;
  }
  run = std::move(again);
  if (answer.claim == Answer::kOptimal) run.x = std::move(answer.x);
  return true;
}

// The first run: HiGHS's, or Ipopt's for a large convex quadratic problem,
// and the other method where the first cannot finish. The outcome when
// HiGHS refuses the model.
std::optional<Result> HighsSolve::firstRun() {
  look.method = s.method;
  look.presolveOff = s.presolveOff;
  const bool solved =
      ipoptFirst && byIpopt(std::to_string(p.cols()) + " columns and " +
                                std::to_string(p.rows()) + " rows with a quadratic objective",
                            0.5);
  if (!solved) {
    if (convexQp && !ipoptTried && s.timeLimit > 0) look.share = 0.5;
    run = runHighs(p, s, look);
    look.share = 1.0;
  }
  if (run.refused) {
    setOutcome(r, "failure", 500, run.refusal.empty() ? "HiGHS refused the model" : run.refusal);
    return r;
  }
  if (convexQp && !ipoptTried &&
      (run.status == kHighsModelStatusIterationLimit ||
       (run.status == kHighsModelStatusTimeLimit && s.timeLimit > 0 &&
        std::chrono::steady_clock::now() < s.deadline))) {
    const bool converged = byIpopt(
        std::string("HiGHS's quadratic solver ") +
            (run.status == kHighsModelStatusIterationLimit ? "did not converge"
                                                           : "took its share of the time"),
        1.0);
    if (!converged && run.status == kHighsModelStatusIterationLimit) {
      // Without the regularisation it may converge.
      look.exactQp = true;
      Run again = runHighs(p, s, look);
      if (again.status == kHighsModelStatusOptimal) run = std::move(again);
    }
  }
  return std::nullopt;
}

// The runs that tell what a status without a verdict means: without
// presolve, without regularisation, by Ipopt, by the feasibility test.
void HighsSolve::statusSettled() {
  if (s.firstRunInfeasible) {
    run.status = kHighsModelStatusInfeasible;
    run.point = run.anyPoint = false;
  }
  if (run.status == kHighsModelStatusUnboundedOrInfeasible) {
    // Presolve found no bounded optimum without telling which: without it
    // the solver tells.
    look.presolveOff = true;
    run = runHighs(p, s, look);
  }
  if (noVerdict(run.status) && !look.presolveOff) {
    // A solve error or an unknown outcome: again without presolve, and a
    // quadratic objective without regularisation (HiGHS's quadratic solver
    // stops on an error with it on some models it solves without).
    const bool quadratic = !p.qValue.empty();
    note(s, engineFailure(run.status, quadratic) + "; again without presolve" +
                (quadratic ? " and regularisation" : ""));
    look.presolveOff = true;
    look.exactQp = quadratic;
    look.freeRow = quadratic;
    run = runHighs(p, s, look);
  }
  if (convexQp && !ipoptTried && noVerdict(run.status))
    byIpopt("HiGHS's quadratic solver stopped with an error", 1.0);
  if (run.status == kHighsModelStatusUnboundedOrInfeasible) {
    const int f = feasible(p, s);
    if (f == 0) run.status = kHighsModelStatusInfeasible;
    if (f == 1) run.status = kHighsModelStatusUnbounded;
  }
}

// A second look before a model is called infeasible or unbounded: a MIP
// with tighter tolerances, a model without integer columns without
// presolve. A point it finds that passes the check is the answer.
void HighsSolve::secondLook() {
  if (run.status == kHighsModelStatusInfeasible || run.status == kHighsModelStatusUnbounded) {
    Look second = look;
    if (integers) second.tightMip = true;
    else second.presolveOff = true;
    if (second.tightMip != look.tightMip || second.presolveOff != look.presolveOff) {
      note(s, std::string("HiGHS found the model ") +
                  (run.status == kHighsModelStatusInfeasible ? "infeasible" : "unbounded") +
                  "; a second look " +
                  (integers ? "with tolerances of 1e-9" : "without presolve"));
      Run again = runHighs(p, s, second);
      const bool found = again.status == kHighsModelStatusOptimal && again.anyPoint &&
                         passes(p, again.x);
      const bool unbounded = again.status == kHighsModelStatusUnbounded && again.anyPoint &&
                             passes(p, again.x);
      if (found || unbounded) {
        run = std::move(again);
        look = second;
      }
    }
  }
}

// The outcome of a quadratic solver that stopped without converging.
std::optional<Result> HighsSolve::unconverged() {
  if (quadratic && run.status == kHighsModelStatusIterationLimit) {
    setOutcome(r, "failure", 500, "the quadratic solver stopped without converging");
    return r;
  }
  return std::nullopt;
}

// A MIP point that holds only off whole numbers: again with tighter
// tolerances.
void HighsSolve::offWholeNumbers() {
  if (run.status == kHighsModelStatusOptimal && integers && !roundingBreaks(p, run.x).empty() &&
      !look.tightMip) {
    // The point holds only off whole numbers: again with tighter tolerances.
    note(s, "the point holds only off whole numbers (" + roundingBreaks(p, run.x) +
                "); again with tolerances of 1e-9");
    look.tightMip = true;
    Run again = runHighs(p, s, look);
    if (again.status == kHighsModelStatusOptimal) run = std::move(again);
  }
}

// The verdict, on evidence checked on the model itself; an answer that
// proves nothing is sought again another way: without presolve, by the
// other simplex method, by the interior point method (a quadratic
// objective, one method only, without the regularisation that holds its
// optimum a little off).
// A linear program that ends without a verdict (an error or an unknown
// outcome of HiGHS's) goes on the same way, then by the primal simplex
// method and with HiGHS's own tolerances.
void HighsSolve::otherLooks() {
  if (!integers) {
    Look other = look;
    other.presolveOff = true;
    other.exactQp = quadratic;
    if (!quadratic) other.method = look.method == 1 ? 0 : 1;
    other.capped = true;
    others.push_back(other);
    if (!quadratic && look.method != 2) {
      other.method = 2;
      others.push_back(other);
    }
    if (!quadratic && look.method != 0 && look.method != 1) {
      other.method = 0;
      others.push_back(other);
    }
    if (!quadratic) {
      Look plain;
      plain.method = s.method;
      plain.presolveOff = s.presolveOff;
      plain.defaultTolerances = true;
      plain.capped = true;
      others.push_back(plain);
    }
  }
}

// The verdict on each run in turn, the others made while none is proven;
// nothing when the runs end without one.
std::optional<Result> HighsSolve::verdicts() {
  exactRun = look.exactQp;
  for (std::size_t next = 0;; ++next) {
    if (fresh && !isClaim(run.status) && !(noVerdict(run.status) && !quadratic && !integers)) {
      // A convex quadratic problem whose other run ended without an answer
      // (HiGHS's method without regularisation stops on a singular Hessian
      // it takes for non-convex): Ipopt's answer, judged the same way.
      if (convexQp && !ipoptTried && noVerdict(run.status) &&
          byIpopt(engineFailure(run.status, true) + " after an answer not proven (" + unproven +
                      ")",
                  1.0)) {
        exactRun = false;
        continue;
      }
      break;
    }
    if (fresh && isClaim(run.status))
      if (std::optional<Result> outcome = judged(next)) return outcome;
    if (next >= others.size()) {
      // A convex quadratic problem HiGHS's answers leave unproven: Ipopt's
      // interior point method, judged the same way.
      if (convexQp && !ipoptTried &&
          byIpopt("HiGHS's quadratic solver left its optimum unproven (" + unproven + ")", 1.0)) {
        exactRun = false;
        continue;
      }
      break;
    }
    note(s, (fresh && !isClaim(run.status) ? engineFailure(run.status, quadratic)
                                            : "the answer is not proven (" + unproven + ")") +
                "; again " +
                (others[next].defaultTolerances ? std::string("with HiGHS's own tolerances")
                 : others[next].method == 2     ? "by the interior point method"
                 : quadratic                    ? "without presolve and regularisation"
                                                : "without presolve by the other simplex method"));
    Run again = runHighs(p, s, others[next]);
    fresh = !again.refused;
    if (fresh) {
      run = std::move(again);
      exactRun = others[next].exactQp;
    }
  }
  return std::nullopt;
}

// The verdict on the claim of run (next: the run another way to come): the
// outcome where it is proven, else nothing, with what it proved kept.
std::optional<Result> HighsSolve::judged(std::size_t next) {
  Answer answer = answerOf(p, run, sought);
  Verdict v = movedVerdict(p, answer, verdictOf(p, answer));
  bool exactPoint = exactRun;
  // Without regularisation HiGHS's method can still stop off the optimum
  // on a singular Hessian, saying so by the gap between its primal and
  // dual objectives: that answer is polished too.
  const bool offOptimum = !exactPoint || run.objectiveError > 1e-6;
  if (offOptimum && (v.again || v.code == 0) && polish(run, answer, v)) exactPoint = true;
  if (answer.claim == Answer::kOptimal && !answer.x.empty()) run.x = answer.x;
  if (answer.claim == Answer::kOptimal && rayAlong(v)) {
    r.solver = run.engine;
    setOutcome(r, "unbounded", 300, "unbounded problem");
    r.x = std::move(answer.x);
    return r;
  }
  // The small multiple of the identity HiGHS's quadratic method adds
  // holds its optimum a little off, by amounts each column's conditions
  // cannot tell from rounding but the objective adds up (-0.9999984 for
  // -1 over 2000 columns); where HiGHS reports such an error the model is
  // solved again without it, and that answer is judged.
  if (!v.again && v.code == 0 && quadratic && !exactPoint &&
      run.objectiveError > 1e-6 && next < others.size()) {
    // The answer stands if the other run gives none better.
    if (!proven) proven = run;
    v.again = true;
    v.message = "HiGHS's quadratic method ended with an objective error of " +
                number(run.objectiveError);
  }
  if (std::optional<Result> mip = mipVerdict(v)) return mip;
  if (!v.again) return decided(v, answer);
  unproven = v.message;
  if (!solution && run.status == kHighsModelStatusOptimal && run.anyPoint &&
      pointFailure(p, run.x).empty())
    solution = run;
  claimed = run;
  return std::nullopt;
}

// The checks of a model with integer columns after the verdict on its
// point: an infeasible model as infeasibleMip proves it, the bound of
// HiGHS's search, the search with presolve the other way where an integer
// column has a small entry, and the continuous columns proven with the
// integer columns held. The outcome where one decides it; else v says
// what they found.
std::optional<Result> HighsSolve::mipVerdict(Verdict& v) {
  if (!v.again && integers && v.code >= 200 && v.code < 300) return infeasibleMip(p, s);
  if (!v.again && integers && v.code == 0 && !boundGap(p, run).empty()) {
    // HiGHS's search worked on a model its presolve changed (a small
    // coefficient taken for none): again without presolve.
    const std::string open = boundGap(p, run);
    note(s, open + "; again without presolve, with tolerances of 1e-9");
    Look other = look;
    other.presolveOff = other.tightMip = true;
    Run again = runHighs(p, s, other);
    if (again.status == kHighsModelStatusOptimal && again.anyPoint && passes(p, again.x) &&
        boundGap(p, again).empty()) {
      run = std::move(again);
    } else {
      v.code = 100;
      v.status = "uncertain";
      v.message = "the best point found; optimality is not proven: " + open;
    }
  }
  if (!v.again && integers && v.code == 0 && wideSmallEntry(p)) {
    // HiGHS's search with and without presolve: the better point, and
    // no proof where they differ.
    Look other = look;
    other.presolveOff = !look.presolveOff;
    note(s, "an integer column of range 1e6 or more has a small entry; again with presolve " +
                std::string(other.presolveOff ? "off" : "on"));
    Run again = runHighs(p, s, other);
    if (again.status == kHighsModelStatusOptimal && again.anyPoint && passes(p, again.x)) {
      const double f = objectiveAt(p, run.x), g = objectiveAt(p, again.x);
      if (std::fabs(f - g) > 1e-7 * std::max(std::fabs(f), std::fabs(g))) {
        if (p.maximise ? g > f : g < f) run = std::move(again);
        v.code = 100;
        v.status = "uncertain";
        v.message = "the best point found; optimality is not proven: HiGHS's searches with "
                    "and without presolve end at " +
                    number(f) + " and " + number(g);
      }
    }
  }
  if (!v.again && integers && v.code < 200) {
    if (std::optional<Result> checked = continuousPart(p, s, run.x)) return *checked;
    if (const std::string spread = costSpread(p); !spread.empty() && v.code == 0) {
      v.code = 100;
      v.status = "uncertain";
      v.message = "the best point found; optimality is not proven: " + spread;
    }
  }
  return std::nullopt;
}

// The outcome of a verdict reached on run's answer.
Result HighsSolve::decided(const Verdict& v, const Answer& answer) {
  r.solver = run.engine;
  setOutcome(r, v.status, v.code, v.message);
  if (v.code < 200) {
    r.x = std::move(run.x);
    if (integers) {
      r.bound = run.bound;
    } else {
      // HiGHS's row duals are the rates of change of the objective as
      // stated, for a maximum as well: the convention of the files.
      r.hasDuals = true;
      r.y = std::move(run.y);
    }
  } else if (v.code < 400) {
    r.x = answer.x;
  }
  return r;
}

// The outcome when no run's answer was proven: the last resorts, a proven
// regularised optimum, a solution not proven optimal, or what the last
// run's status says.
Result HighsSolve::withoutVerdict() {
  if (!proven && !solution && !integers) {
    // No run proved anything: the last resorts are a Farkas combination of
    // the rows (a run without the objective) and a ray along which the
    // objective improves without end from a point that meets the model.
    if (std::optional<Result> last = lastResort(p, s, sought)) return *last;
  }
  if (claimed && noVerdict(run.status)) run = std::move(*claimed);
  if (proven) {
    setOutcome(r, "optimal", 0, "optimal solution");
    r.x = std::move(proven->x);
    r.hasDuals = true;
    r.y = std::move(proven->y);
    return r;
  }
  if (!unproven.empty() && solution) {
    // A solution whose optimality nothing proved: the last resort is a ray
    // along which the objective improves without end.
    const std::vector<double>& d = sought.ray();
    if (!d.empty() && rayFailure(p, d).empty()) {
      setOutcome(r, "unbounded", 300, "unbounded problem");
      r.x = std::move(solution->x);
      return r;
    }
    setOutcome(r, "uncertain", 100, "solved, but not proven optimal (" + unproven + ")");
    r.x = std::move(solution->x);
    r.hasDuals = true;
    r.y = std::move(solution->y);
    return r;
  }
  return statusOutcome();
}

// The outcome the last run's status gives, where no answer passed.
Result HighsSolve::statusOutcome() {
  const int m = p.rows();
  r.solver = run.engine;
  switch (run.status) {
    case kHighsModelStatusOptimal:
      // No answer of the engine passed: its point fails the check.
      setOutcome(r, "failure", 510, unproven);
      if (run.anyPoint) r.x = std::move(run.x);
      break;
    case kHighsModelStatusModelEmpty:
      // No columns: only the rows' bounds can be checked, against 0.
      if (violation(p, run.x).empty()) {
        setOutcome(r, "optimal", 0, "optimal solution");
        r.x = std::move(run.x);
        r.hasDuals = true;
        r.y.assign(m, 0.0);
      } else {
        setOutcome(r, "infeasible", 200, "infeasible problem");
      }
      break;
    case kHighsModelStatusInfeasible:
      setOutcome(r, "failure", 500,
                 "HiGHS found no feasible point, but that there is none is not proven (" +
                     unproven + ")");
      break;
    case kHighsModelStatusUnbounded:
      setOutcome(r, "failure", 500,
                 "HiGHS found the model unbounded, but that is not proven (" + unproven + ")");
      break;
    case kHighsModelStatusUnboundedOrInfeasible:
      setOutcome(r, "failure", 500,
                 "HiGHS found the model infeasible or unbounded, but neither is proven" +
                     (unproven.empty() ? std::string() : " (" + unproven + ")"));
      break;
    case kHighsModelStatusTimeLimit:
    case kHighsModelStatusIterationLimit:
    case kHighsModelStatusInterrupt:
    case kHighsModelStatusHighsInterrupt:
    case kHighsModelStatusSolutionLimit:
    case kHighsModelStatusObjectiveBound:
    case kHighsModelStatusObjectiveTarget:
    {
      const std::string limit =
          run.status == kHighsModelStatusSolutionLimit && s.timeLimit <= 0 && openIntegers(p)
              ? "stopped at the solver's work limit of " + std::to_string(kOpenIntegerNodes) +
                    " nodes, for integer columns without a bound and no time limit"
              : limitText(run.status);
      if (run.point) {
        setOutcome(r, "limit", 400, limit);
        r.x = std::move(run.x);
        if (integers) r.bound = run.bound;
      } else {
        setOutcome(r, "limit", 410, limit + " without a feasible point");
      }
      break;
    }
    default:
      setOutcome(r, "failure", 500, engineFailure(run.status, quadratic));
      if (run.point) r.x = std::move(run.x);
      break;
  }
  return r;
}

// warn: the terms left out are named on standard error (not for the
// linear programs a model with integer columns is checked by).
Result solveHighs(const Problem& p, const Settings& s, bool warn) {
  if (warn)
    for (const std::string& words : droppedWords(p, droppedTerms(p, smallOf(p, Look{}))))
      std::fprintf(stderr, "pelmora: warning: %s\n", words.c_str());
  return HighsSolve(p, s).solve();
}

// A model with sets whose relaxation Cbc takes for unbounded though no ray
// holds, at a point x of it: the model without its sets, with the members
// that are 0 at x held there, has only points that keep the sets as x
// does, and rays that keep them too. Its optimum (solved and proven as
// any) is a point of the model, optimal where it reaches the optimum of
// the model without its sets at all (else 100); its ray makes the model
// unbounded. Nothing when it gives neither.
std::optional<Result> bySetChoice(const Problem& p, const Settings& s,
                                  const std::vector<double>& x) {
  Problem free = p;
  free.sets.clear();
  Problem held = free;
  for (const SosSet& set : p.sets)
    for (const int j : set.columns)
      if (std::fabs(x[j]) <= kTolerance && held.colLower[j] <= 0 && held.colUpper[j] >= 0)
        held.colLower[j] = held.colUpper[j] = 0;
  note(s, "Cbc's relaxation reads unbounded; the model is solved with the sets' choice at its "
          "point held");
  Result one = solveHighs(held, s, false);
  if ((one.code != 0 && one.code != 300) || !passes(p, one.x)) return std::nullopt;
  one.solver = "highs";
  one.hasDuals = false;
  one.y.clear();
  if (one.code == 300) return one;
  const Result all = solveHighs(free, s, false);
  const double there = objectiveAt(p, one.x);
  if (all.code == 0 && !all.x.empty() &&
      std::fabs(objectiveAt(p, all.x) - there) <=
          1e-9 * std::max(std::fabs(there), std::fabs(objectiveAt(p, all.x))))
    return one;
  setOutcome(one, "uncertain", 100, "the best point found");
  return one;
}

// A model with sets: Cbc on what cbcProblem makes of it. A verdict is given
// only as strongly as it is proven: before "infeasible", a second look
// (careful); an unbounded relaxation is an unbounded model only once a
// point that meets the model is found (every member is bounded, so the
// relaxation's ray serves each choice the sets allow).
Result solveCbc(const Problem& p, const Settings& s) {
  Result r;
  r.solver = "cbc";
  if (!p.qValue.empty()) {
    setOutcome(r, "failure", 500,
               "a quadratic objective with special ordered sets is not supported");
    return r;
  }
  const CbcProblem cp = cbcProblem(p, s);
  if (cp.infeasible) {
    setOutcome(r, "infeasible", 200, "infeasible problem");
    return r;
  }
  if (!cp.refusal.empty()) {
    setOutcome(r, "failure", 500, cp.refusal);
    return r;
  }
  const Problem& q = cp.problem;
  // A point of Cbc's: the model's columns, its members moved back within
  // their bounds near 0.
  const auto point = [&](std::vector<double> x) {
    x.resize(p.cols());
    for (int j : cp.movedToZero) x[j] = std::clamp(x[j], p.colLower[j], p.colUpper[j]);
    return x;
  };
  if (q.sets.empty()) {
    // The sets constrain nothing beyond the bounds found (Cbc, given no
    // set and no integer column, ends the program): a model for HiGHS.
    r = solveHighs(q, s);
    if (!r.x.empty()) r.x = point(std::move(r.x));
    r.hasDuals = false;
    return r;
  }
  const auto good = [&](const CbcRun& run) { return !run.x.empty() && passes(p, point(run.x)); };
  // How far the bound Cbc proved lies beyond its point's objective, worded,
  // when by more than the tolerance of the objective's size, its own data
  // (its largest cost) counted in place of 1: then the point is not shown
  // optimal.
  double largestCost = 0;
  for (const double c : p.cost) largestCost = std::max(largestCost, std::fabs(c));
  const auto gap = [&](const CbcRun& run) -> std::string {
    const double f = objectiveAt(p, point(run.x)), b = run.bound + p.offset;
    const double by = p.maximise ? b - f : f - b;
    const double size = std::max({std::fabs(f), std::fabs(b), largestCost});
    if (std::isfinite(f) && std::isfinite(b) && !(by > kTolerance * size)) return "";
    return "Cbc's bound " + number(b) + " lies " + (std::isfinite(by) ? number(by) : "without end") +
           " beyond the point's objective " + number(f);
  };
  // Cbc's one limit is the time limit.
  const std::string cbcLimit = s.timeLimit > 0 ? "time limit reached" : "stopped on a limit";
  CbcRun run = runCbc(q, s, CbcLook{});
  if (run.verdict == CbcRun::kFailure) {
    note(s, run.failure + "; again with tolerances of 1e-9, no cuts and no strong branching");
    CbcRun again = runCbc(q, s, CbcLook{true, false, true});
    if (again.verdict != CbcRun::kFailure) run = std::move(again);
  }
  if (run.verdict == CbcRun::kOptimal && good(run) && !gap(run).empty()) {
    note(s, gap(run) + "; again with tolerances of 1e-9 and no cuts");
    CbcRun again = runCbc(q, s, CbcLook{true, false});
    if (again.verdict == CbcRun::kOptimal && good(again) && gap(again).empty())
      run = std::move(again);
  }
  if (run.verdict == CbcRun::kInfeasible) {
    note(s, "Cbc found the model infeasible; a second look with tolerances of 1e-9 and no cuts");
    CbcRun again = runCbc(q, s, CbcLook{true, false});
    if (again.verdict == CbcRun::kOptimal && good(again)) run = std::move(again);
  } else if (run.verdict == CbcRun::kOptimal && !good(run)) {
    note(s, "Cbc's point fails the check; again with tolerances of 1e-9 and no cuts");
    CbcRun again = runCbc(q, s, CbcLook{true, false});
    if (again.verdict == CbcRun::kOptimal && good(again)) run = std::move(again);
  } else if (run.verdict == CbcRun::kRelaxationUnbounded) {
    note(s, "the relaxation is unbounded; Cbc looks for a point that meets the model");
    CbcRun feasible = runCbc(q, s, CbcLook{true, true});
    if (feasible.verdict == CbcRun::kOptimal && good(feasible)) {
      // Unbounded only along a ray that holds exactly (its members stay at
      // their bounds, so every choice the sets allow keeps it); else the
      // model is solved again, and its point is not proven optimal.
      const std::vector<double> d = unboundedRay(p, s);
      const std::string why = d.empty() ? "no ray was found" : rayFailure(p, d);
      if (why.empty()) {
        setOutcome(r, "unbounded", 300, "unbounded problem");
        r.x = point(std::move(feasible.x));
        return r;
      }
      note(s, "Cbc found the relaxation unbounded, but no ray holds (" + why +
                  "); again with tolerances of 1e-9 and no cuts");
      CbcRun again = runCbc(q, s, CbcLook{true, false});
      const bool better = (again.verdict == CbcRun::kOptimal || again.verdict == CbcRun::kLimit) &&
                          good(again);
      setOutcome(r, "uncertain", 100,
                 "the best point found; Cbc found the relaxation unbounded, but no ray holds (" +
                     why + ")");
      r.x = point(std::move(better ? again.x : feasible.x));
      if (std::optional<Result> chosen = bySetChoice(p, s, r.x)) {
        const double at = objectiveAt(p, r.x), there = objectiveAt(p, chosen->x);
        if (chosen->code != 100 || (p.maximise ? there > at : there < at)) {
          if (chosen->code == 100) chosen->message = r.message;
          return *chosen;
        }
      }
    } else if (feasible.verdict == CbcRun::kInfeasible) {
      setOutcome(r, "infeasible", 200, "infeasible problem");
    } else if (feasible.verdict == CbcRun::kLimit) {
      setOutcome(r, "limit", 410, cbcLimit + " without a feasible point");
    } else {
      setOutcome(r, "failure", 500, "infeasible or unbounded problem");
    }
    return r;
  }
  switch (run.verdict) {
    case CbcRun::kOptimal: {
      const std::string open = gap(run);
      setOutcome(r, "optimal", 0, "optimal solution");
      r.x = point(std::move(run.x));
      r.bound = run.bound + p.offset;
      if (const std::string broken = roundingBreaks(p, r.x); !broken.empty())
        setOutcome(r, "failure", 510, "the point found fails the check: " + broken);
      else if (const std::string large = largeIntegers(p, r.x); !large.empty())
        setOutcome(r, "uncertain", kLargeIntegersCode, "the best point found; " + large);
      else if (!open.empty())
        setOutcome(r, "uncertain", 100, "the best point found; optimality is not proven: " + open);
      else if (const std::string spread = costSpread(q); !spread.empty())
        setOutcome(r, "uncertain", 100,
                   "the best point found; optimality is not proven: " + spread);
      break;
    }
    case CbcRun::kInfeasible:
      setOutcome(r, "infeasible", 200, "infeasible problem");
      break;
    case CbcRun::kLimit:
      if (!run.x.empty()) {
        setOutcome(r, "limit", 400, cbcLimit);
        r.x = point(std::move(run.x));
        r.bound = run.bound + p.offset;
      } else {
        setOutcome(r, "limit", 410, cbcLimit + " without a feasible point");
      }
      break;
    default:
      setOutcome(r, "failure", 500, run.failure);
      break;
  }
  return r;
}

}  // namespace

bool preparedForCbc(const Problem& p, Problem& prepared, std::string& why) {
  CbcProblem cp = cbcProblem(p, Settings{});
  why = cp.infeasible ? "no point" : cp.refusal;
  prepared = std::move(cp.problem);
  return why.empty();
}

bool printableName(std::string_view name) {
  for (std::size_t k = 0; k < name.size();) {
    const auto c = static_cast<unsigned char>(name[k]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++k;
      continue;
    }
    // The length of the sequence, and the least code point of that length.
    const int length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3
                       : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (length == 0 || k + length > name.size()) return false;
    char32_t point = c & (0xff >> (length + 1));
    for (int i = 1; i < length; ++i) {
      const auto t = static_cast<unsigned char>(name[k + i]);
      if ((t & 0xc0) != 0x80) return false;
      point = point << 6 | (t & 0x3f);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff) ||
        point <= 0x9f)
      return false;
    // Characters that change how the text around them is shown (the
    // direction of the text, characters without width, line and paragraph
    // ends): a name could pass for another one, or reorder the message.
    if (point == 0x061c || (point >= 0x200b && point <= 0x200f) ||
        (point >= 0x2028 && point <= 0x202e) || (point >= 0x2060 && point <= 0x2069) ||
        point == 0xfeff)
      return false;
    k += static_cast<std::size_t>(length);
  }
  return true;
}

std::string columnName(const Problem& p, int j) {
  if (j < static_cast<int>(p.colNames.size()) && !p.colNames[j].empty() &&
      printableName(p.colNames[j]))
    return p.colNames[j];
  return "#" + std::to_string(j);
}

std::string rowName(const Problem& p, int i) {
  if (i < static_cast<int>(p.rowNames.size()) && !p.rowNames[i].empty() &&
      printableName(p.rowNames[i]))
    return p.rowNames[i];
  return "#" + std::to_string(i);
}

std::string setName(const Problem& p, std::size_t k) {
  const std::string& name = p.sets[k].name;
  return !name.empty() && printableName(name) ? name : "#" + std::to_string(k);
}

std::vector<double> activities(const Problem& p, const std::vector<double>& x) {
  std::vector<double> a(p.rows(), 0.0);
  for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) a[p.index[k]] += p.value[k] * x[j];
  return a;
}

double objectiveAt(const Problem& p, const std::vector<double>& x, bool rounded) {
  if (rounded) {
    double v = p.offset;
    for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j) v += p.cost[j] * x[j];
    if (!p.qStart.empty())
      for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j)
        for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
          const int i = p.qIndex[k];
          const double term = p.qValue[k] * x[i] * x[j];
          v += i == j ? 0.5 * term : term;
        }
    return v;
  }
  // In long double with the magnitudes of the terms; where they cancel to
  // less than 2^-24 of them (a square's terms of 1e18 leaving 10), taken
  // again exactly: each Hessian entry times one value split into two
  // doubles without rounding, each times the other value.
  const int n = std::min(p.cols(), static_cast<int>(x.size()));
  long double v = p.offset, size = std::fabs(p.offset);
  for (int j = 0; j < n; ++j) {
    const long double t = static_cast<long double>(p.cost[j]) * x[j];
    v += t;
    size += std::fabs(t);
  }
  const bool quadratic = !p.qStart.empty();
  if (quadratic)
    for (int j = 0; j < n; ++j)
      for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
        const int i = p.qIndex[k];
        const long double term = static_cast<long double>(p.qValue[k]) * x[i] * x[j];
        v += i == j ? term / 2 : term;
        size += std::fabs(term);
      }
  if (!quadratic || !std::isfinite(size) || std::fabs(v) >= std::ldexp(size, -24))
    return static_cast<double>(v);
  ExactSum exact;
  exact.add(p.offset);
  for (int j = 0; j < n; ++j) exact.addProduct(p.cost[j], x[j]);
  for (int j = 0; j < n; ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      const double q = i == j ? p.qValue[k] / 2 : p.qValue[k];
      const double high = q * x[i];
      exact.addProduct(high, x[j]);
      exact.addProduct(std::fma(q, x[i], -high), x[j]);
    }
  return static_cast<double>(exact.exact() ? exact.value() : v);
}

std::string boundBeyond(const std::string& what, double lo, double hi, const char* engine) {
  for (const bool upper : {false, true}) {
    const double b = upper ? hi : lo;
    // The readers made the bounds that stand for none infinite: any other
    // is a number the user wrote.
    if (std::isfinite(b) && std::fabs(b) >= kEngineInfinity)
      return std::string("the ") + (upper ? "upper" : "lower") + " bound " + number(b) + " of " +
             what + " is beyond what " + engine +
             " takes (1e20 in magnitude); write infinity where there is no bound";
  }
  return "";
}

bool settleBounds(double& lo, double& hi, bool integer) {
  if (!(lo > hi)) return true;
  const double tol = 1e-9 * std::max({1.0, std::fabs(lo), std::fabs(hi)});
  // An infinite bound is no rounding of the other.
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo - hi <= tol)) return false;
  double at = lo;
  const double whole = std::round(lo);
  if (integer && std::fabs(whole - lo) <= tol && std::fabs(whole - hi) <= tol) at = whole;
  lo = hi = at;
  return true;
}

Result solveProblem(const Problem& given, const Settings& asked) {
  Settings settings = asked;
  // The deadline the program set at its start, else one from now.
  if (settings.timeLimit > 0 && settings.deadline == std::chrono::steady_clock::time_point{})
    settings.deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(settings.timeLimit));
  if (settings.stallSeconds > 0)
    std::this_thread::sleep_for(std::chrono::duration<double>(settings.stallSeconds));
  const std::optional<Problem> equalised = settled(given);
  const Problem& p = equalised ? *equalised : given;
  Result r;
  const std::string crossed = crossedBounds(p);
  if (!crossed.empty()) {
    r.solver = "none";
    setOutcome(r, "infeasible", 200, "infeasible problem: " + crossed);
    return r;
  }
  if (const std::string empty = brokenEmptyRow(p); !empty.empty()) {
    r.solver = "none";
    setOutcome(r, "infeasible", 200, "infeasible problem: " + empty);
    return r;
  }
  // Beyond 2^53 no bound of an integer column is a whole number as a double
  // holds it: refused at once, naming the column.
  if (const std::string huge = hugeIntegerBound(p); !huge.empty()) {
    r.solver = p.sets.empty() ? "highs" : "cbc";
    setOutcome(r, "failure", 500, huge);
    return r;
  }
  if (const std::string beyond = boundBeyondEngine(p); !beyond.empty()) {
    r.solver = p.sets.empty() ? "highs" : "cbc";
    setOutcome(r, "failure", 500, beyond);
    return r;
  }
  r = p.sets.empty() ? solveHighs(p, settings) : solveCbc(p, settings);
  // A solve that ran out of time before anything was proven is a stop at the
  // limit, whatever the runs cut short left (a status without a verdict, a
  // certificate not found): with its point, which the check below judges,
  // else without one.
  if (r.code >= 500 && pastDeadline(settings)) {
    r.hasDuals = false;
    r.y.clear();
    if (r.x.empty()) setOutcome(r, "limit", 410, "time limit reached without a feasible point");
    else setOutcome(r, "limit", 400, "time limit reached");
  }
  for (int j = 0; j < p.cols() && j < static_cast<int>(r.x.size()); ++j)
    if (p.integer[j] && std::fabs(r.x[j]) > kIntegerLimit && r.code < 500) {
      setOutcome(r, "failure", 500,
                 "integer column " + columnName(p, j) + " reached " + wholeNumber(r.x[j]) +
                     ", beyond 2^53 (9007199254740992), where doubles hold no whole number "
                     "exactly");
      r.x.clear();
      r.hasDuals = false;
      break;
    }
  if (r.x.empty()) {
    if (r.code == 0) r.objective = r.bound = p.offset;  // no columns
    return r;
  }
  roundIntegers(p, r.x);
  if (settings.alterPoint) settings.alterPoint(r.x);
  r.objective = objectiveAt(p, r.x);
  if (r.code < 200 || (r.code >= 400 && r.code < 500)) {
    // A solution, or the best point of a search stopped on a limit: either
    // meets every condition of the model or is no solution.
    const std::string broken = violation(p, r.x);
    if (!broken.empty() && r.code >= 400) {
      // A search stopped without a point that meets them: no point at all.
      r.x.clear();
      r.objective = r.bound = NAN;
      setOutcome(r, "limit", 410, r.message + " without a feasible point");
      return r;
    }
    if (!broken.empty()) {
      r.hasDuals = false;
      setOutcome(r, "failure", 510, "the point found fails the check: " + broken);
    }
  }
  if (r.code == 0 && std::isnan(r.bound)) r.bound = r.objective;
  return r;
}

}  // namespace pelmora
