// HiGHS's runs (HighsRun.h).

#include "HighsRun.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdio>

namespace pelmora {

std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

double tolerance(double size) { return kTolerance * std::max(1.0, std::fabs(size)); }

bool hasIntegers(const Problem& p) {
  return std::any_of(p.integer.begin(), p.integer.end(), [](char c) { return c != 0; });
}

// HiGHS's MIP solver takes coefficients below its own least (1e-9) for
// none whatever small_matrix_value says: rows of a model with integer
// columns are lifted past it.
bool openIntegers(const Problem& p) {
  for (int j = 0; j < p.cols(); ++j)
    if (p.integer[j] && !(std::isfinite(p.colLower[j]) && std::isfinite(p.colUpper[j])))
      return true;
  return false;
}

double smallOf(const Problem& p, const Look& look) {
  return look.defaultTolerances || hasIntegers(p) ? kHighsSmall : kEngineSmall;
}

// Coefficients below this in magnitude (denormals among them) HiGHS does
// not take safely: its MIP solver ended on a signal with an objective
// coefficient of 1e-300.
constexpr double kUnsafeSmall = 1e-290;

namespace {

// Entries of a row of a model with integer columns this far below its
// largest are dropped where they cannot move it by its tolerance.
constexpr double kMipSpread = 1e-9;

// A cost counts when it can change the objective by this share of the
// largest cost over its column's range; the least that counts is passed at
// kCountedCost or more, where the largest cost need not pass
// kLargestLifted.
constexpr double kCountedShare = 1e-9, kCountedCost = 1e-5, kLargestLifted = 1e6;

// The power of two that lifts a row's least entry to 100 times small.
int shiftOf(double least, double small) {
  return static_cast<int>(std::ceil(std::log2(100 * small / least)));
}

}  // namespace

Dropped droppedTerms(const Problem& p, double small) {
  Dropped d;
  const int n = p.cols(), m = p.rows();
  for (int j = 0; j < n; ++j)
    if (p.cost[j] != 0 && std::fabs(p.cost[j]) < kUnsafeSmall) {
      d.cost.resize(n, 0);
      d.cost[j] = 1;
    }
  const bool integers = hasIntegers(p);
  // Without integer columns only an entry of 100 * small or less can go.
  if (!integers && std::none_of(p.value.begin(), p.value.begin() + p.start[n], [&](double v) {
        return v != 0 && std::fabs(v) <= 100 * small;
      }))
    return d;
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
      // In a model with integer columns such a term goes whether or not a
      // power of two would lift it, and so does one a billion times below
      // the row's largest: HiGHS's search on the row so multiplied misses
      // points the term cannot tell apart, and its MIP solver ends on a
      // signal with entries that far apart in a row.
      if (!drop && (a <= 100 * small || (integers && a <= kMipSpread * most[i])) &&
          (integers || (least[i] <= 100 * small &&
                        std::ldexp(most[i], shiftOf(least[i], small)) >= kEngineLarge / 10))) {
        // The row's own scale: its bounds and its largest entry, never 1
        // (a row of entries of 1e-10 is not met to 1e-6).
        double size = most[i];
        for (const double b : {p.rowLower[i], p.rowUpper[i]})
          if (std::isfinite(b)) size = std::max(size, std::fabs(b));
        const double reach =
            a * std::max(std::fabs(p.colLower[j]), std::fabs(p.colUpper[j]));
        // A term dropped for its spread alone moves the row by no more
        // than rounding would.
        drop = reach <= (a <= 100 * small ? kTolerance : kMipSpread) * size;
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

// A row whose entries are all this or more is passed brought down.
constexpr double kLargeRow = 1e6;

// The power of two each row is multiplied by before HiGHS gets it: a row
// whose largest entry is below 1 has it lifted to between 1 and 2, so that
// HiGHS's absolute tolerances judge it at least as closely as the point
// check does, at the size of its own data (a row times 1e-7 is met to 1e-6
// of it, not to 1e-6 absolute), and a row whose entries are all kLargeRow
// or more has it brought down there (HiGHS's search missed the optimum of
// a row times 1e8). Other rows are passed as written: a big-M row's 1
// brought down would lie below HiGHS's tolerance. No entry of more than small is brought to
// where HiGHS ignores it, and a row whose least entry it would ignore is
// lifted to 100 times small at least. The entries dropped are not
// counted. Empty when no row needs a factor; a row whose entries lie too
// far apart for any is named in refusal.
std::vector<int> rowShifts(const Problem& p, double small, const Dropped& dropped,
                           std::string& refusal) {
  std::vector<int> shift;
  std::vector<double> least(p.rows(), INFINITY), most(p.rows(), 0.0);
  for (int k = 0; k < p.start[p.cols()]; ++k) {
    const double a = std::fabs(p.value[k]);
    if (a == 0 || (!dropped.entry.empty() && dropped.entry[k])) continue;
    least[p.index[k]] = std::min(least[p.index[k]], a);
    most[p.index[k]] = std::max(most[p.index[k]], a);
  }
  for (int i = 0; i < p.rows(); ++i) {
    if (!(most[i] > 0)) continue;
    int k = most[i] < 1 || least[i] >= kLargeRow ? -std::ilogb(most[i]) : 0;
    k = std::max(k, shiftOf(least[i], small));
    // No finite bound lifted to where the engine reads it as none.
    for (const double b : {p.rowLower[i], p.rowUpper[i]})
      while (k > 0 && std::isfinite(b) && std::ldexp(std::fabs(b), k) >= kEngineInfinity / 10) --k;
    if (k == 0) continue;
    if (std::ldexp(most[i], k) >= kEngineLarge / 10) {
      refusal = "row " + rowName(p, i) + " has coefficients from " + number(least[i]) + " to " +
                number(most[i]) + ", too far apart for HiGHS (it ignores entries of " +
                number(small) + " and below)";
      return {};
    }
    if (shift.empty()) shift.assign(p.rows(), 0);
    shift[i] = k;
  }
  return shift;
}

// The power of two an objective whose coefficients are all small is passed
// multiplied by, so that its largest lies between 1 and 2: HiGHS's
// tolerances on reduced costs and gaps are absolute (1e-7), and would take
// the whole of an objective of 1e-7 for noise; with integer columns, more
// where a small cost counts (leastCountedCost). One whose coefficients are
// all 1e6 or more is brought down, its least between 1 and 2: HiGHS would
// hold it to a precision beyond its rounding. 0 for any other objective.
int objectiveLift(const Problem& p) {
  double largest = 0;
  for (const double c : p.cost) largest = std::max(largest, std::fabs(c));
  for (const double q : p.qValue) largest = std::max(largest, std::fabs(q));
  if (!(largest > 0)) return 0;
  int lift = largest >= 1e-2 ? 0 : -std::ilogb(largest);
  // Every coefficient 1e6 or more: the least brought to between 1 and 2.
  double least = INFINITY;
  for (const double c : p.cost)
    if (c != 0) least = std::min(least, std::fabs(c));
  for (const double q : p.qValue)
    if (q != 0) least = std::min(least, std::fabs(q));
  if (least >= 1e6 && std::isfinite(least)) lift = -std::ilogb(least);
  // With integer columns, the least cost that counts over its column's
  // range is lifted to kCountedCost where the largest stays within
  // kLargestLifted: HiGHS's search takes a reduced cost within its
  // tolerance (1e-7) for none, and would leave a cost of 1e-9 on a column
  // of range 1e9 where it lies.
  if (const double least = leastCountedCost(p); least > 0)
    lift = std::max(lift, std::min(static_cast<int>(std::ceil(std::log2(kCountedCost / least))),
                                   static_cast<int>(std::floor(std::log2(kLargestLifted / largest)))));
  return lift;
}

double leastCountedCost(const Problem& p) {
  if ((!hasIntegers(p) && p.sets.empty()) || !p.qValue.empty()) return 0;
  double largest = 0;
  for (const double c : p.cost) largest = std::max(largest, std::fabs(c));
  double least = 0;
  for (int j = 0; j < p.cols(); ++j) {
    const double c = std::fabs(p.cost[j]), room = p.colUpper[j] - p.colLower[j];
    // The continuous columns of a model with integer columns are proven
    // optimal by a linear program with those held, whatever their costs.
    if (!p.integer[j] && p.sets.empty()) continue;
    if (c > 0 && c * room >= kCountedShare * largest && (least == 0 || c < least)) least = c;
  }
  return least;
}

std::string costSpread(const Problem& p) {
  const double least = leastCountedCost(p);
  if (!(least > 0)) return "";
  double largest = 0;
  int which = -1;
  for (int j = 0; j < p.cols(); ++j)
    if (std::fabs(p.cost[j]) > largest) largest = std::fabs(p.cost[j]), which = j;
  if (!(least * std::ldexp(1.0, objectiveLift(p)) < kCountedCost) &&
      !(largest > kLargestLifted / kCountedCost * least))
    return "";
  int small = -1;
  for (int j = 0; j < p.cols() && small < 0; ++j)
    if (std::fabs(p.cost[j]) == least) small = j;
  return "the objective's coefficients " + number(p.cost[small]) + " of column " +
         columnName(p, small) + " and " + number(p.cost[which]) + " of column " +
         columnName(p, which) + " lie too far apart for HiGHS's tolerances";
}

namespace {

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
  if (s.timeLimit <= 0 && integers && openIntegers(p))
    Highs_setIntOptionValue(h, "mip_max_nodes", kOpenIntegerNodes);
  if (look.capped && !integers && p.qValue.empty())
    Highs_setIntOptionValue(
        h, "simplex_iteration_limit",
        static_cast<HighsInt>(std::min<long long>(
            1000 + kCappedIterations * (static_cast<long long>(n) + m),
            std::numeric_limits<HighsInt>::max())));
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
  const Dropped dropped = droppedTerms(p, smallOf(p, look));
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
  shift = rowShifts(p, smallOf(p, look), dropped, refusal);
  if (!refusal.empty()) return false;
  Highs_setDoubleOptionValue(h, "small_matrix_value",
                             look.defaultTolerances ? kHighsSmall : kEngineSmall);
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

}  // namespace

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

Run runHighs(const Problem& p, const Settings& s, const Look& look) {
  Run run;
  // Past the time limit no run starts: passing a large model alone takes a
  // while.
  if (pastDeadline(s)) {
    run.status = kHighsModelStatusTimeLimit;
    return run;
  }
  Highs h;
  std::vector<int> shift;
  if (!passModel(h.get(), p, s, look, shift)) {
    run.refused = true;
    rowShifts(p, smallOf(p, look), droppedTerms(p, smallOf(p, look)), run.refusal);
    for (int j = 0; j < p.cols() && run.refusal.empty(); ++j)
      for (int k = p.start[j]; k < p.start[j + 1] && run.refusal.empty(); ++k)
        if (std::fabs(p.value[k]) >= kEngineLarge)
          run.refusal = "row " + rowName(p, p.index[k]) + " has the coefficient " +
                        number(p.value[k]) + " of column " + columnName(p, j) +
                        ", beyond what HiGHS takes (1e15 in magnitude)";
    // The objective's quadratic part, 1/2 x'Qx: a term x_i^2 has half its
    // entry of Q as its coefficient, a term x_i x_j the entry itself.
    if (!p.qValue.empty())
      for (int j = 0; j < p.cols() && run.refusal.empty(); ++j)
        for (int k = p.qStart[j]; k < p.qStart[j + 1] && run.refusal.empty(); ++k)
          if (std::fabs(p.qValue[k]) >= kEngineLarge) {
            const int i = p.qIndex[k];
            run.refusal = "the objective's term " +
                          (i == j ? columnName(p, j) + "^2"
                                  : columnName(p, i) + "*" + columnName(p, j)) +
                          " has the coefficient " + number(i == j ? p.qValue[k] / 2 : p.qValue[k]) +
                          ", beyond what HiGHS takes (" + (i == j ? "5e14" : "1e15") +
                          " in magnitude)";
          }
    return run;
  }
  Highs_run(h.get());
  run.status = Highs_getModelStatus(h.get());
  if (look.capped && run.status == kHighsModelStatusIterationLimit && p.qValue.empty())
    run.status = kHighsModelStatusUnknown;
  if (s.runReadsUnknown && s.runReadsUnknown()) {
    run.status = kHighsModelStatusUnknown;
    return run;
  }
  const HighsInt primal = intInfo(h.get(), "primal_solution_status");
  run.point = primal == kHighsSolutionStatusFeasible;
  run.anyPoint = primal != kHighsSolutionStatusNone;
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
      run.farkas.assign(std::max<HighsInt>(p.rows(), Highs_getNumRow(h.get())), 0.0);
      if (Highs_getDualRay(h.get(), &has, run.farkas.data()) != kHighsStatusOk || !has)
        run.farkas.clear();
      else
        run.farkas.resize(p.rows());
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

}  // namespace pelmora
