// The engines of both solver programs: HiGHS for linear, mixed-integer
// linear and convex quadratic models, Cbc for models with special ordered
// sets; and the check every point goes through before it is called a
// solution.

#include <CbcModel.hpp>
#include <CbcSOS.hpp>
#include <CbcSolver.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Problem.h"
#include "Stdout.h"
#include "interfaces/highs_c_api.h"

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

std::string columnName(const Problem& p, int j) {
  if (j < static_cast<int>(p.colNames.size()) && !p.colNames[j].empty()) return p.colNames[j];
  return "#" + std::to_string(j);
}

std::string rowName(const Problem& p, int i) {
  if (i < static_cast<int>(p.rowNames.size()) && !p.rowNames[i].empty()) return p.rowNames[i];
  return "#" + std::to_string(i);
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

// The first pair of bounds that cross (a column's or a row's); empty when
// none do.
std::string crossedBounds(const Problem& p) {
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

// Integer columns whose value is whole within the tolerance get that whole
// value, so that the point reports them as whole numbers.
void roundIntegers(const Problem& p, std::vector<double>& x) {
  for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j)
    if (p.integer[j] && std::fabs(x[j] - std::round(x[j])) <= kTolerance) x[j] = std::round(x[j]);
}

// ---- HiGHS ---------------------------------------------------------------

class Highs {
 public:
  Highs() : h_(Highs_create()) {}
  ~Highs() { Highs_destroy(h_); }
  Highs(const Highs&) = delete;
  Highs& operator=(const Highs&) = delete;
  void* get() const { return h_; }

 private:
  void* h_;
};

bool hasIntegers(const Problem& p) {
  return std::any_of(p.integer.begin(), p.integer.end(), [](char c) { return c != 0; });
}

// Passes the problem (with a zero objective when feasibilityOnly) and the
// settings; false when HiGHS refuses the model.
bool passModel(void* h, const Problem& p, const Settings& s, bool feasibilityOnly) {
  const bool integers = hasIntegers(p);
  const int n = p.cols(), m = p.rows();
  Highs_setBoolOptionValue(h, "output_flag", s.log ? 1 : 0);
  if (s.timeLimit > 0) Highs_setDoubleOptionValue(h, "time_limit", s.timeLimit);
  if (s.threads > 0) Highs_setIntOptionValue(h, "threads", s.threads);
  // An optimum means an optimum: no gap is left open.
  Highs_setDoubleOptionValue(h, "mip_rel_gap", 0.0);
  Highs_setDoubleOptionValue(h, "mip_abs_gap", 1e-9);
  if (!integers) {
    switch (s.method) {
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
  std::vector<double> cost = feasibilityOnly ? std::vector<double>(n, 0.0) : p.cost;
  std::vector<HighsInt> integrality;
  if (integers) {
    integrality.resize(n);
    for (int j = 0; j < n; ++j)
      integrality[j] = p.integer[j] ? kHighsVarTypeInteger : kHighsVarTypeContinuous;
  }
  const bool quadratic = !feasibilityOnly && !p.qStart.empty() && !p.qValue.empty();
  // HiGHS's quadratic solver can step along an unbounded ray without end:
  // its iterations are limited to what a solve of this size needs.
  if (quadratic) Highs_setIntOptionValue(h, "qp_iteration_limit", 10000 + 100 * (n + m));
  const HighsInt sense = p.maximise ? kHighsObjSenseMaximize : kHighsObjSenseMinimize;
  const double offset = feasibilityOnly ? 0.0 : p.offset;
  // HiGHS takes the matrix with one start per column (no end marker needed).
  const HighsInt status = Highs_passModel(
      h, n, m, static_cast<HighsInt>(p.index.size()),
      quadratic ? static_cast<HighsInt>(p.qValue.size()) : 0, kHighsMatrixFormatColwise,
      kHighsHessianFormatTriangular, sense, offset, cost.data(), p.colLower.data(),
      p.colUpper.data(), p.rowLower.data(), p.rowUpper.data(), p.start.data(), p.index.data(),
      p.value.data(), quadratic ? p.qStart.data() : nullptr,
      quadratic ? p.qIndex.data() : nullptr, quadratic ? p.qValue.data() : nullptr,
      integers ? integrality.data() : nullptr);
  return status != kHighsStatusError;
}

HighsInt modelStatusOf(void* h) { return Highs_getModelStatus(h); }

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

// Whether the problem has a feasible point: the same model without its
// objective. 1 yes, 0 no, -1 not known.
int feasible(const Problem& p, const Settings& s) {
  Highs h;
  if (!passModel(h.get(), p, s, true)) return -1;
  Highs_setStringOptionValue(h.get(), "presolve", "off");
  Highs_run(h.get());
  const HighsInt st = modelStatusOf(h.get());
  if (st == kHighsModelStatusOptimal) return 1;
  if (st == kHighsModelStatusInfeasible) return 0;
  return -1;
}

const char* limitText(HighsInt st) {
  switch (st) {
    case kHighsModelStatusTimeLimit:
      return "time limit reached";
    case kHighsModelStatusIterationLimit:
      return "iteration limit reached";
    case kHighsModelStatusInterrupt:
      return "interrupted";
    default:
      return "stopped on a limit";
  }
}

Result solveHighs(const Problem& p, const Settings& s) {
  Result r;
  r.solver = "highs";
  Highs h;
  if (!passModel(h.get(), p, s, false)) {
    setOutcome(r, "failure", 500, "HiGHS refused the model");
    return r;
  }
  Highs_run(h.get());
  HighsInt st = modelStatusOf(h.get());
  if (st == kHighsModelStatusUnboundedOrInfeasible) {
    // Presolve found no bounded optimum without telling which: without it
    // the solver tells.
    Highs_setStringOptionValue(h.get(), "presolve", "off");
    Highs_clearSolver(h.get());
    Highs_run(h.get());
    st = modelStatusOf(h.get());
  }
  if (st == kHighsModelStatusUnboundedOrInfeasible) {
    const int f = feasible(p, s);
    if (f == 0) st = kHighsModelStatusInfeasible;
    if (f == 1) st = kHighsModelStatusUnbounded;
  }

  const int n = p.cols(), m = p.rows();
  const bool integers = hasIntegers(p);
  const bool point = intInfo(h.get(), "primal_solution_status") == kHighsSolutionStatusFeasible;
  const bool anyPoint = intInfo(h.get(), "primal_solution_status") != kHighsSolutionStatusNone;
  std::vector<double> x(n, 0.0), y(m, 0.0);
  if (anyPoint) Highs_getSolution(h.get(), x.data(), nullptr, nullptr, y.data());

  const bool quadratic = !p.qValue.empty();
  if (quadratic && st == kHighsModelStatusIterationLimit) {
    setOutcome(r, "failure", 500, "the quadratic solver stopped without converging");
    return r;
  }
  switch (st) {
    case kHighsModelStatusOptimal:
      setOutcome(r, "optimal", 0, "optimal solution");
      r.x = std::move(x);
      if (!integers) {
        // HiGHS's row duals are the rates of change of the objective as
        // stated, for a maximum as well: the convention of the files.
        r.hasDuals = true;
        r.y = std::move(y);
      }
      r.bound = integers ? doubleInfo(h.get(), "mip_dual_bound") : NAN;
      break;
    case kHighsModelStatusModelEmpty:
      // No columns: only the rows' bounds can be checked, against 0.
      if (violation(p, x).empty()) {
        setOutcome(r, "optimal", 0, "optimal solution");
        r.x = std::move(x);
        r.hasDuals = true;
        r.y.assign(m, 0.0);
      } else {
        setOutcome(r, "infeasible", 200, "infeasible problem");
      }
      break;
    case kHighsModelStatusInfeasible:
      setOutcome(r, "infeasible", 200, "infeasible problem");
      break;
    case kHighsModelStatusUnbounded:
      setOutcome(r, "unbounded", 300, "unbounded problem");
      if (anyPoint) r.x = std::move(x);
      break;
    case kHighsModelStatusUnboundedOrInfeasible:
      setOutcome(r, "failure", 500, "infeasible or unbounded problem");
      break;
    case kHighsModelStatusTimeLimit:
    case kHighsModelStatusIterationLimit:
    case kHighsModelStatusInterrupt:
    case kHighsModelStatusSolutionLimit:
    case kHighsModelStatusObjectiveBound:
    case kHighsModelStatusObjectiveTarget:
      if (point) {
        setOutcome(r, "limit", 400, limitText(st));
        r.x = std::move(x);
        if (integers) r.bound = doubleInfo(h.get(), "mip_dual_bound");
      } else {
        setOutcome(r, "limit", 410, std::string(limitText(st)) + " without a feasible point");
      }
      break;
    default:
      setOutcome(r, "failure", 500, "HiGHS model status " + std::to_string(st));
      if (point) r.x = std::move(x);
      break;
  }
  return r;
}

// ---- Cbc: special ordered sets -------------------------------------------

// Cbc takes infinite bounds as 1e20: given DBL_MAX it has answered wrong.
double cbcBound(double v) {
  if (v >= 1e20) return 1e20;
  if (v <= -1e20) return -1e20;
  return v;
}

Result solveCbc(const Problem& p, const Settings& s) {
  Result r;
  r.solver = "cbc";
  if (!p.qValue.empty()) {
    setOutcome(r, "failure", 500,
               "a quadratic objective with special ordered sets is not supported");
    return r;
  }
  const int n = p.cols(), m = p.rows();
  std::vector<double> xl(n), xu(n), rl(m), ru(m);
  for (int j = 0; j < n; ++j) xl[j] = cbcBound(p.colLower[j]), xu[j] = cbcBound(p.colUpper[j]);
  for (int i = 0; i < m; ++i) rl[i] = cbcBound(p.rowLower[i]), ru[i] = cbcBound(p.rowUpper[i]);
  // Cbc talks on standard output even at log level 0 (of a model without
  // integer columns, say, when its sets are added).
  std::optional<StdoutAside> quiet;
  if (!s.log) quiet.emplace();
  std::vector<CoinBigIndex> start(p.start.begin(), p.start.end());
  OsiClpSolverInterface lp;
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(n, m, start.data(), p.index.data(), p.value.data(), xl.data(), xu.data(),
                 p.cost.data(), rl.data(), ru.data());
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
  if (s.timeLimit > 0)
    words.insert(words.end(), {"-timeMode", "elapsed", "-sec", number(s.timeLimit)});
  if (s.threads > 0) words.insert(words.end(), {"-threads", std::to_string(s.threads)});
  words.insert(words.end(), {"-solve", "-quit"});
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  model.setLogLevel(s.log ? 1 : 0);
  // Cbc throws on what it cannot handle (sets whose weights lie too far
  // apart, say): a failure of the solve, not of the program.
  try {
    CbcMain1(static_cast<int>(argv.size()), argv.data(), model, nullptr, data);
  } catch (const CoinError& e) {
    quiet.reset();
    setOutcome(r, "failure", 500, "Cbc stopped: " + e.message());
    return r;
  }
  quiet.reset();

  const double* best = model.bestSolution();
  std::vector<double> x;
  if (best != nullptr) x.assign(best, best + n);
  if (model.isProvenOptimal() && best != nullptr) {
    setOutcome(r, "optimal", 0, "optimal solution");
    r.x = std::move(x);
    r.bound = model.getBestPossibleObjValue();
  } else if (model.isProvenInfeasible()) {
    setOutcome(r, "infeasible", 200, "infeasible problem");
  } else if (model.isContinuousUnbounded()) {
    setOutcome(r, "unbounded", 300, "unbounded problem");
  } else if (model.status() == 1) {
    if (best != nullptr) {
      setOutcome(r, "limit", 400, "stopped on a limit");
      r.x = std::move(x);
      r.bound = model.getBestPossibleObjValue();
    } else {
      setOutcome(r, "limit", 410, "stopped on a limit without a feasible point");
    }
  } else {
    setOutcome(r, "failure", 500, "Cbc status " + std::to_string(model.status()) + "/" +
                                      std::to_string(model.secondaryStatus()));
  }
  return r;
}

}  // namespace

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
    const std::string what = "column " + columnName(p, j);
    const std::string broken = boundViolation(what, x[j], p.colLower[j], p.colUpper[j], 1.0);
    if (!broken.empty()) return broken;
    if (p.integer[j] && std::fabs(x[j] - std::round(x[j])) > kTolerance)
      return what + " is " + number(x[j]) + ", not a whole number (by " +
             number(std::fabs(x[j] - std::round(x[j]))) + ")";
  }
  std::vector<double> a(p.rows(), 0.0), size(p.rows(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      a[p.index[k]] += p.value[k] * x[j];
      size[p.index[k]] += std::fabs(p.value[k] * x[j]);
    }
  for (int i = 0; i < p.rows(); ++i) {
    const std::string broken =
        boundViolation("row " + rowName(p, i), a[i], p.rowLower[i], p.rowUpper[i], size[i]);
    if (!broken.empty()) return broken;
  }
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

Result solveProblem(const Problem& p, const Settings& settings) {
  Result r;
  const std::string crossed = crossedBounds(p);
  if (!crossed.empty()) {
    r.solver = "none";
    setOutcome(r, "infeasible", 200, "infeasible problem: " + crossed);
    return r;
  }
  r = p.sets.empty() ? solveHighs(p, settings) : solveCbc(p, settings);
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
