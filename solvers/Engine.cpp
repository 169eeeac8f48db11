// The engines of both solver programs: HiGHS for linear, mixed-integer
// linear and convex quadratic models, Cbc for models with special ordered
// sets; and the check every point goes through before it is called a
// solution.

#include <CbcModel.hpp>
#include <CbcSOS.hpp>
#include <CbcSolver.hpp>
#include <OsiClpSolverInterface.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "Certificates.h"
#include "HighsHandle.h"
#include "Polish.h"
#include "Problem.h"
#include "QpIpopt.h"
#include "Stdout.h"
#include "Verdict.h"

namespace pelmora {

namespace {

// Integrality and the other conditions are met within this fraction of
// their size (at least 1).
constexpr double kTolerance = 1e-6;

std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

double tolerance(double size) { return kTolerance * std::max(1.0, std::fabs(size)); }

// How far v lies outside [lo, hi] beyond the tolerance (scale gives its
// size); 0 when it lies inside. Returns the side through below.
double outside(double v, double lo, double hi, double scale, bool& below) {
  below = false;
  if (v < lo - tolerance(std::max(scale, std::fabs(lo)))) {
    below = true;
    return lo - v;
  }
  if (v > hi + tolerance(std::max(scale, std::fabs(hi)))) return v - hi;
  return 0.0;
}

std::string outsideText(const std::string& what, double v, double lo, double hi, bool below,
                        double by) {
  return what + " is " + number(v) + ", " + (below ? "below its lower bound " + number(lo)
                                                    : "above its upper bound " + number(hi)) +
         " by " + number(by);
}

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

// The first finite bound of a column or a row that the engine would read as
// infinite, worded with how to write no bound; empty when there is none.
std::string boundBeyondEngine(const Problem& p) {
  const char* engine = p.sets.empty() ? "HiGHS" : "Cbc";
  // The words are made, with the name, only for the bound they name.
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

// ---- HiGHS ---------------------------------------------------------------

bool hasIntegers(const Problem& p) {
  return std::any_of(p.integer.begin(), p.integer.end(), [](char c) { return c != 0; });
}

// How a run differs from the plain one the settings ask for.
struct Look {
  bool presolveOff = false;
  // Integrality and rows met within 1e-9 in place of HiGHS's 1e-6.
  bool tightMip = false;
  // The method of a model without integer columns (-1 the engine's choice,
  // 0 primal simplex, 1 dual simplex, 2 interior point).
  int method = -1;
  // A zero objective: the run only tells whether a feasible point exists.
  bool feasibilityOnly = false;
  // A quadratic objective solved without the small multiple of the identity
  // HiGHS's quadratic solver adds to the Hessian by default (1e-7), which
  // moves the optimum by about that much of the columns' values.
  bool exactQp = false;
  // The share of the time left this run may take (the rest is kept for
  // another method when it cannot finish).
  double share = 1.0;
  // A quadratic problem without rows passed with one free row over no
  // column (see passModel).
  bool freeRow = false;
  // HiGHS's own least matrix value (1e-9) in place of ours (1e-12): its
  // simplex method ends "unknown" on some models with ours that it decides
  // with its own.
  bool defaultTolerances = false;
};

double smallOf(const Look& look) { return look.defaultTolerances ? kHighsSmall : kEngineSmall; }

// Coefficients below this in magnitude (denormals among them) HiGHS does
// not take safely: its MIP solver ended on a signal with an objective
// coefficient of 1e-300.
constexpr double kUnsafeSmall = 1e-290;

// The power of two that lifts a row's least entry to 100 times small.
int shiftOf(double least, double small) {
  return static_cast<int>(std::ceil(std::log2(100 * small / least)));
}

// The terms HiGHS is not given (a 0 in their place; the point is still
// checked with them): coefficients it does not take safely, and the small
// entries that cannot move the row by its tolerance over the whole range of
// their column, on an integer column or in a row whose entries lie too far
// apart for any power of two (rowShifts).
struct Dropped {
  std::vector<char> entry;  // by matrix entry; empty when none is dropped
  std::vector<char> cost;   // by column; empty when none is dropped
};

Dropped droppedTerms(const Problem& p, double small) {
  Dropped d;
  const int n = p.cols(), m = p.rows();
  for (int j = 0; j < n; ++j)
    if (p.cost[j] != 0 && std::fabs(p.cost[j]) < kUnsafeSmall) {
      d.cost.resize(n, 0);
      d.cost[j] = 1;
    }
  std::vector<double> least(m, INFINITY), most(m, 0.0);
  for (int k = 0; k < p.start[n]; ++k) {
    const double a = std::fabs(p.value[k]);
    if (a == 0) continue;
    least[p.index[k]] = std::min(least[p.index[k]], a);
    most[p.index[k]] = std::max(most[p.index[k]], a);
  }
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const int i = p.index[k];
      const double a = std::fabs(p.value[k]);
      if (a == 0) continue;
      bool drop = a < kUnsafeSmall;
      // On an integer column such a term goes whether or not a power of
      // two would lift it: HiGHS's search on the row so multiplied misses
      // points the term cannot tell apart.
      if (!drop && a <= 100 * small &&
          (p.integer[j] || (least[i] <= 100 * small &&
                            std::ldexp(most[i], shiftOf(least[i], small)) >= kEngineLarge / 10))) {
        double size = 1.0;
        for (const double b : {p.rowLower[i], p.rowUpper[i]})
          if (std::isfinite(b)) size = std::max(size, std::fabs(b));
        const double reach =
            a * std::max(std::fabs(p.colLower[j]), std::fabs(p.colUpper[j]));
        drop = reach <= tolerance(size);
      }
      if (!drop) continue;
      d.entry.resize(p.start[n], 0);
      d.entry[k] = 1;
    }
  return d;
}

// What dropped leaves out, a line each, naming the row or the objective and
// the column.
std::vector<std::string> droppedWords(const Problem& p, const Dropped& d) {
  std::vector<std::string> out;
  const std::string left = "; it is left out of what HiGHS solves (the point is checked with it)";
  for (std::size_t j = 0; j < d.cost.size(); ++j)
    if (d.cost[j])
      out.push_back("the objective's coefficient " + number(p.cost[j]) + " of column " +
                    columnName(p, j) + " is below what HiGHS takes safely (" +
                    number(kUnsafeSmall) + " in magnitude)" + left);
  for (int j = 0; j < p.cols() && !d.entry.empty(); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      if (!d.entry[k]) continue;
      const double a = p.value[k];
      const std::string term = number(a) + "*" + columnName(p, j);
      if (std::fabs(a) < kUnsafeSmall)
        out.push_back("row " + rowName(p, p.index[k]) + ": the coefficient of " + term +
                      " is below what HiGHS takes safely (" + number(kUnsafeSmall) +
                      " in magnitude)" + left);
      else
        out.push_back("row " + rowName(p, p.index[k]) + ": the term " + term +
                      " moves the row by at most " +
                      number(std::fabs(a) * std::max(std::fabs(p.colLower[j]),
                                                     std::fabs(p.colUpper[j]))) +
                      " over the range of " + columnName(p, j) + ", less than its tolerance" +
                      left);
    }
  return out;
}

// The power of two each row is multiplied by before HiGHS gets it, so that
// no entry of more than small is ignored: empty when none needs it. The
// entries dropped are not counted. A row whose entries lie too far apart
// for any such factor is named in refusal.
std::vector<int> rowShifts(const Problem& p, double small, const Dropped& dropped,
                           std::string& refusal) {
  std::vector<int> shift;
  std::vector<double> least(p.rows(), INFINITY), most(p.rows(), 0.0);
  bool any = false;
  for (int k = 0; k < p.start[p.cols()]; ++k) {
    const double a = std::fabs(p.value[k]);
    if (a == 0 || (!dropped.entry.empty() && dropped.entry[k])) continue;
    least[p.index[k]] = std::min(least[p.index[k]], a);
    most[p.index[k]] = std::max(most[p.index[k]], a);
    any = any || a <= 100 * small;
  }
  if (!any) return shift;
  shift.assign(p.rows(), 0);
  for (int i = 0; i < p.rows(); ++i) {
    if (!(least[i] <= 100 * small)) continue;
    // Its least entry to 100 times small or above.
    shift[i] = shiftOf(least[i], small);
    if (std::ldexp(most[i], shift[i]) >= kEngineLarge / 10) {
      refusal = "row " + rowName(p, i) + " has coefficients from " + number(least[i]) + " to " +
                number(most[i]) + ", too far apart for HiGHS (it ignores entries of " +
                number(small) + " and below)";
      return {};
    }
  }
  return shift;
}

// The power of two an objective whose coefficients are all small is passed
// multiplied by, so that its largest lies between 1 and 2: HiGHS's
// tolerances on reduced costs and gaps are absolute (1e-7), and would take
// the whole of an objective of 1e-7 for noise. 0 for any other objective.
int objectiveLift(const Problem& p) {
  double largest = 0;
  for (const double c : p.cost) largest = std::max(largest, std::fabs(c));
  for (const double q : p.qValue) largest = std::max(largest, std::fabs(q));
  if (!(largest > 0) || largest >= 1e-2) return 0;
  return -std::ilogb(largest);
}

// Passes the problem and the settings; false when HiGHS refuses the model.
// Rows with entries HiGHS would ignore are passed multiplied by 2^shift
// (rowShifts); shift is left empty when no row is. The objective is passed
// multiplied by 2^objectiveLift.
bool passModel(void* h, const Problem& p, const Settings& s, const Look& look,
               std::vector<int>& shift) {
  const bool integers = hasIntegers(p);
  const int n = p.cols(), m = p.rows();
  Highs_setBoolOptionValue(h, "output_flag", s.log ? 1 : 0);
  if (s.timeLimit > 0) Highs_setDoubleOptionValue(h, "time_limit", timeLeft(s) * look.share);
  if (s.threads > 0) Highs_setIntOptionValue(h, "threads", s.threads);
  // An optimum means an optimum: no gap is left open.
  Highs_setDoubleOptionValue(h, "mip_rel_gap", 0.0);
  Highs_setDoubleOptionValue(h, "mip_abs_gap", 1e-9);
  if (look.presolveOff) Highs_setStringOptionValue(h, "presolve", "off");
  if (look.tightMip) Highs_setDoubleOptionValue(h, "mip_feasibility_tolerance", 1e-9);
  // HiGHS's feasibility-jump heuristic moves every column in search of a
  // first point; where integer columns are few among many continuous ones
  // it spends more than the first linear program it precedes (0.45 s of a
  // 1.1 s solve of 30 binary and 33,000 continuous columns) for a worse
  // point, so it is left out there.
  if (integers) {
    const auto whole = std::count_if(p.integer.begin(), p.integer.end(), [](char c) { return c; });
    if (whole * 10 < n) Highs_setBoolOptionValue(h, "mip_heuristic_run_feasibility_jump", 0);
  }
  if (!integers) {
    switch (look.method) {
      case 0:
        Highs_setStringOptionValue(h, "solver", "simplex");
        Highs_setIntOptionValue(h, "simplex_strategy", 4);
        break;
      case 1:
        Highs_setStringOptionValue(h, "solver", "simplex");
        Highs_setIntOptionValue(h, "simplex_strategy", 1);
        break;
      case 2:
        Highs_setStringOptionValue(h, "solver", "ipm");
        Highs_setStringOptionValue(h, "run_crossover", "on");
        break;
      default:
        break;
    }
  }
  const Dropped dropped = droppedTerms(p, smallOf(look));
  std::vector<double> cost = look.feasibilityOnly ? std::vector<double>(n, 0.0) : p.cost;
  for (std::size_t j = 0; j < dropped.cost.size(); ++j)
    if (dropped.cost[j]) cost[j] = 0.0;
  const int lift = look.feasibilityOnly ? 0 : objectiveLift(p);
  std::vector<double> hessian;
  const double* qValues = p.qValue.data();
  if (lift != 0) {
    for (double& c : cost) c = std::ldexp(c, lift);
    hessian = p.qValue;
    for (double& q : hessian) q = std::ldexp(q, lift);
    qValues = hessian.data();
  }
  std::vector<HighsInt> integrality;
  if (integers) {
    integrality.resize(n);
    for (int j = 0; j < n; ++j)
      integrality[j] = p.integer[j] ? kHighsVarTypeInteger : kHighsVarTypeContinuous;
  }
  const bool quadratic = !look.feasibilityOnly && !p.qStart.empty() && !p.qValue.empty();
  // HiGHS's quadratic solver can step along an unbounded ray without end:
  // its iterations are limited to what a solve of this size needs.
  if (quadratic) Highs_setIntOptionValue(h, "qp_iteration_limit", 10000 + 100 * (n + m));
  if (quadratic && look.exactQp) Highs_setDoubleOptionValue(h, "qp_regularization_value", 0.0);
  const HighsInt sense = p.maximise ? kHighsObjSenseMaximize : kHighsObjSenseMinimize;
  const double offset = look.feasibilityOnly ? 0.0 : std::ldexp(p.offset, lift);
  std::string refusal;
  shift = rowShifts(p, smallOf(look), dropped, refusal);
  if (!refusal.empty()) return false;
  Highs_setDoubleOptionValue(h, "small_matrix_value", smallOf(look));
  const double* values = p.value.data();
  const double* rowLower = p.rowLower.data();
  const double* rowUpper = p.rowUpper.data();
  std::vector<double> scaled, scaledLower, scaledUpper;
  if (!shift.empty() || !dropped.entry.empty()) {
    scaled = p.value;
    for (std::size_t k = 0; k < scaled.size(); ++k) {
      if (!dropped.entry.empty() && dropped.entry[k]) scaled[k] = 0.0;
      else if (!shift.empty()) scaled[k] = std::ldexp(scaled[k], shift[p.index[k]]);
    }
    values = scaled.data();
  }
  if (!shift.empty()) {
    scaledLower = p.rowLower;
    scaledUpper = p.rowUpper;
    for (int i = 0; i < m; ++i) {
      scaledLower[i] = std::ldexp(scaledLower[i], shift[i]);
      scaledUpper[i] = std::ldexp(scaledUpper[i], shift[i]);
    }
    rowLower = scaledLower.data();
    rowUpper = scaledUpper.data();
  }
  // HiGHS's quadratic solver stops with an error on some problems without
  // rows (x^2 + y^2 over bounds alone), which its presolve mostly solves
  // at once: after such an error it gets one free row over no column (its
  // active-set method then runs, and may cycle where presolve would not).
  std::vector<double> freeLower, freeUpper;
  const HighsInt rows = quadratic && m == 0 && look.freeRow ? 1 : m;
  if (rows > m) {
    freeLower.assign(1, -INFINITY);
    freeUpper.assign(1, INFINITY);
    rowLower = freeLower.data();
    rowUpper = freeUpper.data();
  }
  // HiGHS takes the matrix with one start per column (no end marker needed).
  const HighsInt status = Highs_passModel(
      h, n, rows, static_cast<HighsInt>(p.index.size()),
      quadratic ? static_cast<HighsInt>(p.qValue.size()) : 0, kHighsMatrixFormatColwise,
      kHighsHessianFormatTriangular, sense, offset, cost.data(), p.colLower.data(),
      p.colUpper.data(), rowLower, rowUpper, p.start.data(), p.index.data(), values,
      quadratic ? p.qStart.data() : nullptr,
      quadratic ? p.qIndex.data() : nullptr, quadratic ? qValues : nullptr,
      integers ? integrality.data() : nullptr);
  return status != kHighsStatusError;
}

HighsInt intInfo(void* h, const char* name) {
  HighsInt v = 0;
  Highs_getIntInfoValue(h, name, &v);
  return v;
}

double doubleInfo(void* h, const char* name) {
  double v = NAN;
  if (Highs_getDoubleInfoValue(h, name, &v) != kHighsStatusOk) return NAN;
  return v;
}

// A line of the log (log=1) on what the engine does beyond one run.
void note(const Settings& s, const std::string& text) {
  if (!s.log) return;
  std::printf("pelmora: %s\n", text.c_str());
  std::fflush(stdout);
}

// What one run of HiGHS gave, in the model's units.
struct Run {
  const char* engine = "highs";
  bool refused = false;  // HiGHS did not take the model
  std::string refusal;   // why, when it is ours
  HighsInt status = kHighsModelStatusNotset;
  bool point = false;     // x is a feasible point by HiGHS's measure
  bool anyPoint = false;  // x holds values at all
  std::vector<double> x, y;
  bool duals = false;  // y holds a dual point HiGHS calls feasible
  double bound = NAN;  // the MIP's dual bound
  // HiGHS's primal ray (unbounded) and dual ray (infeasible) of a model
  // without integer columns; empty when it has none.
  std::vector<double> ray, farkas;
  // HiGHS's relative primal-dual objective error of a model without
  // integer columns.
  double objectiveError = NAN;
};

Run runHighs(const Problem& p, const Settings& s, const Look& look) {
  Run run;
  Highs h;
  std::vector<int> shift;
  if (!passModel(h.get(), p, s, look, shift)) {
    run.refused = true;
    rowShifts(p, smallOf(look), droppedTerms(p, smallOf(look)), run.refusal);
    for (int j = 0; j < p.cols() && run.refusal.empty(); ++j)
      for (int k = p.start[j]; k < p.start[j + 1] && run.refusal.empty(); ++k)
        if (std::fabs(p.value[k]) >= kEngineLarge)
          run.refusal = "row " + rowName(p, p.index[k]) + " has the coefficient " +
                        number(p.value[k]) + " of column " + columnName(p, j) +
                        ", beyond what HiGHS takes (1e15 in magnitude)";
    return run;
  }
  Highs_run(h.get());
  run.status = Highs_getModelStatus(h.get());
  if (s.runReadsUnknown && s.runReadsUnknown()) {
    run.status = kHighsModelStatusUnknown;
    return run;
  }
  const HighsInt primal = intInfo(h.get(), "primal_solution_status");
  run.point = primal == kHighsSolutionStatusFeasible;
  run.anyPoint = primal != kHighsSolutionStatusNone;
  run.duals = intInfo(h.get(), "dual_solution_status") == kHighsSolutionStatusFeasible;
  run.x.assign(p.cols(), 0.0);
  // One more row than the problem's when it was given a free one.
  run.y.assign(std::max<HighsInt>(p.rows(), Highs_getNumRow(h.get())), 0.0);
  if (run.anyPoint) Highs_getSolution(h.get(), run.x.data(), nullptr, nullptr, run.y.data());
  run.y.resize(p.rows());
  if (hasIntegers(p)) {
    run.bound = doubleInfo(h.get(), "mip_dual_bound");
  } else {
    run.objectiveError = doubleInfo(h.get(), "primal_dual_objective_error");
    HighsInt has = 0;
    if (run.status == kHighsModelStatusInfeasible) {
      run.farkas.assign(p.rows(), 0.0);
      if (Highs_getDualRay(h.get(), &has, run.farkas.data()) != kHighsStatusOk || !has)
        run.farkas.clear();
    }
    if (run.status == kHighsModelStatusUnbounded) {
      run.ray.assign(p.cols(), 0.0);
      if (Highs_getPrimalRay(h.get(), &has, run.ray.data()) != kHighsStatusOk || !has)
        run.ray.clear();
    }
  }
  // A row passed times 2^k has its dual times 2^-k, and an objective times
  // 2^l every dual times 2^l: back to the model's.
  if (!shift.empty())
    for (int i = 0; i < p.rows(); ++i) {
      run.y[i] = std::ldexp(run.y[i], shift[i]);
      if (!run.farkas.empty()) run.farkas[i] = std::ldexp(run.farkas[i], shift[i]);
    }
  if (const int lift = look.feasibilityOnly ? 0 : objectiveLift(p); lift != 0) {
    for (double& y : run.y) y = std::ldexp(y, -lift);
    if (hasIntegers(p)) run.bound = std::ldexp(run.bound, -lift);
  }
  if (s.alterDuals && !hasIntegers(p) && run.anyPoint) s.alterDuals(run.y);
  return run;
}

// Problems with more columns and rows than this go to Ipopt first.
constexpr int kIpoptFirstSize = 1000;
// Where the Hessian holds more than a tenth of the entries of its lower
// triangle and the rows are few (a tenth of the columns at most), HiGHS's
// active-set method is the faster up to this size (2.1 s to Ipopt's 4.2 s
// on 1000 columns and 50 rows): each of Ipopt's iterations factors the
// whole dense matrix. With more rows its active sets change more often
// (12.8 s to Ipopt's 4.5 s on 850 columns and 200 rows).
constexpr int kIpoptFirstDenseSize = 2000;

// Whether a convex quadratic problem goes to Ipopt first.
bool ipoptFirstFor(const Problem& p) {
  const double n = p.cols(), size = n + p.rows();
  if (size <= kIpoptFirstSize) return false;
  const bool dense = static_cast<double>(p.qValue.size()) > 0.1 * n * (n + 1) / 2;
  return !(dense && 10.0 * p.rows() <= n) || size > kIpoptFirstDenseSize;
}

// A convex quadratic problem solved by Ipopt (QpIpopt.h), as a run, in the
// given share of the time left: optimal when Ipopt solved it (the verdict
// step judges its point and duals as it does HiGHS's).
Run runIpopt(const Problem& p, const Settings& s, double share) {
  Run run;
  run.engine = "ipopt";
  auto deadline = s.deadline;
  if (s.timeLimit > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (deadline > now)
      deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           (deadline - now) * share);
  }
  QpAnswer answer = solveQpByIpopt(p, s, deadline);
  note(s, answer.outcome == QpAnswer::kSolved ? std::string("Ipopt solved the problem")
                                              : answer.why);
  run.status = answer.outcome == QpAnswer::kSolved  ? kHighsModelStatusOptimal
               : answer.outcome == QpAnswer::kTimeUp ? kHighsModelStatusTimeLimit
                                                    : kHighsModelStatusSolveError;
  if (answer.x.empty()) return run;
  run.x = std::move(answer.x);
  run.y = std::move(answer.y);
  run.anyPoint = true;
  run.point = violation(p, run.x).empty();
  run.duals = run.status == kHighsModelStatusOptimal;
  if (s.alterDuals && run.anyPoint) s.alterDuals(run.y);
  return run;
}

// Whether the problem has a feasible point: the same model without its
// objective. 1 yes, 0 no, -1 not known.
int feasible(const Problem& p, const Settings& s) {
  Look look;
  look.presolveOff = true;
  look.feasibilityOnly = true;
  const Run run = runHighs(p, s, look);
  if (run.status == kHighsModelStatusOptimal) return 1;
  if (run.status == kHighsModelStatusInfeasible) return 0;
  return -1;
}

// Whether HiGHS ended without a verdict or a limit: an error of its own or
// an unknown outcome.
bool noVerdict(HighsInt st) {
  switch (st) {
    case kHighsModelStatusNotset:
    case kHighsModelStatusLoadError:
    case kHighsModelStatusModelError:
    case kHighsModelStatusPresolveError:
    case kHighsModelStatusSolveError:
    case kHighsModelStatusPostsolveError:
    case kHighsModelStatusUnknown:
      return true;
    default:
      return false;
  }
}

const char* limitText(HighsInt st) {
  switch (st) {
    case kHighsModelStatusTimeLimit:
      return "time limit reached";
    case kHighsModelStatusIterationLimit:
      return "iteration limit reached";
    case kHighsModelStatusInterrupt:
    case kHighsModelStatusHighsInterrupt:
      return "interrupted";
    default:
      return "stopped on a limit";
  }
}

// The integer columns rounded to whole numbers.
std::vector<double> rounded(const Problem& p, std::vector<double> x) {
  for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j)
    if (p.integer[j]) x[j] = std::round(x[j]);
  return x;
}

// The first row that holds at x only because an integer column sits off a
// whole number: with those columns rounded it lies further outside its
// bounds than at x, by more than 1e-9 of its size. Empty when there is none.
std::string roundingBreaks(const Problem& p, const std::vector<double>& x) {
  const std::vector<double> whole = rounded(p, x);
  std::vector<double> at(p.rows(), 0.0), atWhole(p.rows(), 0.0), size(p.rows(), 0.0);
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const int i = p.index[k];
      at[i] += p.value[k] * x[j];
      atWhole[i] += p.value[k] * whole[j];
      size[i] += std::fabs(p.value[k] * whole[j]);
    }
  const auto beyond = [&](int i, double v) {
    return std::max({0.0, p.rowLower[i] - v, v - p.rowUpper[i]});
  };
  for (int i = 0; i < p.rows(); ++i) {
    const double bound = std::max(std::isfinite(p.rowLower[i]) ? std::fabs(p.rowLower[i]) : 0.0,
                                  std::isfinite(p.rowUpper[i]) ? std::fabs(p.rowUpper[i]) : 0.0);
    const double by = beyond(i, atWhole[i]);
    if (by > beyond(i, at[i]) + 1e-9 * std::max({1.0, bound, size[i]}))
      return outsideText("row " + rowName(p, i), atWhole[i], p.rowLower[i], p.rowUpper[i],
                         atWhole[i] < p.rowLower[i], by) +
             " with the integer columns rounded";
  }
  return "";
}

// Whether x, with its integer columns rounded, meets every condition of the
// problem, and rounding breaks no row.
bool passes(const Problem& p, const std::vector<double>& x) {
  return violation(p, rounded(p, x)).empty() && roundingBreaks(p, x).empty();
}

// Whether the run judged at step next of the verdict (the first run, then
// others[next - 1]) had a quadratic objective solved without
// regularisation.
bool solvedExactly(const Look& first, const std::vector<Look>& others, std::size_t next) {
  return next == 0 ? first.exactQp : others[next - 1].exactQp;
}

// What an outcome of HiGHS that is neither an answer nor a limit means.
std::string engineFailure(HighsInt st, bool quadratic) {
  const std::string method = quadratic ? "its QP method" : "its solver";
  switch (st) {
    case kHighsModelStatusLoadError:
      return "HiGHS could not load the model";
    case kHighsModelStatusModelError:
      return "HiGHS found the model invalid";
    case kHighsModelStatusPresolveError:
      return "HiGHS stopped with an error in its presolve";
    case kHighsModelStatusSolveError:
      return "HiGHS stopped with an error in " + method;
    case kHighsModelStatusPostsolveError:
      return "HiGHS stopped with an error in its postsolve";
    case kHighsModelStatusMemoryLimit:
      return "HiGHS ran out of memory";
    case kHighsModelStatusUnboundedOrInfeasible:
      return "HiGHS found the model infeasible or unbounded without telling which";
    default:
      return "HiGHS stopped without an answer from " + method;
  }
}

// Whether HiGHS's outcome claims a verdict the verdict step decides on.
bool isClaim(HighsInt st) {
  return st == kHighsModelStatusOptimal || st == kHighsModelStatusInfeasible ||
         st == kHighsModelStatusUnbounded;
}

// A run's answer as the verdict step takes it, with the evidence HiGHS did
// not give sought here: a Farkas ray of the rows alone (a run without the
// objective, which a quadratic objective's method does not give), a point
// that meets the model and a ray (a linear program over directions).
Answer answerOf(const Problem& p, const Settings& s, const Run& run) {
  Answer a;
  const bool integers = hasIntegers(p);
  Look bare;
  bare.presolveOff = true;
  bare.feasibilityOnly = true;
  switch (run.status) {
    case kHighsModelStatusOptimal:
      a.claim = Answer::kOptimal;
      if (run.anyPoint) a.x = run.x;
      if (!integers && run.anyPoint) a.y = run.y;
      break;
    case kHighsModelStatusInfeasible:
      a.claim = Answer::kInfeasible;
      a.farkas = run.farkas;
      if (!integers && (a.farkas.empty() || !farkasFailure(p, a.farkas).empty())) {
        const Run rows = runHighs(p, s, bare);
        if (rows.status == kHighsModelStatusInfeasible && !rows.farkas.empty())
          a.farkas = rows.farkas;
      }
      if (!integers && (a.farkas.empty() || !farkasFailure(p, a.farkas).empty())) {
        note(s, "no Farkas combination holds; one is sought by a linear program");
        if (std::vector<double> y = farkasCombination(p, s); !y.empty()) a.farkas = std::move(y);
      }
      break;
    default:
      a.claim = Answer::kUnbounded;
      if (run.anyPoint && pointFailure(p, run.x).empty()) {
        a.x = run.x;
      } else {
        const Run point = runHighs(p, s, bare);
        if (point.status == kHighsModelStatusOptimal && point.anyPoint) a.x = point.x;
      }
      a.ray = run.ray;
      if (a.ray.empty() || !rayFailure(p, a.ray).empty()) a.ray = unboundedRay(p, s);
      break;
  }
  return a;
}

// The verdict on an answer whose optimality conditions fail on a column
// with room to move in its improving direction: the column is moved to that
// bound, where the point still meets the model, and the answer judged
// again (a few columns at most; an interior point method leaves a column
// with a small cost off the bound it belongs at). answer holds the point
// the verdict is on.
Verdict movedVerdict(const Problem& p, Answer& answer, Verdict v) {
  for (int moves = 0; moves < 16 && v.again && answer.claim == Answer::kOptimal &&
                      v.improving.column >= 0 && !v.improving.open;
       ++moves) {
    const int j = v.improving.column;
    Answer moved = answer;
    moved.x[j] = v.improving.direction > 0 ? p.colUpper[j] : p.colLower[j];
    if (!pointFailure(p, moved.x).empty()) break;
    const Verdict w = verdictOf(p, moved);
    if (w.again && w.improving.column == j) break;
    answer = std::move(moved);
    v = w;
  }
  return v;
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

// A MIP with integer columns or bounds beyond kIntegerProofLimit that the
// engine called infeasible: where doubles are that far apart its search
// proves nothing, so a point is looked for first, with the integer columns'
// bounds cut back to that limit and with the rows in another order. A point
// found that meets the model as written is the answer, not proven optimal
// (large names the columns); without one the outcome is a failure.
Result pointOfLargeIntegers(const Problem& p, const Settings& s, const std::string& large) {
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
    if (s.timeLimit > 0 && std::chrono::steady_clock::now() >= s.deadline) break;
    note(s, "HiGHS found the model infeasible with integer columns beyond 1e9; a point is "
            "looked for another way");
    Look look;
    look.tightMip = true;
    const Run run = runHighs(q, s, look);
    if (!run.anyPoint || !passes(p, run.x)) continue;
    setOutcome(r, "uncertain", kLargeIntegersCode, "the best point found; " + large);
    r.x = run.x;
    return r;
  }
  std::string which = large.substr(large.find("as large as"));
  setOutcome(r, "failure", 500,
             "no point was found, and infeasibility is not proven for integer columns " + which);
  return r;
}

// The verdict of the runs without an objective (presolve off, then with
// HiGHS's own tolerances): infeasible where one gives a Farkas combination
// that holds; unbounded where one gives a point that meets the model and
// the ray program a ray that holds. Nothing when neither is proven.
std::optional<Result> lastResort(const Problem& p, const Settings& s) {
  note(s, "no answer proven; a Farkas combination is sought by a linear program");
  if (const std::vector<double> y = farkasCombination(p, s);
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
    if (s.timeLimit > 0 && std::chrono::steady_clock::now() >= s.deadline) break;
    bare.defaultTolerances = own;
    note(s, std::string("no answer proven; the rows alone") +
                (own ? " with HiGHS's own tolerances" : " without presolve"));
    const Run rows = runHighs(p, s, bare);
    Result r;
    r.solver = "highs";
    if (rows.status == kHighsModelStatusInfeasible && !rows.farkas.empty() &&
        farkasFailure(p, rows.farkas).empty()) {
      setOutcome(r, "infeasible", 200, "infeasible problem");
      return r;
    }
    if (rows.status == kHighsModelStatusOptimal && rows.anyPoint && passes(p, rows.x)) {
      const std::vector<double> d = unboundedRay(p, s);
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

Result solveHighs(const Problem& p, const Settings& s) {
  Result r;
  r.solver = "highs";
  for (const std::string& words : droppedWords(p, droppedTerms(p, kEngineSmall)))
    std::fprintf(stderr, "pelmora: warning: %s\n", words.c_str());
  const bool integers = hasIntegers(p);
  // A convex quadratic problem has two methods: HiGHS's active-set method,
  // exact at a vertex of the active bounds but prone to cycle or crawl (its
  // iterations grow with the columns), and Ipopt's interior point method,
  // whose iterations hardly grow with the size. Small problems go to HiGHS
  // first, large ones to Ipopt; the first method gets half the time left,
  // and what it cannot finish goes to the other.
  const bool convexQp = !integers && !p.qValue.empty();
  const bool ipoptFirst = convexQp && ipoptFirstFor(p);
  bool ipoptTried = false;
  Run run;
  // A convex quadratic answer whose column without a bound still improves
  // the objective: a ray that keeps the quadratic part constant is sought
  // at once (once), before the model is solved again another way.
  bool raySought = false;
  std::vector<double> openRay;
  const auto rayAlong = [&](const Verdict& v) {
    if (!convexQp || !v.again || !v.improving.open) return false;
    if (!raySought) {
      raySought = true;
      openRay = unboundedRay(p, s);
      if (!openRay.empty() && !rayFailure(p, openRay).empty()) openRay.clear();
    }
    return !openRay.empty();
  };
  // An optimum a method left a little off (HiGHS's regularisation, Ipopt's
  // barrier), polished: where the exact step on its active set is proven
  // optimal, that is the answer (with its duals in run), and no other run
  // is needed. True when it is.
  const auto polish = [&](Run& run, Answer& answer, Verdict& v) {
    if (!convexQp || answer.claim != Answer::kOptimal) return false;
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
  };
  const auto byIpopt = [&](const std::string& why, double share) {
    note(s, why + "; the problem goes to Ipopt");
    ipoptTried = true;
    Run again = runIpopt(p, s, share);
    if (again.status != kHighsModelStatusOptimal || !passes(p, again.x)) return false;
    Answer answer = answerOf(p, s, again);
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
  };
  Look look;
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
  // A second look before a model is called infeasible or unbounded: a MIP
  // with tighter tolerances, a model without integer columns without
  // presolve. A point it finds that passes the check is the answer.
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

  const bool quadratic = !p.qValue.empty();
  if (quadratic && run.status == kHighsModelStatusIterationLimit) {
    setOutcome(r, "failure", 500, "the quadratic solver stopped without converging");
    return r;
  }
  if (run.status == kHighsModelStatusOptimal && integers && !roundingBreaks(p, run.x).empty() &&
      !look.tightMip) {
    // The point holds only off whole numbers: again with tighter tolerances.
    note(s, "the point holds only off whole numbers (" + roundingBreaks(p, run.x) +
                "); again with tolerances of 1e-9");
    look.tightMip = true;
    Run again = runHighs(p, s, look);
    if (again.status == kHighsModelStatusOptimal) run = std::move(again);
  }
  // The verdict, on evidence checked on the model itself; an answer that
  // proves nothing is sought again another way: without presolve, by the
  // other simplex method, by the interior point method (a quadratic
  // objective, one method only, without the regularisation that holds its
  // optimum a little off).
  // A linear program that ends without a verdict (an error or an unknown
  // outcome of HiGHS's) goes on the same way, then by the primal simplex
  // method and with HiGHS's own tolerances.
  std::vector<Look> others;
  if (!integers) {
    Look other = look;
    other.presolveOff = true;
    other.exactQp = quadratic;
    if (!quadratic) other.method = look.method == 1 ? 0 : 1;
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
      others.push_back(plain);
    }
  }
  std::string unproven;
  std::optional<Run> solution;  // the first run whose point passes the check
  std::optional<Run> proven;    // a regularised run whose optimum is proven
  std::optional<Run> claimed;   // the last run whose claim the step could not prove
  // Whether run is one the loop has not looked at (a look HiGHS refuses
  // leaves the run before it).
  bool fresh = true;
  for (std::size_t next = 0;; ++next) {
    if (fresh && !isClaim(run.status) && !(noVerdict(run.status) && !quadratic && !integers)) {
      // A convex quadratic problem whose other run ended without an answer
      // (HiGHS's method without regularisation stops on a singular Hessian
      // it takes for non-convex): Ipopt's answer, judged the same way.
      if (convexQp && !ipoptTried && noVerdict(run.status) &&
          byIpopt(engineFailure(run.status, true) + " after an answer not proven (" + unproven +
                      ")",
                  1.0))
        continue;
      break;
    }
    if (fresh && isClaim(run.status)) {
      Answer answer = answerOf(p, s, run);
      Verdict v = movedVerdict(p, answer, verdictOf(p, answer));
      bool exactPoint = solvedExactly(look, others, next);
      if (!exactPoint && (v.again || v.code == 0) && polish(run, answer, v)) exactPoint = true;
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
      if (!v.again && integers && v.code >= 200 && v.code < 300)
        if (const std::string large = largeIntegers(p, {}); !large.empty())
          return pointOfLargeIntegers(p, s, large);
      if (!v.again) {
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
      unproven = v.message;
      if (!solution && run.status == kHighsModelStatusOptimal && run.anyPoint &&
          pointFailure(p, run.x).empty())
        solution = run;
      claimed = run;
    }
    if (next >= others.size()) {
      // A convex quadratic problem HiGHS's answers leave unproven: Ipopt's
      // interior point method, judged the same way.
      if (convexQp && !ipoptTried &&
          byIpopt("HiGHS's quadratic solver left its optimum unproven (" + unproven + ")", 1.0))
        continue;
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
    if (fresh) run = std::move(again);
  }
  if (!proven && !solution && !integers) {
    // No run proved anything: the last resorts are a Farkas combination of
    // the rows (a run without the objective) and a ray along which the
    // objective improves without end from a point that meets the model.
    if (std::optional<Result> last = lastResort(p, s)) return *last;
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
    const std::vector<double> d = unboundedRay(p, s);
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
      setOutcome(r, "failure", 500, "infeasible or unbounded problem");
      break;
    case kHighsModelStatusTimeLimit:
    case kHighsModelStatusIterationLimit:
    case kHighsModelStatusInterrupt:
    case kHighsModelStatusHighsInterrupt:
    case kHighsModelStatusSolutionLimit:
    case kHighsModelStatusObjectiveBound:
    case kHighsModelStatusObjectiveTarget:
      if (run.point) {
        setOutcome(r, "limit", 400, limitText(run.status));
        r.x = std::move(run.x);
        if (integers) r.bound = run.bound;
      } else {
        setOutcome(r, "limit", 410, std::string(limitText(run.status)) + " without a feasible point");
      }
      break;
    default:
      setOutcome(r, "failure", 500, engineFailure(run.status, quadratic));
      if (run.point) r.x = std::move(run.x);
      break;
  }
  return r;
}

// ---- Cbc: special ordered sets -------------------------------------------

// Bounds of this magnitude and beyond are infinite, as for HiGHS; Cbc is
// given them as its own infinity (given 1e20, it took such a bound as one a
// column can reach, and called an unbounded model's point at -1e20 optimal).
constexpr double kCbcInfinity = 1e20;

double cbcBound(double v) {
  if (v >= kCbcInfinity) return COIN_DBL_MAX;
  if (v <= -kCbcInfinity) return -COIN_DBL_MAX;
  return v;
}

// Members whose bound lies within this of 0 count as able to be zero (the
// check counts such values as zero).
constexpr double kZero = kTolerance;

std::string setName(const Problem& p, std::size_t k) {
  return p.sets[k].name.empty() ? "#" + std::to_string(k) : p.sets[k].name;
}

// The least (or greatest) value column j takes over the model's rows and
// bounds without its sets and integrality, a linear program: a bound every
// feasible point keeps. Infinite when there is none; NaN when the rows
// have no point at all (then the model has none).
double impliedBound(const Problem& p, int j, bool upper, const Settings& s) {
  Problem lp = p;
  lp.sets.clear();
  lp.qStart.clear(), lp.qIndex.clear(), lp.qValue.clear();
  std::fill(lp.integer.begin(), lp.integer.end(), 0);
  std::fill(lp.cost.begin(), lp.cost.end(), 0.0);
  lp.cost[j] = 1.0;
  lp.maximise = upper;
  lp.offset = 0;
  const Run run = runHighs(lp, s, Look{});
  if (run.status == kHighsModelStatusInfeasible) return NAN;
  if (run.status != kHighsModelStatusOptimal) return upper ? INFINITY : -INFINITY;
  // A little room for the program's tolerance.
  const double v = run.x[j];
  return v + (upper ? 1 : -1) * 1e-9 * std::max(1.0, std::fabs(v));
}

// Cbc's branching on a set takes its members as nonnegative (one that can
// be negative ended the program on an assertion): in the sets each such
// member x_j (of finite bounds lo_j < 0 <= hi_j) is replaced by a new column
// u_j in [0, 1] with lo_j u_j <= x_j <= hi_j u_j. x_j is 0 where u_j is, and
// u_j = 1 where x_j is not 0 keeps the sets' conditions: the model's points
// are the same. The new columns follow the model's.
void addShadows(Problem& q) {
  const int n = q.cols();
  struct Entry {
    int row, column;
    double value;
  };
  std::vector<Entry> added;
  std::vector<int> shadow(n, -1);
  for (SosSet& set : q.sets)
    for (int& j : set.columns) {
      if (!(q.colLower[j] < 0)) continue;
      if (shadow[j] < 0) {
        shadow[j] = q.cols();
        q.colNames.push_back("");
        q.colLower.push_back(0.0);
        q.colUpper.push_back(1.0);
        q.cost.push_back(0.0);
        q.integer.push_back(0);
        for (const bool upper : {false, true}) {  // x_j - b u_j >= 0, <= 0
          const int row = q.rows();
          q.rowNames.push_back("");
          q.rowLower.push_back(upper ? -INFINITY : 0.0);
          q.rowUpper.push_back(upper ? 0.0 : INFINITY);
          added.push_back({row, j, 1.0});
          added.push_back({row, shadow[j], -(upper ? q.colUpper[j] : q.colLower[j])});
        }
      }
      j = shadow[j];
    }
  if (added.empty()) return;
  // The matrix again, by columns, with the entries added.
  std::vector<int> count(q.cols() + 1, 0);
  for (int j = 0; j < n; ++j) count[j + 1] = q.start[j + 1] - q.start[j];
  for (const Entry& e : added) ++count[e.column + 1];
  for (int j = 0; j < q.cols(); ++j) count[j + 1] += count[j];
  std::vector<int> index(count.back());
  std::vector<double> value(count.back());
  std::vector<int> next(count.begin(), count.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int k = q.start[j]; k < q.start[j + 1]; ++k) {
      index[next[j]] = q.index[k];
      value[next[j]++] = q.value[k];
    }
  for (const Entry& e : added) {
    index[next[e.column]] = e.row;
    value[next[e.column]++] = e.value;
  }
  q.start = std::move(count);
  q.index = std::move(index);
  q.value = std::move(value);
}

// The bounds the rows imply for the columns, from the least and greatest
// values of each row's other terms (a few rounds over the rows), no looser
// than the columns' own: a member of a set that the rows keep from zero
// cannot be zero, whatever its own bounds say (Cbc tightens its bounds so
// itself, and then stopped the program on an assertion where a set asked
// such a member to be zero). Each bound found is loosened by 1e-9 of the
// size of the terms it came from; an integer column's is rounded inwards.
void boundsFromRows(const Problem& p, std::vector<double>& lo, std::vector<double>& hi) {
  const int n = p.cols(), m = p.rows();
  lo = p.colLower;
  hi = p.colUpper;
  std::vector<int> start(m + 1, 0);
  for (int k = 0; k < p.start[n]; ++k) ++start[p.index[k] + 1];
  for (int i = 0; i < m; ++i) start[i + 1] += start[i];
  std::vector<int> column(p.start[n]);
  std::vector<double> value(p.start[n]);
  std::vector<int> next(start.begin(), start.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      column[next[p.index[k]]] = j;
      value[next[p.index[k]]++] = p.value[k];
    }
  const auto infinite = [](double v) { return !(std::fabs(v) < kCbcInfinity); };
  for (int round = 0; round < 10; ++round) {
    bool changed = false;
    for (int i = 0; i < m; ++i) {
      // The least and greatest value of the row's terms: finite sums, and
      // the count of terms without a bound on that side.
      double least = 0, most = 0, size = 0;
      int leastOpen = 0, mostOpen = 0;
      const auto termLeast = [&](int k) {
        const int j = column[k];
        return value[k] > 0 ? (infinite(lo[j]) ? -INFINITY : value[k] * lo[j])
                            : (infinite(hi[j]) ? -INFINITY : value[k] * hi[j]);
      };
      const auto termMost = [&](int k) {
        const int j = column[k];
        return value[k] > 0 ? (infinite(hi[j]) ? INFINITY : value[k] * hi[j])
                            : (infinite(lo[j]) ? INFINITY : value[k] * lo[j]);
      };
      for (int k = start[i]; k < start[i + 1]; ++k) {
        const double a = termLeast(k), b = termMost(k);
        if (std::isinf(a)) ++leastOpen; else least += a, size += std::fabs(a);
        if (std::isinf(b)) ++mostOpen; else most += b, size += std::fabs(b);
      }
      const double upper = p.rowUpper[i], lower = p.rowLower[i];
      for (int k = start[i]; k < start[i + 1]; ++k) {
        const int j = column[k];
        const double a = value[k];
        if (!(std::fabs(a) > 1e-9)) continue;
        const double slack = 1e-9 * std::max({1.0, size, std::fabs(upper) * !infinite(upper),
                                              std::fabs(lower) * !infinite(lower)});
        // a x_j <= upper - (the least of the others); a x_j >= lower - (the
        // greatest of the others).
        double others = NAN;
        const double own = termLeast(k);
        if (!infinite(upper) && (leastOpen == 0 || (leastOpen == 1 && std::isinf(own))))
          others = leastOpen == 0 ? least - own : least;
        if (!std::isnan(others)) {
          const double b = (upper - others + slack) / a;
          double& bound = a > 0 ? hi[j] : lo[j];
          const double t = a > 0 ? (p.integer[j] ? std::floor(b + 1e-6) : b)
                                 : (p.integer[j] ? std::ceil(b - 1e-6) : b);
          if (std::isfinite(t) && (a > 0 ? t < bound - slack : t > bound + slack)) {
            bound = t;
            changed = true;
          }
        }
        others = NAN;
        const double ownMost = termMost(k);
        if (!infinite(lower) && (mostOpen == 0 || (mostOpen == 1 && std::isinf(ownMost))))
          others = mostOpen == 0 ? most - ownMost : most;
        if (!std::isnan(others)) {
          const double b = (lower - others - slack) / a;
          double& bound = a > 0 ? lo[j] : hi[j];
          const double t = a > 0 ? (p.integer[j] ? std::ceil(b - 1e-6) : b)
                                 : (p.integer[j] ? std::floor(b + 1e-6) : b);
          if (std::isfinite(t) && (a > 0 ? t > bound + slack : t < bound - slack)) {
            bound = t;
            changed = true;
          }
        }
      }
    }
    if (!changed) break;
  }
}

// The model in the form Cbc's branching on sets takes without stopping the
// program on an assertion of its own, with the same points:
// - every member has finite bounds on the sides it can take values on
//   (those the rows imply where the model gives none; without one the model
//   is refused, naming the member);
// - a member's bound within kZero of 0 is 0 (the check counts such a value
//   as zero; the point is moved back within the bound afterwards);
// - a member that cannot be zero (by its bounds, or those the rows imply:
//   boundsFromRows) decides its set: in a set of type 1 the
//   others are 0; in one of type 2 all but its neighbours are 0, and at most
//   one of the neighbours is not (a set of type 1 over the two);
// - the weights are the members' ranks in the order of the given weights,
//   the order the check reads them in (weights far apart or equal made Cbc
//   give up);
// - members that can be negative are replaced in the sets (addShadows);
// - no objective coefficient reaches Cbc's infinity, and no bound reaches
//   it on the side no value reaches (refused).
struct CbcProblem {
  Problem problem;
  std::vector<int> movedToZero;  // columns whose bound within kZero became 0
  std::string refusal;           // why the model cannot be solved; empty when it can
  bool infeasible = false;
};

CbcProblem cbcProblem(const Problem& p, const Settings& s) {
  CbcProblem out;
  Problem& q = out.problem;
  q = p;
  for (int j = 0; j < p.cols(); ++j)
    if (!(std::fabs(p.cost[j]) < kCbcInfinity)) {
      out.refusal = "the objective coefficient " + number(p.cost[j]) + " of column " +
                    columnName(p, j) + " is beyond what Cbc takes (1e20 in magnitude)";
      return out;
    }
  // A lower bound of Cbc's infinity or more, or an upper one of minus that
  // or less, is one Cbc would take as infinite on the side no value
  // reaches (Clp stopped the program on an assertion); HiGHS refuses such a
  // model too.
  const auto unreachable = [&](double lo, double hi, const auto& what) {
    if (!(lo >= kCbcInfinity) && !(hi <= -kCbcInfinity)) return false;
    const bool lower = lo >= kCbcInfinity;
    out.refusal = std::string("the ") + (lower ? "lower" : "upper") + " bound " +
                  number(lower ? lo : hi) + " of " + what() +
                  " is beyond what Cbc takes (1e20 in magnitude)";
    return true;
  };
  for (int i = 0; i < p.rows(); ++i)
    if (unreachable(p.rowLower[i], p.rowUpper[i], [&] { return "row " + rowName(p, i); }))
      return out;
  for (int j = 0; j < p.cols(); ++j)
    if (unreachable(p.colLower[j], p.colUpper[j], [&] { return "column " + columnName(p, j); }))
      return out;
  // A member is zero only where its bounds and those the rows imply let it.
  std::vector<double> impliedLower, impliedUpper;
  boundsFromRows(p, impliedLower, impliedUpper);
  const auto cannotBeZero = [&](int j) {
    if (q.colLower[j] == 0 && q.colUpper[j] == 0) return false;  // fixed at zero here
    return q.colLower[j] > kZero || q.colUpper[j] < -kZero || impliedLower[j] > kZero ||
           impliedUpper[j] < -kZero;
  };
  // False when the column cannot be zero: then the model has no point.
  const auto fixAtZero = [&](int j) {
    if (cannotBeZero(j)) return false;
    q.colLower[j] = q.colUpper[j] = 0.0;
    return true;
  };
  std::vector<SosSet> sets;
  for (std::size_t k = 0; k < p.sets.size(); ++k) {
    const SosSet& given = p.sets[k];
    std::vector<std::size_t> at(given.columns.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
    std::stable_sort(at.begin(), at.end(), [&](std::size_t l, std::size_t r) {
      return given.weights[l] < given.weights[r];
    });
    std::vector<int> members;  // in the order of the weights
    std::vector<std::size_t> nonzero;  // positions there of members that cannot be zero
    for (std::size_t i : at) {
      const int j = given.columns[i];
      members.push_back(j);
      double& lo = q.colLower[j];
      double& hi = q.colUpper[j];
      if (cannotBeZero(j)) {
        nonzero.push_back(members.size() - 1);
        continue;
      }
      for (const bool upper : {false, true}) {
        double& b = upper ? hi : lo;
        if (b != 0 && std::fabs(b) <= kZero) {
          b = 0.0;
          out.movedToZero.push_back(j);
        }
        if (upper ? b <= 0 : b >= 0) continue;
        if (std::fabs(b) < kCbcInfinity) continue;
        b = impliedBound(p, j, upper, s);
        if (std::isnan(b)) {
          out.infeasible = true;
          return out;
        }
        if (!(std::fabs(b) < kCbcInfinity)) {
          out.refusal = "column " + columnName(p, j) + " of special ordered set " +
                        setName(p, k) + " has no " + (upper ? "upper" : "lower") +
                        " bound, and the rows imply none";
          return out;
        }
      }
    }
    // The members outside positions [from, to] at 0; false when one cannot be.
    const auto fixAllBut = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = 0; i < members.size(); ++i)
        if ((i < from || i > to) && !fixAtZero(members[i])) return false;
      return true;
    };
    if (!nonzero.empty()) {
      const std::size_t first = nonzero.front(), last = nonzero.back();
      // More members than the set allows cannot be zero, or two of type 2
      // that are no neighbours: no point.
      const bool kept = nonzero.size() <= static_cast<std::size_t>(given.type) &&
                        last - first <= 1 &&
                        (given.type == 1 || nonzero.size() == 2
                             ? fixAllBut(first, last)
                             : fixAllBut(first == 0 ? 0 : first - 1, first + 1));
      if (!kept) {
        out.infeasible = true;
        return out;
      }
      // Type 2 around one member that cannot be zero: at most one neighbour
      // is not.
      if (given.type == 1 || nonzero.size() == 2 || first == 0 || first + 1 >= members.size())
        continue;
      members = {members[first - 1], members[first + 1]};
      sets.push_back({given.name, 1, given.priority, members, {1.0, 2.0}});
      continue;
    }
    SosSet set{given.name, given.type, given.priority, members, {}};
    for (std::size_t i = 0; i < members.size(); ++i) set.weights.push_back(i + 1.0);
    if (members.size() > static_cast<std::size_t>(set.type)) sets.push_back(std::move(set));
  }
  q.sets = std::move(sets);
  addShadows(q);
  return out;
}

// How a run of Cbc differs from the plain one.
struct CbcLook {
  // Integrality and rows met within 1e-9, and no cutting planes: a second
  // look before a verdict.
  bool careful = false;
  bool feasibilityOnly = false;  // a zero objective
  // No strong branching: after a run that ended on a fault (Cbc's choice
  // between branches read past its arrays for some models with many sets).
  bool plainBranching = false;
};

// What one run of Cbc gave.
struct CbcRun {
  enum Verdict { kOptimal, kInfeasible, kRelaxationUnbounded, kLimit, kFailure };
  Verdict verdict = kFailure;
  std::vector<double> x;  // empty: no point
  double bound = NAN;     // the best bound, without the objective's constant
  std::string failure;
};

// Called by Cbc's driver at its stages: just before the search (3), Clp's
// shrinking of a node's linear program to its free part is left off; it
// ended the program on an assertion of its own for some models with sets (a
// member a row fixes at 0, say).
int withoutCrunch(CbcModel* model, int stage) {
  if (stage == 3)
    if (auto* clp = dynamic_cast<OsiClpSolverInterface*>(model->solver()))
      clp->setSpecialOptions((clp->specialOptions() | 2048) & ~1u);
  return 0;
}

CbcRun runCbcHere(const Problem& p, const Settings& s, const CbcLook& look) {
  CbcRun run;
  const int n = p.cols(), m = p.rows();
  std::vector<double> xl(n), xu(n), rl(m), ru(m);
  for (int j = 0; j < n; ++j) xl[j] = cbcBound(p.colLower[j]), xu[j] = cbcBound(p.colUpper[j]);
  for (int i = 0; i < m; ++i) rl[i] = cbcBound(p.rowLower[i]), ru[i] = cbcBound(p.rowUpper[i]);
  const std::vector<double> cost = look.feasibilityOnly ? std::vector<double>(n, 0.0) : p.cost;
  // Cbc talks on standard output even at log level 0 (of a model without
  // integer columns, say, when its sets are added).
  std::optional<StdoutAside> quiet;
  if (!s.log) quiet.emplace();
  std::vector<CoinBigIndex> start(p.start.begin(), p.start.end());
  OsiClpSolverInterface lp;
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(n, m, start.data(), p.index.data(), p.value.data(), xl.data(), xu.data(),
                 cost.data(), rl.data(), ru.data());
  lp.setObjSense(p.maximise ? -1.0 : 1.0);
  for (int j = 0; j < n; ++j)
    if (p.integer[j]) lp.setInteger(j);
  CbcModel model(lp);
  std::vector<CbcObject*> objects;
  for (const SosSet& set : p.sets)
    objects.push_back(new CbcSOS(&model, static_cast<int>(set.columns.size()),
                                 set.columns.data(), set.weights.data(),
                                 static_cast<int>(objects.size()), set.type));
  model.addObjects(static_cast<int>(objects.size()), objects.data());
  for (CbcObject* o : objects) delete o;

  // Cbc's driver, with words of ours only. Its preprocessing stops the
  // program (a failed assertion) when it takes columns out of a model with
  // sets, so it is left off.
  std::vector<std::string> words = {"pelmora", "-log", s.log ? "1" : "0", "-ratioGap", "0",
                                    "-allowableGap", "1e-9", "-preprocess", "off"};
  if (look.careful)
    words.insert(words.end(),
                 {"-integerTolerance", "1e-9", "-primalTolerance", "1e-9", "-cuts", "off"});
  if (look.plainBranching) words.insert(words.end(), {"-strongBranching", "0"});
  if (s.timeLimit > 0)
    words.insert(words.end(), {"-timeMode", "elapsed", "-sec", number(timeLeft(s))});
  if (s.threads > 0) words.insert(words.end(), {"-threads", std::to_string(s.threads)});
  words.insert(words.end(), {"-solve", "-quit"});
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  model.setLogLevel(s.log ? 1 : 0);
  // Cbc throws on what it cannot handle: a failure of the solve, not of the
  // program.
  try {
    CbcMain1(static_cast<int>(argv.size()), argv.data(), model, withoutCrunch, data);
  } catch (const CoinError& e) {
    quiet.reset();
    run.failure = "Cbc stopped: " + e.message();
    return run;
  }
  quiet.reset();

  const double* best = model.bestSolution();
  if (best != nullptr) run.x.assign(best, best + n);
  run.bound = model.getBestPossibleObjValue();
  if (model.isProvenOptimal() && best != nullptr) {
    run.verdict = CbcRun::kOptimal;
  } else if (model.isProvenInfeasible()) {
    run.verdict = CbcRun::kInfeasible;
  } else if (model.isContinuousUnbounded()) {
    run.verdict = CbcRun::kRelaxationUnbounded;
  } else if (model.status() == 1) {
    run.verdict = CbcRun::kLimit;
  } else {
    run.failure = "Cbc status " + std::to_string(model.status()) + "/" +
                  std::to_string(model.secondaryStatus());
  }
  return run;
}

// A run of Cbc in a child process, its answer sent back through a pipe:
// Cbc ended the program on some models with sets (a fault in its choice of
// a branch, an assertion of a cut generator) that no setting of ours is
// known to rule out, so its end is a failure of the solve, not a signal of
// the program. The child ends with the program.
CbcRun runCbc(const Problem& p, const Settings& s, const CbcLook& look) {
  CbcRun run;
  const auto failed = [&](const std::string& why) {
    run.verdict = CbcRun::kFailure;
    run.failure = why;
    return run;
  };
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0)
    return failed(std::string("Cbc could not be started: ") + std::strerror(errno));
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(channel[0]);
    ::close(channel[1]);
    return failed(std::string("Cbc could not be started: ") + std::strerror(error));
  }
  if (child == 0) {
    ::close(channel[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);  // the program ended meanwhile
    // What Cbc says as it fails (an assertion's text) is the parent's to
    // word; with the log on, it is shown.
    if (!s.log) {
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0 && ::dup2(null, STDERR_FILENO) >= 0 && null != STDERR_FILENO) ::close(null);
    }
    // A fault of Cbc's leaves no core file.
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const CbcRun answer = runCbcHere(p, s, look);
    std::string out;
    const auto put = [&out](const void* data, std::size_t size) {
      out.append(static_cast<const char*>(data), size);
    };
    const int verdict = answer.verdict;
    const std::uint64_t n = answer.x.size(), words = answer.failure.size();
    put(&verdict, sizeof verdict);
    put(&answer.bound, sizeof answer.bound);
    put(&n, sizeof n);
    put(answer.x.data(), n * sizeof(double));
    put(&words, sizeof words);
    put(answer.failure.data(), words);
    std::fflush(nullptr);
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t k = ::write(channel[1], out.data() + at, out.size() - at);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) ::_exit(1);
      at += static_cast<std::size_t>(k);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string in;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t k = ::read(channel[0], buffer, sizeof buffer);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    in.append(buffer, static_cast<std::size_t>(k));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return failed("Cbc ended on a fault of its own (signal " +
                  (name != nullptr ? "SIG" + std::string(name)
                                   : std::to_string(WTERMSIG(status))) +
                  ") before it answered");
  }
  // The answer, as the child wrote it; anything short of it is none.
  std::size_t at = 0;
  const auto take = [&](void* data, std::size_t size) {
    if (in.size() - at < size) return false;
    if (size != 0) std::memcpy(data, in.data() + at, size);  // no columns: data() may be null
    at += size;
    return true;
  };
  int verdict = 0;
  std::uint64_t n = 0, words = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !take(&verdict, sizeof verdict) ||
      !take(&run.bound, sizeof run.bound) || !take(&n, sizeof n) ||
      n > (in.size() - at) / sizeof(double))
    return failed("Cbc ended without an answer");
  run.x.resize(n);
  if (!take(run.x.data(), n * sizeof(double)) || !take(&words, sizeof words) ||
      words > in.size() - at)
    return failed("Cbc ended without an answer");
  if (verdict < CbcRun::kOptimal || verdict > CbcRun::kFailure)
    return failed("Cbc ended without an answer");
  run.failure.assign(in.data() + at, words);
  run.verdict = static_cast<CbcRun::Verdict>(verdict);
  return run;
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
  // when by more than the tolerance: then the point is not shown optimal.
  const auto gap = [&](const CbcRun& run) -> std::string {
    const double f = objectiveAt(p, point(run.x)), b = run.bound + p.offset;
    const double by = p.maximise ? b - f : f - b;
    if (std::isfinite(f) && std::isfinite(b) && !(by > tolerance(f))) return "";
    return "Cbc's bound " + number(b) + " lies " + (std::isfinite(by) ? number(by) : "without end") +
           " beyond the point's objective " + number(f);
  };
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
    } else if (feasible.verdict == CbcRun::kInfeasible) {
      setOutcome(r, "infeasible", 200, "infeasible problem");
    } else if (feasible.verdict == CbcRun::kLimit) {
      setOutcome(r, "limit", 410, "stopped on a limit without a feasible point");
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
      break;
    }
    case CbcRun::kInfeasible:
      setOutcome(r, "infeasible", 200, "infeasible problem");
      break;
    case CbcRun::kLimit:
      if (!run.x.empty()) {
        setOutcome(r, "limit", 400, "stopped on a limit");
        r.x = point(std::move(run.x));
        r.bound = run.bound + p.offset;
      } else {
        setOutcome(r, "limit", 410, "stopped on a limit without a feasible point");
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

std::string pointFailure(const Problem& p, const std::vector<double>& x) {
  const std::string broken = violation(p, rounded(p, x));
  return broken.empty() ? roundingBreaks(p, x) : broken;
}

std::vector<double> activities(const Problem& p, const std::vector<double>& x) {
  std::vector<double> a(p.rows(), 0.0);
  for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) a[p.index[k]] += p.value[k] * x[j];
  return a;
}

double objectiveAt(const Problem& p, const std::vector<double>& x) {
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

bool withinBounds(double v, double lo, double hi, double size) {
  bool below = false;
  return std::isfinite(v) && !(outside(v, lo, hi, size, below) > 0);
}

std::string boundViolation(const std::string& what, double v, double lo, double hi,
                           double size) {
  if (!std::isfinite(v)) return what + " is " + number(v);
  bool below = false;
  const double by = outside(v, lo, hi, size, below);
  if (by > 0) return outsideText(what, v, lo, hi, below, by);
  return "";
}

std::string violation(const Problem& p, const std::vector<double>& x) {
  const int n = p.cols();
  if (static_cast<int>(x.size()) != n)
    return "the point has " + std::to_string(x.size()) + " values for " + std::to_string(n) +
           " columns";
  for (int j = 0; j < n; ++j) {
    const auto what = [&] { return "column " + columnName(p, j); };
    if (!withinBounds(x[j], p.colLower[j], p.colUpper[j], 1.0))
      return boundViolation(what(), x[j], p.colLower[j], p.colUpper[j], 1.0);
    if (!p.integer[j]) continue;
    // An integer column meets its bounds within the integrality tolerance,
    // whatever their size (1e-6 of 2e15 would be 2e9 whole numbers).
    if (x[j] < p.colLower[j] - kTolerance || x[j] > p.colUpper[j] + kTolerance) {
      const bool below = x[j] < p.colLower[j];
      return outsideText(what(), x[j], p.colLower[j], p.colUpper[j], below,
                         below ? p.colLower[j] - x[j] : x[j] - p.colUpper[j]);
    }
    if (std::fabs(x[j] - std::round(x[j])) > kTolerance)
      return what() + " is " + number(x[j]) + ", not a whole number (by " +
             number(std::fabs(x[j] - std::round(x[j]))) + ")";
  }
  std::vector<double> a(p.rows(), 0.0), size(p.rows(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      a[p.index[k]] += p.value[k] * x[j];
      size[p.index[k]] += std::fabs(p.value[k] * x[j]);
    }
  for (int i = 0; i < p.rows(); ++i)
    if (!withinBounds(a[i], p.rowLower[i], p.rowUpper[i], size[i]))
      return boundViolation("row " + rowName(p, i), a[i], p.rowLower[i], p.rowUpper[i], size[i]);
  for (std::size_t k = 0; k < p.sets.size(); ++k) {
    const SosSet& set = p.sets[k];
    const std::string what =
        "special ordered set " + (set.name.empty() ? "#" + std::to_string(k) : set.name);
    // The members in the order of their weights.
    std::vector<std::size_t> order(set.columns.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
      return set.weights[l] < set.weights[r];
    });
    std::vector<std::size_t> nonzero;  // positions in that order
    for (std::size_t i = 0; i < order.size(); ++i)
      if (std::fabs(x[set.columns[order[i]]]) > kTolerance) nonzero.push_back(i);
    const auto col = [&](std::size_t i) { return columnName(p, set.columns[order[i]]); };
    if (set.type == 1 && nonzero.size() > 1)
      return what + " of type 1: columns " + col(nonzero[0]) + " and " + col(nonzero[1]) +
             " are both nonzero";
    if (set.type == 2 && nonzero.size() > 2)
      return what + " of type 2: " + std::to_string(nonzero.size()) + " columns are nonzero";
    if (set.type == 2 && nonzero.size() == 2 && nonzero[1] != nonzero[0] + 1)
      return what + " of type 2: the nonzero columns " + col(nonzero[0]) + " and " +
             col(nonzero[1]) + " are not neighbours";
  }
  return "";
}

std::string boundBeyond(const std::string& what, double lo, double hi, const char* engine) {
  for (const bool upper : {false, true}) {
    const double b = upper ? hi : lo;
    // The largest double is how a model file says "no bound" (qiro writes
    // its infinities so); anything short of it is a bound the user wrote.
    if (std::fabs(b) >= kEngineInfinity && std::fabs(b) < DBL_MAX)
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
    setOutcome(r, "failure", 500, huge);
    return r;
  }
  if (const std::string beyond = boundBeyondEngine(p); !beyond.empty()) {
    r.solver = p.sets.empty() ? "highs" : "cbc";
    setOutcome(r, "failure", 500, beyond);
    return r;
  }
  r = p.sets.empty() ? solveHighs(p, settings) : solveCbc(p, settings);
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
