#include <IpStdCInterface.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>

#include "Convexity.h"
#include "FileText.h"
#include "HighsRun.h"
#include "NameFiles.h"
#include "NlCheck.h"
#include "NlRead.h"
#include "NlShared.h"
#include "PointCheck.h"
#include "PrivateCopy.h"
#include "QpIpopt.h"
#include "Stationarity.h"
// Last: the AMPL solver library's macros break headers read after them.
#include "NlSolve.h"
#include "OutputFile.h"
#include "Stdout.h"

namespace pelmora {

using namespace nl;

ASL* asl = nullptr;

namespace {
NameLengths headerNames;
}  // namespace

NameLengths headerNameLengths() { return headerNames; }

namespace {

// The constraint suffix "iis", declared before the model is read when asked
// for; its table has two lines, as the solvers' own tables do.
char iisName[] = "iis";
char iisTable[] = "0\tnon\tnot in the iis\n1\tin\tmember of the iis";
SufDecl iisDecl[] = {{iisName, iisTable, ASL_Sufkind_con | ASL_Sufkind_outonly, 0}};
std::vector<int> iisValues;

// Result codes of our own beside the engine's (Problem.h).
constexpr int kNonconvexCode = 110;       // the best local optimum of several starts
constexpr int kNoFeasiblePointCode = 520;  // Ipopt found no feasible point

// ---- The model read ---------------------------------------------------------

// The checked text of the file, from openModel until readModel reads it.
std::string fileText;
// What readFileText gave of the model file read.
struct stat fileRead {};
}  // namespace

namespace nl {

NlModel model;
// The library has read the whole file (its evaluation can be used).
bool libraryRead = false;
bool toEngine = false;
// The model is not known to be convex (its objective is a quadratic the
// convexity test refused, a row's absolute values make it not convex, or
// the composition rules of Composition.h do not show its objective or a
// row convex): Ipopt's point is a local optimum at best, and it runs from
// several starts.
bool uncertain = false;
std::string uncertainWhy;
// The time limit ran out while the model was read and tested.
bool timeUp = false;

bool maximising() { return model.objectives > 0 && model.maximise; }

void setOutcome(Result& r, const char* status, int code, std::string message) {
  r.status = status;
  r.code = code;
  r.message = std::move(message);
}

}  // namespace nl

namespace {

// Evaluated from our reading: the linear rows (absolute values included),
// and an objective whose graph our reading holds (the same).
bool rowsOurs() { return model.rowShape == Shape::kLinear; }
bool objectiveOurs() { return model.objectives == 0 || !model.objective.nonlinear; }

// ---- The library's evaluation, its errors caught ----------------------------

// Runs f with the library set to jump back here on an evaluation error
// (a function or derivative outside its domain) instead of ending the
// program; false when one occurred. f holds nothing that needs destroying.
template <class F>
bool guarded(F f) {
  Jmp_buf here;
  Jmp_buf* const saved = err_jmp;
  Jmp_buf* const saved1 = err_jmp1;
  // The library jumps to err_jmp on a function's error; on a derivative's,
  // to err_jmp1 after a message on standard error.
  err_jmp = err_jmp1 = &here;
  if (setjmp(here.jb) != 0) {
    err_jmp = saved;
    err_jmp1 = saved1;
    return false;
  }
  const bool ok = f();
  err_jmp = saved;
  err_jmp1 = saved1;
  return ok;
}

bool libraryObjective(const double* x, double& f) {
  if (model.objectives == 0) {
    f = 0.0;
    return true;
  }
  real* xv = const_cast<real*>(x);
  real v = 0;
  const bool ok = guarded([&] {
    fint ne = 0;
    v = objval(0, xv, &ne);
    return ne == 0;
  });
  f = v;
  return ok && std::isfinite(f);
}

bool libraryBodies(const double* x, real* c) {
  if (n_con == 0) return true;
  real* xv = const_cast<real*>(x);
  return guarded([&] {
    fint ne = 0;
    conval(xv, c, &ne);
    return ne == 0;
  });
}

// Each row's data at x: its coefficients, of its linear part and of the
// linear forms of its absolute values times theirs, and of a row the
// library evaluates its derivatives at x. The largest in magnitude (the
// size Ipopt is given the row at), or with weighted the sum of their
// magnitudes times their columns' values (of 1 when smaller), whose
// rowFloor is the least size the row's check judges it at.
std::vector<double> rowData(const double* x, bool weighted) {
  std::vector<double> data(model.rows, 0.0);
  const auto add = [&](int i, double a, int j) {
    a = std::fabs(a);
    if (weighted) data[i] += a * std::max(1.0, std::fabs(x[j]));
    else data[i] = std::max(data[i], a);
  };
  const bool library = !rowsOurs() && libraryRead && nzc > 0;
  std::vector<real> jacobian;
  if (library) {
    jacobian.assign(nzc, 0.0);
    real* xv = const_cast<real*>(x);
    const bool ok = guarded([&] {
      fint ne = 0;
      jacval(xv, jacobian.data(), &ne);
      return ne == 0;
    });
    if (!ok) jacobian.clear();
  }
  for (int i = 0; i < model.rows; ++i) {
    // The library's derivatives hold the row's linear part too.
    if (!jacobian.empty() && Cgrad[i] != nullptr && model.rowBend[i] != Bend::kAffine) {
      for (cgrad* cg = Cgrad[i]; cg; cg = cg->next)
        if (std::isfinite(jacobian[cg->goff])) add(i, jacobian[cg->goff], cg->varno);
      continue;
    }
    for (int k = model.rowStart[i]; k < model.rowStart[i + 1]; ++k)
      add(i, model.coef[k], model.column[k]);
    if (model.hasAbsolute(i))
      for (int k = model.absoluteStart[i]; k < model.absoluteStart[i + 1]; ++k)
        for (const LinearTerm& t : model.absolute[k].linear)
          add(i, model.absolute[k].coef * t.coef, t.col);
  }
  if (weighted)
    for (double& d : data) d = rowFloor(d);
  return data;
}

}  // namespace

namespace nl {

// ---- Names --------------------------------------------------------------------

// The names of the model's columns and rows, as namesBeside reads them once
// the model is read; empty when there are none.
std::vector<std::string> columnNames, rowNames;

// A column's or row's name for a message: its own, else "#N".
std::string columnCalled(int j) {
  if (j < static_cast<int>(columnNames.size()) && !columnNames[j].empty()) return columnNames[j];
  return "#" + std::to_string(j);
}
std::string rowCalled(int i) {
  if (i < static_cast<int>(rowNames.size()) && !rowNames[i].empty()) return rowNames[i];
  return "#" + std::to_string(i);
}

}  // namespace nl

namespace {

// ---- Bounds -----------------------------------------------------------------

// Lower bounds above their upper bounds by rounding (a row of one column
// turned into bounds, say) are made equal (settleBounds); the first pair
// that crosses by more, worded ("column x: 5 > 3"): then the model has no
// feasible point. Empty when none does. A lower bound that stands for
// infinity, or an upper one for minus infinity, leaves no value either.
std::string boundsCross() {
  std::string crossed;
  const auto none = [](double lo, double hi) { return lo == INFINITY || hi == -INFINITY; };
  const auto note = [&](const std::string& what, double lo, double hi) {
    if (!crossed.empty()) return;
    // Each bound in the fewest digits that read back as it.
    char text[80];
    char* at = std::to_chars(text, text + 32, lo).ptr;
    at = std::copy_n(" > ", 3, at);
    at = std::to_chars(at, at + 32, hi).ptr;
    crossed = what + ": " + std::string(text, at);
  };
  for (int j = 0; j < model.columns; ++j)
    if (!settleBounds(model.colLower[j], model.colUpper[j], model.integer[j] != 0) ||
        none(model.colLower[j], model.colUpper[j]))
      note("column " + columnCalled(j), model.colLower[j], model.colUpper[j]);
  for (int i = 0; i < model.rows; ++i)
    if (!settleBounds(model.rowLower[i], model.rowUpper[i], false) ||
        none(model.rowLower[i], model.rowUpper[i]))
      note("row " + rowCalled(i), model.rowLower[i], model.rowUpper[i]);
  return crossed;
}

// ---- Convexity ---------------------------------------------------------------

// Why the model is not known to be convex, by the composition rules over
// its expression graph (Composition.h); empty when it is: the objective
// convex for a minimum (concave for a maximum), every row convex in the
// direction its bounds hold it.
std::string unprovenConvexity() {
  if (model.objectives > 0 && !objectiveFits(bendOf(model.objective), model.maximise))
    return std::string("the objective is not known to be ") +
           (model.maximise ? "concave" : "convex");
  for (int i = 0; i < model.rows; ++i) {
    // Bounds of 1e20 and beyond are none, as the engines take them.
    const bool hasLower = rowLower(i) > -1e20, hasUpper = rowUpper(i) < 1e20;
    if (!rowFits(model.rowBend[i], hasLower, hasUpper))
      return "row " + rowCalled(i) + " is not known to be convex in the direction of " +
             (hasLower && hasUpper ? "its bounds" : "its bound");
  }
  const int abs = model.nonconvexAbsoluteRow();
  if (abs >= 0) return "the absolute values of row " + rowCalled(abs) + " make it not convex";
  return "";
}

// ---- Every column fixed: nothing to optimise, only to check ----------------

bool allColumnsFixed() {
  for (int j = 0; j < model.columns; ++j)
    if (colLower(j) != colUpper(j)) return false;
  return true;
}

// A result of no solver, at the lower bounds of the columns.
Result atLowerBounds() {
  Result r;
  r.x.resize(model.columns);
  for (int j = 0; j < model.columns; ++j) r.x[j] = colLower(j);
  return r;
}

Result checkFixedPoint() {
  Result r = atLowerBounds();
  std::vector<double> c = bodiesAt(r.x.data());
  bool feasible = true;
  for (int j = 0; j < model.columns; ++j)
    if (model.integer[j] && r.x[j] != std::floor(r.x[j])) feasible = false;
  const std::vector<double> unit = rowData(r.x.data(), true);
  for (int i = 0; i < model.rows; ++i) {
    double lo = rowLower(i), hi = rowUpper(i);
    double tol = 1e-9 * (unit[i] + std::fabs(c[i]));
    if (!(c[i] >= lo - tol && c[i] <= hi + tol)) feasible = false;
  }
  if (feasible && model.objectives > 0 && std::isnan(objectiveAt(r.x.data()))) feasible = false;
  if (feasible)
    setOutcome(r, "optimal", 0, "optimal solution; every column is fixed at a feasible point");
  else
    setOutcome(r, "infeasible", 200, "infeasible problem; every column is fixed at a point that breaks the model");
  return r;
}

Result crossedBounds(const std::string& which) {
  Result r = atLowerBounds();
  setOutcome(r, "infeasible", 200, "a lower bound is above its upper bound (" + which + ")");
  return r;
}

// ---- Rows that hold no column ---------------------------------------------

// Such a row's value is a constant: it is checked against the row's bounds
// here and left out of what the engines get.
bool emptyRow(int i) { return !model.rowHasColumns[i]; }

// The first row without columns whose constant value lies outside its
// bounds; empty when there is none.
std::string brokenEmptyRow() {
  std::vector<double> zero(model.columns, 0.0);
  std::vector<double> c;
  for (int i = 0; i < model.rows; ++i) {
    if (!emptyRow(i)) continue;
    if (c.empty()) c = bodiesAt(zero.data());
    const double lo = rowLower(i), hi = rowUpper(i);
    const double tol = 1e-9 * std::max(1.0, std::fabs(c[i]));
    if (!(c[i] >= lo - tol && c[i] <= hi + tol)) {
      char text[80];
      std::snprintf(text, sizeof text, " holds no column and its value %.10g lies outside its bounds",
                    c[i]);
      return "row " + rowCalled(i) + text;
    }
  }
  return "";
}

// ---- Linear and quadratic models: the engine of Problem.h --------------------


// The objective's Hessian as the engine takes it (1/2 x'Qx, Q by columns as
// its lower triangle), over n columns.
void hessianOf(const Polynomial& objective, int n, std::vector<int>& start,
               std::vector<int>& index, std::vector<double>& value) {
  // The terms come sorted by (row, column); the engine wants them by column.
  std::vector<int> count(n + 1, 0);
  for (const QuadraticTerm& t : objective.quadratic) ++count[t.col + 1];
  for (int j = 0; j < n; ++j) count[j + 1] += count[j];
  start = count;
  index.assign(count[n], 0);
  value.assign(count[n], 0.0);
  std::vector<int> next(count.begin(), count.end() - 1);
  for (const QuadraticTerm& t : objective.quadratic) {
    const int at = next[t.col]++;
    index[at] = t.row;
    value[at] = t.row == t.col ? 2.0 * t.coef : t.coef;
  }
}

// The model as the engines take it: the rows that hold columns (rowOf maps
// them back), with their constant parts moved into their bounds, the
// objective's linear and quadratic parts, and for each absolute value c|e|
// of the objective or of a row a column t >= 0 in e's place (c t) with the
// rows t - e >= 0 and t + e >= 0, after the model's own. The convexity of
// what they stand for (convexAbsolute, nonconvexAbsoluteRow) makes t = |e|
// at an optimum, or leaves a row met whenever its t are.
Problem problemOf(std::vector<int>& rowOf) {
  const int n = model.columns;
  const Polynomial& f = model.objective;
  Problem p;
  p.maximise = maximising();
  std::vector<int> row(model.rows, -1);
  rowOf.clear();
  for (int i = 0; i < model.rows; ++i)
    if (!emptyRow(i)) {
      row[i] = static_cast<int>(rowOf.size());
      rowOf.push_back(i);
      p.rowLower.push_back(rowLower(i) - model.rowConstant[i]);
      p.rowUpper.push_back(rowUpper(i) - model.rowConstant[i]);
    }
  const int own = static_cast<int>(rowOf.size());
  // The absolute values, the objective's first, each with its engine row
  // (-1 for the objective).
  std::vector<std::pair<const AbsoluteTerm*, int>> absolute;
  if (model.objectives > 0)
    for (const AbsoluteTerm& t : f.absolute) absolute.emplace_back(&t, -1);
  if (!model.absoluteStart.empty())
    for (int i : rowOf)
      for (int k = model.absoluteStart[i]; k < model.absoluteStart[i + 1]; ++k)
        absolute.emplace_back(&model.absolute[k], row[i]);
  const int extra = static_cast<int>(absolute.size());
  for (const auto& [t, r] : absolute)
    for (int side = 0; side < 2; ++side) {
      p.rowLower.push_back(side == 0 ? t->constant : -t->constant);
      p.rowUpper.push_back(INFINITY);
    }
  // The matrix by columns.
  std::vector<int> count(n + extra + 1, 0);
  for (int i : rowOf)
    for (int k = model.rowStart[i]; k < model.rowStart[i + 1]; ++k) ++count[model.column[k] + 1];
  for (int k = 0; k < extra; ++k) {
    const auto& [t, r] = absolute[k];
    for (const LinearTerm& s : t->linear) count[s.col + 1] += 2;
    count[n + k + 1] += r >= 0 ? 3 : 2;
  }
  for (int j = 0; j < n + extra; ++j) count[j + 1] += count[j];
  p.start.assign(count.begin(), count.end());
  p.index.resize(count[n + extra]);
  p.value.resize(count[n + extra]);
  std::vector<int> next(count.begin(), count.end() - 1);
  auto put = [&](int col, int r, double v) {
    const int at = next[col]++;
    p.index[at] = r;
    p.value[at] = v;
  };
  for (int i : rowOf)
    for (int k = model.rowStart[i]; k < model.rowStart[i + 1]; ++k)
      put(model.column[k], row[i], model.coef[k]);
  for (int k = 0; k < extra; ++k) {
    const auto& [t, r] = absolute[k];
    const int below = own + 2 * k;
    for (const LinearTerm& s : t->linear) {
      put(s.col, below, -s.coef);
      put(s.col, below + 1, s.coef);
    }
    if (r >= 0) put(n + k, r, t->coef);
    put(n + k, below, 1.0);
    put(n + k, below + 1, 1.0);
  }
  p.colLower.resize(n + extra, 0.0);
  p.colUpper.resize(n + extra, INFINITY);
  p.cost.assign(n + extra, 0.0);
  p.integer.assign(n + extra, 0);
  for (int j = 0; j < n; ++j) {
    p.colLower[j] = colLower(j);
    p.colUpper[j] = colUpper(j);
    p.integer[j] = model.integer[j];
  }
  if (model.objectives == 0) return p;
  for (const LinearTerm& t : f.linear) p.cost[t.col] = t.coef;
  for (int k = 0; k < extra; ++k)
    if (absolute[k].second < 0) p.cost[n + k] = absolute[k].first->coef;
  p.offset = f.constant;
  if (!f.quadratic.empty()) hessianOf(f, n + extra, p.qStart, p.qIndex, p.qValue);
  if (!f.quadratic.empty() && f.onlySquares)
    for (const SquareTerm& t : f.written) {
      if (t.coef == 0 || t.form.empty()) continue;
      Problem::Square& q = p.squares.emplace_back();
      for (const LinearTerm& l : t.form) q.cols.push_back(l.col), q.coefs.push_back(l.coef);
    }
  return p;
}

// Gives the result of a point that breaks the model (broken says how; empty
// when it does not): after a limit, no point; otherwise the failure of a
// point that fails the check, its values still written.
void holdPoint(Result& r, const std::string& broken) {
  if (broken.empty()) return;
  r.hasDuals = false;
  if (r.code >= 400) {
    r.x.clear();
    setOutcome(r, "limit", 410, r.message + " without a feasible point");
  } else {
    setOutcome(r, "failure", 510, "the point found fails the check: " + broken);
  }
}

// The first row with absolute values that x breaks, the row itself
// evaluated; empty when there is none.
std::string absoluteRowViolation(const std::vector<double>& x) {
  if (model.absoluteStart.empty()) return "";
  const std::vector<double> unit = rowData(x.data(), true);
  for (int i = 0; i < model.rows; ++i) {
    if (!model.hasAbsolute(i)) continue;
    double size = 0.0;
    const double v = model.rowValue(i, x, &size);
    if (!withinBounds(v, rowLower(i), rowUpper(i), size, unit[i]))
      return boundViolation("row " + rowCalled(i), v, rowLower(i), rowUpper(i), size, unit[i]);
  }
  return "";
}

Result solveWithEngine(const Settings& s) {
  std::vector<int> rowOf;
  Problem p = problemOf(rowOf);
  // Messages name columns and rows as the model does, when its names lie
  // beside the file (lent to the problem while it is solved); without them
  // the problem holds no names at all.
  p.colNames = std::move(columnNames);
  if (!rowNames.empty()) {
    p.rowNames.assign(p.rows(), "");
    for (std::size_t k = 0; k < rowOf.size(); ++k) p.rowNames[k] = rowNames[rowOf[k]];
  }
  Result r = solveProblem(p, s);
  columnNames = std::move(p.colNames);
  // The columns and rows the absolute values added are left out: a
  // reformulated row's dual is the row's own (its bounds are the row's).
  if (!r.x.empty()) r.x.resize(model.columns);
  if (r.hasDuals) {
    std::vector<double> y(model.rows, 0.0);
    for (std::size_t k = 0; k < rowOf.size(); ++k) y[rowOf[k]] = r.y[k];
    r.y = std::move(y);
  }
  // The engine's check held the point against the columns that stand for
  // the rows' absolute values; it is held against the rows themselves.
  if (!r.x.empty() && (r.code < 200 || (r.code >= 400 && r.code < 500)))
    holdPoint(r, absoluteRowViolation(r.x));
  return r;
}

// ---- Ipopt -----------------------------------------------------------------

// An absolute value c|e| of a linear form e, in the objective or in a row
// that is linear beside such values, on the side that keeps it convex: Ipopt
// gets it as the engine does, a column t >= 0 in its place with the rows
// t - e >= 0 and t + e >= 0, so that it meets no kink (at one it takes steps
// too small to cross until its iteration limit). The library still
// evaluates c|e| with the rest of the expression; what Ipopt gets is the
// library's value with c|e| taken out and c t put in, and the same for the
// derivatives (those of |e| are +-1 times e's coefficients, its second
// derivatives 0).
struct Lifted {
  const AbsoluteTerm* term;
  int row;                   // the file's row; -1: the objective
  std::vector<fint> entry;   // for a row: the Jacobian entry of each column of e
};

// The absolute values of the model that Ipopt gets as columns.
std::vector<Lifted> liftedTerms() {
  std::vector<Lifted> lifted;
  if (model.objectives > 0)
    for (const AbsoluteTerm& t : model.objective.absolute)
      if (model.maximise ? t.coef < 0 : t.coef > 0) lifted.push_back({&t, -1, {}});
  if (model.absoluteStart.empty()) return lifted;
  std::unordered_map<int, fint> entryOf;
  for (int i = 0; i < model.rows; ++i) {
    if (!model.hasAbsolute(i) || Cgrad[i] == nullptr) continue;
    const bool hasLower = rowLower(i) > -1e20, hasUpper = rowUpper(i) < 1e20;
    if (hasLower == hasUpper) continue;
    entryOf.clear();
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) entryOf[cg->varno] = cg->goff;
    for (int k = model.absoluteStart[i]; k < model.absoluteStart[i + 1]; ++k) {
      const AbsoluteTerm& t = model.absolute[k];
      if (hasUpper ? !(t.coef > 0) : !(t.coef < 0)) continue;
      Lifted l{&t, i, {}};
      for (const LinearTerm& s : t.linear) {
        const auto at = entryOf.find(s.col);
        if (at == entryOf.end()) break;
        l.entry.push_back(at->second);
      }
      if (l.entry.size() == t.linear.size()) lifted.push_back(std::move(l));
    }
  }
  return lifted;
}

// e's linear part (without its constant) at x.
double linearPart(const AbsoluteTerm& t, const double* x) {
  double v = 0.0;
  for (const LinearTerm& s : t.linear) v += s.coef * x[s.col];
  return v;
}

// The derivative of |e| at e, as the library takes it (1 at 0).
double kinkSlope(double e) { return e < 0 ? -1.0 : 1.0; }

struct IpoptData {
  double sign = 1.0;  // Ipopt minimises sign * objective
  // The absolute values Ipopt gets as columns (liftedTerms), the column of
  // lifted[k] being n_var + k and its two rows m + 2k and m + 2k + 1; and
  // for each of Ipopt's rows of the file, the lifted values it holds.
  std::vector<Lifted> lifted;
  std::vector<std::vector<int>> liftedIn;
  std::vector<real> objWeight;
  std::vector<fint> hessCol;  // column start per column (size n + 1)
  std::vector<fint> hessRow;
  // The rows Ipopt gets (those that hold columns), by their number in the
  // file; the values of all rows are computed into all.
  std::vector<int> rows;
  std::vector<real> all;
  std::vector<real> y;  // the multipliers of all rows, for the Hessian
  // The wall-clock time the run stops at (when timed), and whether it did.
  bool timed = false;
  std::chrono::steady_clock::time_point deadline;
  bool timeUp = false;
};

// Called by Ipopt once an iteration: false ends the run when its time is
// up (Ipopt's own limit counts processor time, not the time that passes).
Bool onIteration(Index, Index, Number, Number, Number, Number, Number, Number, Number, Number,
                 Index, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  if (d->timed && std::chrono::steady_clock::now() >= d->deadline) {
    d->timeUp = true;
    return FALSE;
  }
  return TRUE;
}

// The Hessian's structure as the library set it up; nonzeros -1 before.
struct HessianStructure {
  fint nonzeros = -1;
  std::vector<fint> col, row;
} hessian;

// c t - c|e| of lifted value l at x (the library's c|e| swapped for c t).
double swapped(const Lifted& l, const double* x, int k) {
  const AbsoluteTerm& t = *l.term;
  return t.coef * (x[n_var + k] - std::fabs(t.constant + linearPart(t, x)));
}

Bool evalF(Index, Number* x, Bool, Number* f, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  double v = 0;
  if (!libraryObjective(x, v)) return FALSE;
  for (std::size_t k = 0; k < d->lifted.size(); ++k)
    if (d->lifted[k].row < 0) v += swapped(d->lifted[k], x, static_cast<int>(k));
  *f = d->sign * v;
  return std::isfinite(*f) ? TRUE : FALSE;
}

Bool evalGradF(Index n, Number* x, Bool, Number* g, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  std::fill(g, g + n, 0.0);
  if (n_obj == 0) return TRUE;
  const bool ok = guarded([&] {
    fint ne = 0;
    objgrd(0, x, g, &ne);
    return ne == 0;
  });
  if (!ok) return FALSE;
  for (std::size_t k = 0; k < d->lifted.size(); ++k) {
    const Lifted& l = d->lifted[k];
    if (l.row >= 0) continue;
    const AbsoluteTerm& t = *l.term;
    const double slope = t.coef * kinkSlope(t.constant + linearPart(t, x));
    for (const LinearTerm& s : t.linear) g[s.col] -= slope * s.coef;
    g[n_var + k] = t.coef;
  }
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(g[j])) return FALSE;
    g[j] *= d->sign;
  }
  return TRUE;
}

Bool evalG(Index, Number* x, Bool, Index m, Number* g, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  const int own = static_cast<int>(d->rows.size());
  if (own > 0 && !libraryBodies(x, d->all.data())) return FALSE;
  for (int k = 0; k < own; ++k) {
    g[k] = d->all[d->rows[k]];
    for (int l : d->liftedIn[k]) g[k] += swapped(d->lifted[l], x, l);
    if (!std::isfinite(g[k])) return FALSE;
  }
  for (std::size_t k = 0; k < d->lifted.size(); ++k) {
    const double e = linearPart(*d->lifted[k].term, x), t = x[n_var + k];
    g[own + 2 * k] = t - e;
    g[own + 2 * k + 1] = t + e;
  }
  return std::all_of(g, g + m, [](double v) { return std::isfinite(v); }) ? TRUE : FALSE;
}

// The Jacobian: the library's entries (nzc, at their places), then those of
// the lifted values: each one's column in its row, then its two rows.
Bool evalJacG(Index, Number* x, Bool, Index m, Index nele, Index* iRow, Index* jCol,
              Number* values, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  const int own = static_cast<int>(d->rows.size());
  if (values == nullptr) {
    // Rows without columns have no entries: the entries' places stay.
    for (int k = 0; k < own; ++k)
      for (cgrad* cg = Cgrad[d->rows[k]]; cg; cg = cg->next) {
        iRow[cg->goff] = k;
        jCol[cg->goff] = cg->varno;
      }
    Index at = static_cast<Index>(nzc);
    for (int k = 0; k < own; ++k)
      for (int l : d->liftedIn[k]) iRow[at] = k, jCol[at++] = n_var + l;
    for (std::size_t k = 0; k < d->lifted.size(); ++k)
      for (int side = 0; side < 2; ++side) {
        const Index row = own + static_cast<Index>(2 * k) + side;
        iRow[at] = row, jCol[at++] = n_var + static_cast<Index>(k);
        for (const LinearTerm& s : d->lifted[k].term->linear) iRow[at] = row, jCol[at++] = s.col;
      }
    return TRUE;
  }
  if (m == 0) return TRUE;
  const bool ok = own == 0 || guarded([&] {
    fint ne = 0;
    jacval(x, values, &ne);
    return ne == 0;
  });
  if (!ok) return FALSE;
  Index at = static_cast<Index>(nzc);
  for (int k = 0; k < own; ++k)
    for (int l : d->liftedIn[k]) {
      const Lifted& lifted = d->lifted[l];
      const AbsoluteTerm& t = *lifted.term;
      const double slope = t.coef * kinkSlope(t.constant + linearPart(t, x));
      for (std::size_t s = 0; s < t.linear.size(); ++s)
        values[lifted.entry[s]] -= slope * t.linear[s].coef;
      values[at++] = t.coef;
    }
  for (const Lifted& l : d->lifted)
    for (const double side : {-1.0, 1.0}) {
      values[at++] = 1.0;
      for (const LinearTerm& s : l.term->linear) values[at++] = side * s.coef;
    }
  return std::all_of(values, values + nele, [](double v) { return std::isfinite(v); }) ? TRUE
                                                                                      : FALSE;
}

// The library's Hessian: the lifted values add no second derivatives.
Bool evalH(Index, Number* x, Bool, Number objFactor, Index, Number* lambda, Bool,
           Index nele, Index* iRow, Index* jCol, Number* values, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  const int m = static_cast<int>(d->rows.size());
  if (values == nullptr) {
    // The library gives the upper triangle by columns; Ipopt takes the lower.
    for (int col = 0; col < n_var; ++col)
      for (fint k = d->hessCol[col]; k < d->hessCol[col + 1]; ++k) {
        iRow[k] = col;
        jCol[k] = d->hessRow[k];
      }
    return TRUE;
  }
  // The Hessian needs the function values at x computed first.
  double f = 0;
  if (!libraryObjective(x, f)) return FALSE;
  std::fill(d->y.begin(), d->y.end(), 0.0);
  if (m > 0) {
    if (!libraryBodies(x, d->all.data())) return FALSE;
    for (int k = 0; k < m; ++k) d->y[d->rows[k]] = lambda[k];
  }
  real* ow = nullptr;
  if (n_obj > 0) {
    d->objWeight[0] = d->sign * objFactor;
    ow = d->objWeight.data();
  }
  real* y = m > 0 ? d->y.data() : nullptr;
  const bool ok = guarded([&] {
    sphes(values, -1, ow, y);
    return true;
  });
  return ok && std::all_of(values, values + nele, [](double v) { return std::isfinite(v); })
             ? TRUE
             : FALSE;
}

char* word(const char* s) { return const_cast<char*>(s); }

// The iterations a run of Ipopt may take: max_iter when the words set it,
// else the program's own limit (fewer for each of the several starts of a
// model not known to be convex: a run that needs more is most often
// cycling at a kink, and the other starts go on).
bool iterationsAsked(const Settings& s) {
  return std::any_of(s.ipoptWords.begin(), s.ipoptWords.end(),
                     [](const auto& w) { return w.first == "max_iter"; });
}
int ownIterationLimit() { return uncertain ? 1000 : 3000; }

// The words of a run stopped on its iteration limit: the one asked for, or
// Ipopt's own, which no one set.
std::string iterationStop(const Settings& s) {
  if (iterationsAsked(s)) return "iteration limit reached (max_iter)";
  return "stopped at Ipopt's own iteration limit of " + std::to_string(ownIterationLimit()) +
         " iterations";
}

// Whether a linear row of the model is dense beside the others (denseLines,
// over the columns' and rows' linear entries).
bool denseLinearRows() {
  std::vector<std::size_t> entries(static_cast<std::size_t>(model.columns) + model.rows, 1);
  for (int i = 0; i < model.rows; ++i)
    for (int k = model.rowStart[i]; k < model.rowStart[i + 1]; ++k) {
      ++entries[model.column[k]];
      ++entries[static_cast<std::size_t>(model.columns) + i];
    }
  return denseLines(entries);
}

// The same options as every run gets them: no options file from the
// working directory, the output level, tolerances, limits, the ordering of
// MUMPS where a row is dense, its scaling where absolute values are
// columns (lifted), the words.
void setIpoptOptions(IpoptProblem p, const Settings& s, bool lifted) {
  AddIpoptStrOption(p, word("option_file_name"), word(""));
  AddIpoptIntOption(p, word("print_level"), s.log ? 5 : 0);
  AddIpoptStrOption(p, word("sb"), word("yes"));
  AddIpoptNumOption(p, word("tol"), 1e-10);
  AddIpoptIntOption(p, word("max_iter"), ownIterationLimit());
  // Keep the answer inside the original bounds rather than 1e-8 outside them.
  AddIpoptNumOption(p, word("bound_relax_factor"), 0.0);
  // Bounds below 1e20 in magnitude are bounds (Ipopt's default drops them
  // from 1e19 on).
  AddIpoptNumOption(p, word("nlp_lower_bound_inf"), -1e20);
  AddIpoptNumOption(p, word("nlp_upper_bound_inf"), 1e20);
  if (nlc == 0 && nlo == 0) {
    AddIpoptStrOption(p, word("jac_c_constant"), word("yes"));
    AddIpoptStrOption(p, word("jac_d_constant"), word("yes"));
    AddIpoptStrOption(p, word("hessian_constant"), word("yes"));
  }
  const bool dense = denseLinearRows();
  if (dense) AddIpoptIntOption(p, word("mumps_pivot_order"), 6);
  // At a kink of |e| its column t sits on its bound 0 with both its rows
  // t - e >= 0 and t + e >= 0 tight: three constraints meet where two
  // columns move, and as the barrier goes to 0 MUMPS's own scaling of that
  // system leaves small pivots it puts off to later fronts, which grow with
  // the model (beside a dense row, 20,000 such values took minutes in the
  // last iterations). Its iterative row and column scaling keeps them.
  if (lifted) AddIpoptIntOption(p, word("mumps_scaling"), 8);
  static bool told = false;
  for (const auto& [key, value] : s.ipoptWords) {
    if (dense && orderingFailsBesideDenseRows(key, value)) {
      if (!told)
        std::printf("pelmora: %s=%s is not used: the model has a dense row, on which that "
                    "ordering fails; 6 is used\n",
                    key.c_str(), value.c_str());
      told = true;
      continue;
    }
    setIpoptOption(p, key, value);
  }
}

// Ipopt's status in words and result codes; every answer it gives is a
// local one, the optimum only where the model is shown convex.
void ipoptOutcome(Result& r, ApplicationReturnStatus st) {
  switch (st) {
    case Solve_Succeeded:
      // A local optimum of a convex model is its optimum.
      setOutcome(r, "optimal", 0,
                 uncertain ? "locally optimal solution" : "optimal solution of a convex model");
      break;
    case Solved_To_Acceptable_Level:
      setOutcome(r, "acceptable", 100, "locally optimal solution, to an acceptable level");
      break;
    case Search_Direction_Becomes_Too_Small:
      setOutcome(r, "acceptable", 100,
                 "locally optimal solution, not confirmed: the steps became too small");
      break;
    case Feasible_Point_Found:
      setOutcome(r, "acceptable", 100, "a feasible point, not shown to be locally optimal");
      break;
    case Infeasible_Problem_Detected:
      setOutcome(r, "failure", kNoFeasiblePointCode,
                 "no feasible point found from this start; the model may still be feasible");
      break;
    case Diverging_Iterates:
      setOutcome(r, "unbounded", 300, "diverging iterates (unbounded?)");
      break;
    case Maximum_Iterations_Exceeded:
      setOutcome(r, "limit", 400, "iteration limit reached");
      break;
    case Maximum_CpuTime_Exceeded:
      setOutcome(r, "limit", 400, "time limit reached");
      break;
    case User_Requested_Stop:
      setOutcome(r, "failure", 500, "Ipopt was stopped");
      break;
    case Restoration_Failed:
      setOutcome(r, "failure", 500,
                 "no step toward a feasible point could be found from the point reached "
                 "(Ipopt's restoration failed)");
      break;
    case Error_In_Step_Computation:
      setOutcome(r, "failure", 500, "the step could not be computed at the point reached");
      break;
    case Not_Enough_Degrees_Of_Freedom:
      setOutcome(r, "failure", 500, "more equality rows than free columns");
      break;
    case Invalid_Problem_Definition:
      setOutcome(r, "failure", 500, "the problem is not one Ipopt takes");
      break;
    case Invalid_Option:
      setOutcome(r, "failure", 500, "an option has a value Ipopt does not take");
      break;
    case Invalid_Number_Detected:
      setOutcome(r, "failure", 500, "a function was evaluated where it is not defined");
      break;
    case Insufficient_Memory:
      setOutcome(r, "failure", 500, "Ipopt ran out of memory");
      break;
    case Unrecoverable_Exception:
    case NonIpopt_Exception_Thrown:
    case Internal_Error:
      setOutcome(r, "failure", 500, "Ipopt stopped on an error of its own");
      break;
    default:
      setOutcome(r, "failure", 500, "Ipopt status " + std::to_string(static_cast<int>(st)));
  }
}

}  // namespace

namespace nl {

// The objective's gradient at x as stated; empty when it cannot be
// evaluated.
std::vector<double> objectiveGradient(const std::vector<double>& x) {
  if (model.objectives == 0 || !libraryRead) return {};
  std::vector<double> g(model.columns, 0.0);
  real* xv = const_cast<real*>(x.data());
  const bool ok = guarded([&] {
    fint ne = 0;
    objgrd(0, xv, g.data(), &ne);
    return ne == 0;
  });
  return ok ? g : std::vector<double>{};
}

}  // namespace nl

namespace {

// The factor a size of the data (its largest coefficient or derivative)
// is given to Ipopt by: below 1e-2 the power of two that lifts it to
// between 1 and 2; above 100 what brings it to 100, as Ipopt's own scaling
// does; else, and for no size, 1.
double unitFactor(double size) {
  if (!(size > 0) || !std::isfinite(size) || (size >= 1e-2 && size <= 1e2)) return 1.0;
  return size < 1e-2 ? std::ldexp(1.0, -std::ilogb(size)) : 100 / size;
}

// Ipopt's tolerances are absolute: the objective and each of the m rows it
// gets (by their number in the file) are passed multiplied by the factor
// that brings their data, at the start x0, near 1 (unitFactor), so that a
// row or an objective times 1e-7 is solved as the model itself is. The data are a
// row's coefficients and its derivatives at x0 (its bounds where both are
// 0), the objective's its coefficients and gradient. False, with no
// factors given, where every one is 1.
bool scaledForIpopt(IpoptProblem p, const std::vector<int>& rows, int lifted,
                    const std::vector<double>& x0) {
  const std::vector<double> unit = rowData(x0.data(), false);
  std::vector<double> g(rows.size() + 2 * static_cast<std::size_t>(lifted), 1.0);
  bool any = false;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int i = rows[k];
    double size = unit[i];
    if (!(size > 0))
      for (const double b : {rowLower(i), rowUpper(i)})
        if (std::isfinite(b)) size = std::max(size, std::fabs(b));
    g[k] = unitFactor(size);
    any = any || g[k] != 1.0;
  }
  double objective = 0.0;
  if (model.objectives > 0) {
    for (const LinearTerm& t : model.objective.linear)
      objective = std::max(objective, std::fabs(t.coef));
    for (const QuadraticTerm& t : model.objective.quadratic)
      objective = std::max(objective, std::fabs(t.coef));
    for (const double d : objectiveGradient(x0))
      if (std::isfinite(d)) objective = std::max(objective, std::fabs(d));
  }
  const double f = unitFactor(objective);
  if (!any && f == 1.0) return false;
  SetIpoptProblemScaling(p, f, nullptr, g.data());
  AddIpoptStrOption(p, word("nlp_scaling_method"), word("user-scaling"));
  return true;
}

// One run of Ipopt from the point x0, stopped after timeLeft seconds of
// wall-clock time (none: 0); timeUp tells whether it stopped on the time.
Result solveIpopt(const Settings& s, const std::vector<double>& x0, double timeLeft,
                  bool& timeUp) {
  IpoptData d;
  if (timeLeft > 0) {
    d.timed = true;
    d.deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(timeLeft));
  }
  for (int i = 0; i < n_con; ++i)
    if (Cgrad[i] != nullptr) d.rows.push_back(i);
  d.all.assign(n_con, 0.0);
  d.y.assign(n_con, 0.0);
  const int n = n_var, m = static_cast<int>(d.rows.size());
  d.sign = maximising() ? -1.0 : 1.0;
  if (n_obj > 0) d.objWeight.assign(n_obj, 0.0);
  Result r;
  r.solver = "ipopt";
  // The Hessian's structure, set up once for every run on the model.
  if (hessian.nonzeros < 0) {
    fint nnzH = -1;
    const bool setUp = guarded([&] {
      nnzH = sphsetup(-1, n_obj > 0 ? 1 : 0, m > 0 ? 1 : 0, 1);
      return true;
    });
    if (!setUp || nnzH < 0) {
      setOutcome(r, "failure", 500, "the Hessian's structure could not be set up");
      return r;
    }
    if (sputinfo != nullptr) {
      hessian.col.assign(sputinfo->hcolstarts, sputinfo->hcolstarts + n + 1);
      hessian.row.assign(sputinfo->hrownos, sputinfo->hrownos + nnzH);
    } else {
      hessian.col.assign(n + 1, 0);
    }
    hessian.nonzeros = nnzH;
  }
  const fint nnzH = hessian.nonzeros;
  d.hessCol = hessian.col;
  d.hessRow = hessian.row;

  // The lifted absolute values: a column each, after the model's, starting
  // at |e| there, and two rows each, after the model's.
  d.lifted = liftedTerms();
  d.liftedIn.assign(m, {});
  std::vector<int> place(n_con, -1);
  for (int k = 0; k < m; ++k) place[d.rows[k]] = k;
  Index entries = static_cast<Index>(nzc);
  for (std::size_t k = 0; k < d.lifted.size(); ++k) {
    const Lifted& l = d.lifted[k];
    if (l.row >= 0) {
      d.liftedIn[place[l.row]].push_back(static_cast<int>(k));
      ++entries;
    }
    entries += 2 * static_cast<Index>(l.term->linear.size() + 1);
  }
  const int lifted = static_cast<int>(d.lifted.size());
  const int columns = n + lifted, rows = m + 2 * lifted;
  std::vector<double> xl(columns, 0.0), xu(columns, INFINITY), gl(rows, 0.0), gu(rows, INFINITY);
  for (int j = 0; j < n; ++j) xl[j] = colLower(j), xu[j] = colUpper(j);
  for (int k = 0; k < m; ++k) gl[k] = rowLower(d.rows[k]), gu[k] = rowUpper(d.rows[k]);
  r.x = x0;
  r.x.resize(columns);
  for (int k = 0; k < lifted; ++k) {
    const AbsoluteTerm& t = *d.lifted[k].term;
    gl[m + 2 * k] = t.constant;
    gl[m + 2 * k + 1] = -t.constant;
    r.x[n + k] = std::fabs(t.constant + linearPart(t, x0.data()));
  }

  IpoptProblem p = CreateIpoptProblem(columns, xl.data(), xu.data(), rows, gl.data(), gu.data(),
                                      entries, static_cast<Index>(nnzH), 0, evalF, evalG,
                                      evalGradF, evalJacG, evalH);
  if (p == nullptr) {
    setOutcome(r, "failure", 500, "Ipopt refused the problem dimensions");
    r.x.resize(n);
    return r;
  }
  scaledForIpopt(p, d.rows, lifted, x0);
  setIpoptOptions(p, s, !d.lifted.empty());
  SetIntermediateCallback(p, onIteration);
  std::vector<double> lambda(rows, 0.0);
  double f = 0.0;
  ApplicationReturnStatus st;
  {
    // Ipopt talks on standard output only in its log.
    std::optional<StdoutAside> quiet;
    if (!s.log) quiet.emplace();
    st = IpoptSolve(p, r.x.data(), nullptr, &f, rows > 0 ? lambda.data() : nullptr, nullptr,
                    nullptr, &d);
  }
  FreeIpoptProblem(p);
  r.x.resize(n);

  // Ipopt's Lagrangian is sign*f + lambda.g; AMPL's duals satisfy grad f = y.grad g.
  // Rows left out have the dual 0.
  r.hasDuals = true;
  r.y.assign(n_con, 0.0);
  for (int k = 0; k < m; ++k) r.y[d.rows[k]] = -d.sign * lambda[k];
  ipoptOutcome(r, st);
  if (st == Maximum_Iterations_Exceeded) r.message = iterationStop(s);
  timeUp = st == Maximum_CpuTime_Exceeded || (st == User_Requested_Stop && d.timeUp);
  if (timeUp) setOutcome(r, "limit", 400, "time limit reached");
  return r;
}

}  // namespace

namespace nl {

// The first column bound or row the point of Ipopt breaks, rows evaluated
// through the library; empty when it meets them all.
std::string nonlinearViolation(const std::vector<double>& x) {
  for (int j = 0; j < model.columns; ++j)
    if (!withinBounds(x[j], colLower(j), colUpper(j), 1.0))
      return boundViolation("column " + columnCalled(j), x[j], colLower(j), colUpper(j), 1.0);
  const std::vector<double> c = bodiesAt(x.data());
  std::vector<double> size(model.rows, 0.0);
  for (int i = 0; i < model.rows; ++i) {
    size[i] = std::fabs(c[i]);
    // A row linear beside its absolute values has its terms in our reading.
    if (model.rowBend[i] == Bend::kAffine) model.rowValue(i, x, &size[i]);
  }
  std::vector<double> unit = rowData(x.data(), true);
  // A nonlinear row's derivatives say what its terms move by only near x
  // (sqrt's grows without end at 0): its floor is no more than 1 and its
  // own size.
  for (int i = 0; i < model.rows; ++i)
    if (model.rowBend[i] != Bend::kAffine) {
      double most = std::max(1.0, std::fabs(c[i]));
      for (const double b : {rowLower(i), rowUpper(i)})
        if (std::isfinite(b)) most = std::max(most, std::fabs(b));
      unit[i] = std::min(unit[i], most);
    }
  for (int i = 0; i < model.rows; ++i)
    if (!withinBounds(c[i], rowLower(i), rowUpper(i), size[i], unit[i]))
      return boundViolation("row " + rowCalled(i), c[i], rowLower(i), rowUpper(i), size[i],
                            unit[i]);
  if (model.objectives > 0 && std::isnan(objectiveAt(x.data())))
    return "the objective cannot be evaluated there";
  return "";
}

}  // namespace nl

namespace {

// Checks the point of a run that reached one.
void checkIpoptPoint(Result& r, const Settings& s) {
  if (r.x.empty()) return;
  if (s.alterPoint) s.alterPoint(r.x);
  if (r.code < 200 || (r.code >= 400 && r.code < 500)) holdPoint(r, nonlinearViolation(r.x));
  if (r.code >= 200 && r.code < 300) r.x.clear();
}

// ---- Starts -----------------------------------------------------------------

// The span a column's starts are taken from: its bounds, or 10 beyond the
// bound it has (or beyond 0).
std::pair<double, double> span(int j) {
  const double lo = colLower(j), hi = colUpper(j);
  const bool hasLo = lo > -1e20, hasHi = hi < 1e20;
  const double a = hasLo ? lo : (hasHi ? std::min(hi, 0.0) - 10.0 : -10.0);
  const double b = hasHi ? hi : (hasLo ? std::max(lo, 0.0) + 10.0 : 10.0);
  return {a, b};
}

// A corner of the columns' spans: pattern 0 all low sides, 1 all high, 2
// and 3 alternating; with up to three columns, pattern c is the corner
// whose bits it gives; beyond the patterns, sides drawn from seed.
std::vector<double> corner(std::size_t c, unsigned long& seed) {
  const int n = model.columns;
  std::vector<double> x(n);
  for (int j = 0; j < n; ++j) {
    bool high;
    if (n <= 3 && c < (std::size_t{1} << n)) {
      high = (c >> j) & 1;
    } else if (c < 4) {
      high = c == 1 || (c == 2 && j % 2 == 0) || (c == 3 && j % 2 == 1);
    } else {
      seed = seed * 6364136223846793005UL + 1442695040888963407UL;
      high = (seed >> 33) & 1;
    }
    const auto [a, b] = span(j);
    x[j] = high ? b : a;
  }
  return x;
}

// The starts of Ipopt's runs, up to count, each once. For a model that
// may have other local optima: the file's start values, the middle of the
// bounds and their corners (all of them for up to three columns). For
// the others, where a run from the file's start failed: the same moved
// into the bounds' interior (where functions such as sqrt have
// derivatives), the middle, two corners.
std::vector<std::vector<double>> startPoints(std::size_t count, bool manyOptima) {
  const int n = model.columns;
  std::vector<std::vector<double>> starts;
  const auto add = [&](std::vector<double> x) {
    if (starts.size() < count && std::find(starts.begin(), starts.end(), x) == starts.end())
      starts.push_back(std::move(x));
  };
  std::vector<double> inside = model.start, middle(n);
  for (int j = 0; j < n; ++j) {
    const double lo = colLower(j), hi = colUpper(j);
    const double room = lo > -1e20 && hi < 1e20 ? (hi - lo) / 4 : INFINITY;
    if (lo > -1e20)
      inside[j] = std::max(inside[j], lo + std::min(1e-2 * std::max(1.0, std::fabs(lo)), room));
    if (hi < 1e20)
      inside[j] = std::min(inside[j], hi - std::min(1e-2 * std::max(1.0, std::fabs(hi)), room));
    if (lo == hi) inside[j] = lo;
    const auto [a, b] = span(j);
    middle[j] = (a + b) / 2;
  }
  unsigned long seed = 12345;
  add(model.start);
  if (!manyOptima) add(inside);
  add(middle);
  // Corners until there are enough starts (a few more tries than starts,
  // as corners may repeat).
  for (std::size_t c = 0; starts.size() < count && c < 4 * count; ++c) add(corner(c, seed));
  return starts;
}

std::string startsText(int n) { return std::to_string(n) + (n == 1 ? " start" : " starts"); }

bool better(const Result& a, const Result& b) {
  const double fa = objectiveAt(a.x.data()), fb = objectiveAt(b.x.data());
  return maximising() ? fa > fb : fa < fb;
}

// ---- The starts ---------------------------------------------------------------

// The best point the starts have found so far, for the watchdog
// (Watchdog.h) to give when it ends a run that does not stop at the limit:
// its values and objective, under a lock.
std::mutex bestLock;
bool bestKnown = false;
std::vector<double> bestX;
double bestObjective = NAN;

void keepBest(const Result& r) {
  const double f = objectiveAt(r.x.data());
  std::lock_guard hold(bestLock);
  bestX = r.x;
  bestObjective = f;
  bestKnown = true;
}

// Ipopt from the file's start. For a convex model, from others only where
// that run ends without a point that passes the check (no feasible point
// found, an evaluation error, a failed step); its answer is the optimum.
// For a model not known to be convex, from every start (a run that ends on
// the iteration limit does not end them), and the best locally optimal
// point is the answer, "solved but uncertain". The time limit ends the
// starts, with the best point found as a limit result.
Result multistartIpopt(const Settings& s) {
  // The time limit counts from the program's start (the settings' deadline).
  const auto begin = std::chrono::steady_clock::now();
  const auto timeLeft = [&] {
    if (s.timeLimit <= 0) return 0.0;
    if (s.deadline != std::chrono::steady_clock::time_point{}) {
      const std::chrono::duration<double> left = s.deadline - std::chrono::steady_clock::now();
      return std::max(left.count(), 1e-3);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
    return std::max(s.timeLimit - spent.count(), 1e-3);
  };
  const std::size_t count = uncertain ? (model.columns <= 100 ? 8 : 4) : 5;
  const std::vector<std::vector<double>> starts = startPoints(count, uncertain);
  // best: the best locally optimal point; stopped: the best point of a run
  // that ended on its iteration limit.
  // met: the best point of a run that failed (its restoration, say, where
  // a derivative is infinite) at a point that meets the model.
  Result best, stopped, failure, met;
  bool found = false, wasStopped = false, failed = false, noPoint = false, wasMet = false;
  // A run stopped on its iteration limit before it reached a point that
  // meets the model: the next start may reach one.
  bool stoppedOutside = false;
  int tried = 0;
  const auto bestOf = [&](Result& into, bool& known, Result&& r) {
    if (known && !better(r, into)) return;
    into = std::move(r);
    known = true;
    if (!found || &into == &best) keepBest(into);
  };
  for (const std::vector<double>& x0 : starts) {
    if (tried > 0 && s.timeLimit > 0 && timeLeft() <= 1e-3) break;
    bool timeUp = false;
    Result r = solveIpopt(s, x0, timeLeft(), timeUp);
    ++tried;
    checkIpoptPoint(r, s);
    if (r.code < 200 || r.code == 300 || r.code == 400) {
      settleRunaway(r);
      if (r.code == 300 || r.code == 500) return r;
    }
    if (r.code < 200) {
      if (!uncertain) return r;
      bestOf(best, found, std::move(r));
      continue;
    }
    if (r.code == 400 && !timeUp && uncertain) {
      // The iteration limit (at a kink of abs, say): other starts go on.
      bestOf(stopped, wasStopped, std::move(r));
      continue;
    }
    if (r.code == 410 && !timeUp) {
      stoppedOutside = true;
      continue;
    }
    if (r.code >= 400 && r.code < 500) {
      if (!found && !wasStopped) return r;
      // Stopped on a limit after other starts: the best point of all, as a
      // point of a search stopped on a limit.
      Result& kept = found ? best : stopped;
      if (r.code == 400 && better(r, kept)) kept.x = std::move(r.x);
      kept.hasDuals = false;
      setOutcome(kept, "limit", 400,
                 r.message + " after " + startsText(tried) + "; the best point found is given");
      return std::move(kept);
    }
    noPoint = noPoint || r.code == kNoFeasiblePointCode;
    if (r.code == 500 && !r.x.empty() && nonlinearViolation(r.x).empty()) {
      Result point = r;
      bestOf(met, wasMet, std::move(point));
    }
    if (!failed) failure = std::move(r);
    failed = true;
  }
  if (found) {
    best.code = kNonconvexCode;
    best.status = "acceptable";
    best.message = "locally optimal solution, the best from " + startsText(tried) +
                   "; the model is not known to be convex (" + uncertainWhy +
                   "), so a better one may exist";
    return best;
  }
  if (wasMet && (!wasStopped || better(met, stopped))) {
    met.hasDuals = false;
    setOutcome(met, "acceptable", 100,
               "a feasible point, not shown to be locally optimal: no start of " +
                   std::to_string(tried) + " ended at a locally optimal point (" +
                   met.message + ")");
    return met;
  }
  if (wasStopped) {
    stopped.hasDuals = false;
    setOutcome(stopped, "limit", 400,
               iterationStop(s) + "; no start of " + std::to_string(tried) +
                   " ended at a locally optimal point; the best point found is given");
    return stopped;
  }
  if (stoppedOutside) {
    // No start found a point that meets the model, and not every one
    // failed: a stop on the limit, without values.
    Result r;
    r.solver = "ipopt";
    setOutcome(r, "limit", 410,
               iterationStop(s) + "; no feasible point found from any of " +
                   startsText(tried));
    return r;
  }
  if (noPoint) {
    Result r;
    r.solver = "ipopt";
    setOutcome(r, "failure", kNoFeasiblePointCode,
               "no feasible point found from " + startsText(tried) +
                   "; the model may still be feasible");
    return r;
  }
  if (tried > 1) failure.message += "; " + startsText(tried) + " tried";
  return failure;
}

Result checkedIpopt(const Settings& s) {
  // The library's own words on an evaluation error are not the program's:
  // the result tells what happened.
  std::FILE* const quiet = std::fopen("/dev/null", "w");
  std::FILE* const saved = Stderr;
  if (quiet != nullptr) Stderr = quiet;
  Result r = multistartIpopt(s);
  Stderr = saved;
  if (quiet != nullptr) std::fclose(quiet);
  return r;
}

// ---- The file the library reads ----------------------------------------

// The stub the solution file is named by (the model file without ".nl").
std::string solutionStub;

// The one copy of the run, removed also when the program ends before the
// library opened it.
PrivateCopy* liveCopy = nullptr;
void removeLiveCopy() {
  if (liveCopy != nullptr) liveCopy->remove();
}

// The library's reading of the header, count by count, against the
// check's; the first that differs named, empty when none does.
std::string countsDiffer(const NlCounts& c) {
  const std::pair<const char*, std::pair<long, long>> pairs[] = {
      {"columns", {n_var, c.columns}},    {"rows", {n_con, c.rows}},
      {"objectives", {n_obj, c.objectives}}, {"ranges", {nranges, c.ranges}},
      {"equations", {n_eqn, c.equations}},  {"logical rows", {n_lcon, c.logicalRows}},
      {"nonlinear rows", {nlc, c.nonlinearRows}}, {"nonlinear objectives", {nlo, c.nonlinearObjectives}},
      // The library counts the nonlinear conditions among all.
      {"complementarity conditions", {n_cc, c.complementarity + c.nonlinearComplementarity}},
      {"nonlinear complementarity conditions", {nlcc, c.nonlinearComplementarity}},
      {"nonlinear network rows", {nlnc, c.nonlinearNetworkRows}}, {"linear network rows", {lnc, c.linearNetworkRows}},
      {"nonlinear columns in rows", {nlvc, c.nonlinearInRows}},
      {"nonlinear columns in objectives", {nlvo, c.nonlinearInObjectives}},
      {"nonlinear columns in both", {nlvb, c.nonlinearInBoth}}, {"network columns", {nwv, c.networkColumns}},
      {"binary columns", {nbv, c.binaries}}, {"integer columns", {niv, c.integers}},
      {"nonlinear integer columns in both", {nlvbi, c.nonlinearIntegersInBoth}},
      {"nonlinear integer columns in rows", {nlvci, c.nonlinearIntegersInRows}},
      {"nonlinear integer columns in objectives", {nlvoi, c.nonlinearIntegersInObjectives}},
      {"Jacobian nonzeros", {nzc, c.jacobianNonzeros}}, {"gradient nonzeros", {nzo, c.gradientNonzeros}},
      {"comb", {comb, c.definedInBoth}}, {"comc", {comc, c.definedInRows}}, {"como", {como, c.definedInObjectives}},
      {"comc1", {comc1, c.definedInOneRow}}, {"como1", {como1, c.definedInOneObjective}}};
  for (const auto& [what, values] : pairs)
    if (values.first != values.second)
      return std::string("the library read ") + std::to_string(values.first) + " " + what +
             " where the checked header has " + std::to_string(values.second);
  return "";
}

// The library opens the private copy of the checked text and reads its
// header; what it read has to be what was checked.
FILE* openCopy(const std::string& file, bool declareIis, const NlCounts& counts,
               std::string& error) {
  solutionStub = file.substr(0, file.size() - 3);
  PrivateCopy copy;
  std::string reason;
  liveCopy = &copy;
  static const bool registered = std::atexit(removeLiveCopy) == 0;
  (void)registered;
  const auto refuse = [&](const std::string& why) -> FILE* {
    liveCopy = nullptr;
    error = "cannot read " + file + ": " + why;
    std::string().swap(fileText);
    return nullptr;
  };
  if (!copy.make(fileText, reason)) return refuse(reason);
  // No function library is ever loaded ("-": none, whatever the
  // environment names).
  static char noLibraries[] = "-";
  i_option_ASL = noLibraries;
  asl = ASL_alloc(ASL_read_pfgh);
  if (asl == nullptr) return refuse("cannot allocate the reader");
  return_nofile = 1;
  if (declareIis) suf_declare(iisDecl, 1);
  const std::string stub = copy.stub();
  FILE* nl = jac0dim(const_cast<char*>(stub.c_str()), static_cast<ftnlen>(stub.size()));
  copy.remove();
  liveCopy = nullptr;
  if (nl == nullptr) return refuse("cannot open its private copy");
  struct stat st {};
  if (::fstat(fileno(nl), &st) != 0 || !copy.sameFile(st)) {
    std::fclose(nl);
    return refuse("the library opened another file than its private copy");
  }
  if (const std::string differ = countsDiffer(counts); !differ.empty()) {
    std::fclose(nl);
    return refuse(differ);
  }
  // The library's messages name the model file, as its name for it. It
  // puts a suffix in place of ".nl" at stub_end to open a file beside it:
  // the name has room for the longest. The names files it would open so
  // (on an evaluation error) are read by the program, checked, never by the
  // library: it is told the file has no names.
  static std::vector<char> libraryName;
  libraryName.assign(file.begin(), file.end());
  libraryName.resize(file.size() + 8, '\0');
  filename = libraryName.data();
  stub_end = filename + file.size() - 3;
  headerNames = {maxrownamelen, maxcolnamelen};
  maxrownamelen = 0;
  maxcolnamelen = 0;
  return nl;
}

}  // namespace

double colLower(int j) { return model.colLower[j]; }
double colUpper(int j) { return model.colUpper[j]; }
double rowLower(int i) { return model.rowLower[i]; }
double rowUpper(int i) { return model.rowUpper[i]; }

double objectiveAt(const double* x) {
  if (model.objectives == 0) return 0.0;
  if (objectiveOurs()) {
    const std::vector<double> v(x, x + model.columns);
    return model.objective.at(v);
  }
  double f = NAN;
  if (!libraryRead || !libraryObjective(x, f)) return NAN;
  return f;
}

std::vector<double> bodiesAt(const double* x) {
  std::vector<double> c(model.rows, NAN);
  if (model.rows == 0) return c;
  if (rowsOurs()) {
    const std::vector<double> v(x, x + model.columns);
    for (int i = 0; i < model.rows; ++i) c[i] = model.rowValue(i, v);
    return c;
  }
  if (!libraryRead) return c;
  std::vector<real> out(model.rows, 0.0);
  if (libraryBodies(x, out.data())) std::copy(out.begin(), out.end(), c.begin());
  return c;
}

FILE* openModel(const char* path, bool declareIis, std::string& error) {
  // The file: the path, with ".nl" added when it lacks it. It is read once
  // and checked whole; the library reads a private copy of what was
  // checked, never the file again by its name.
  std::string file = path;
  if (!file.ends_with(".nl")) file += ".nl";
  fileText.clear();
  if (!readFileText(file, fileText, error, &fileRead)) return nullptr;
  NlCounts counts;
  const std::string reason = checkNlText(fileText, &counts);
  if (reason.empty()) {
    return openCopy(file, declareIis, counts, error);
  }
  error = "cannot read " + file + ": " + reason;
  std::string().swap(fileText);
  return nullptr;
}

bool readModel(FILE* nl, const char* path, std::string& error, Reading reading,
               std::chrono::steady_clock::time_point deadline) {
  libraryRead = toEngine = uncertain = timeUp = false;
  uncertainWhy.clear();
  hessian = HessianStructure{};
  std::string reason;
  // The time limit counts from the program's start: the reading and the
  // convexity test look at the clock too.
  const std::function<bool()> late = [&] {
    if (deadline == std::chrono::steady_clock::time_point{} ||
        std::chrono::steady_clock::now() < deadline)
      return false;
    timeUp = true;
    return true;
  };
  const bool read = readNl(fileText, model, reason, late);
  std::string().swap(fileText);
  if (!read) {
    std::fclose(nl);
    error = "cannot read " + std::string(path) + ": " + reason;
    return false;
  }
  columnNames.clear();
  rowNames.clear();
  if (filename != nullptr && stub_end != nullptr) {
    const std::string stub(filename, stub_end);
    columnNames = namesBeside(stub + ".col", model.columns, fileRead);
    rowNames = namesBeside(stub + ".row", model.rows, fileRead);
  }
  // The route: the engine for linear rows (absolute values that keep them
  // convex included) and an objective that is linear, or quadratic with a
  // positive semidefinite Hessian (negated for a maximum), its absolute
  // values convex; Ipopt for the others.
  const Polynomial& f = model.objective;
  // A quadratic objective that is not convex (concave for a maximum) makes
  // the model one with other local optima, whatever its rows.
  const bool objectiveFits = model.objectives == 0 || convexAbsolute(f, model.maximise);
  // Squares of linear forms added up with the right signs are convex as
  // written; other quadratic terms are tested.
  const bool squaresFit = f.squares == (model.maximise ? Bend::kConcave : Bend::kConvex);
  if (objectiveFits && model.objectives > 0 && !f.quadratic.empty() && !squaresFit) {
    std::vector<int> start, index;
    std::vector<double> value;
    hessianOf(f, model.columns, start, index, value);
    if (model.maximise)
      for (double& v : value) v = -v;
    const Curvature c = curvature(model.columns, start, index, value, late);
    if (c != Curvature::kSemidefinite) {
      uncertain = true;
      uncertainWhy = c == Curvature::kIndefinite
                         ? std::string("the objective is not ") +
                               (model.maximise ? "concave" : "convex")
                         : "the objective's convexity could not be settled";
    }
  }
  if (timeUp || late()) {
    // Nothing more to learn: solve gives the limit result.
    std::fclose(nl);
    return true;
  }
  // Rows that are linear but for absolute values that make them not convex
  // make such a model too.
  const int nonconvexRow = model.rowShape == Shape::kLinear ? model.nonconvexAbsoluteRow() : -1;
  if (nonconvexRow >= 0 && !uncertain) {
    uncertain = true;
    uncertainWhy = "the absolute values of row " + rowCalled(nonconvexRow) +
                   " make it not convex";
  }
  toEngine = model.rowShape == Shape::kLinear && objectiveFits && !uncertain;
  if (!toEngine && !uncertain) {
    uncertainWhy = unprovenConvexity();
    uncertain = !uncertainWhy.empty();
  }
  if (toEngine && reading == Reading::kAsNeeded) {
    std::fclose(nl);
    return true;
  }
  want_xpi0 = 1;
  int rc = pfgh_read(nl, ASL_findgroups | ASL_return_read_err);
  if (rc != 0) {
    error = "cannot read " + std::string(path) + ": the reader stopped (code " +
            std::to_string(rc) + ")";
    return false;
  }
  // What the library built indexes columns and the Jacobian's values: each
  // index within the header's counts, or nothing is indexed by it.
  for (int i = 0; i < n_con; ++i)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next)
      if (cg->varno < 0 || cg->varno >= n_var || cg->goff < 0 || cg->goff >= nzc) {
        error = "cannot read " + std::string(path) + ": row " + std::to_string(i) +
                " names a column or Jacobian entry out of range";
        return false;
      }
  for (int i = 0; i < n_obj; ++i)
    for (ograd* og = Ograd[i]; og; og = og->next)
      if (og->varno < 0 || og->varno >= n_var) {
        error = "cannot read " + std::string(path) + ": objective " + std::to_string(i) +
                " names a column out of range";
        return false;
      }
  libraryRead = true;
  return true;
}

std::string refusal() {
  if (model.logicalRows > 0) return "logical constraints are not supported";
  if (model.complementarity > 0) return "complementarity constraints are not supported";
  if (!std::isnan(model.hugeExponent))
    return "the exponent " + number(model.hugeExponent) + " of a power in " +
           (model.hugeExponentRow >= 0   ? "row " + rowCalled(model.hugeExponentRow)
            : model.hugeExponentRow == -1 ? std::string("the objective")
                                          : std::string("a defined variable")) +
           " is 2^53 (9007199254740992) or more in magnitude, beyond what the evaluation of "
           "powers takes";
  const int integers = model.integers();
  // Integer columns go to the engine only: with linear rows and an
  // objective that is linear, absolute values that keep them convex
  // included.
  const bool linear = model.rowShape == Shape::kLinear && model.nonconvexAbsoluteRow() < 0 &&
                      (model.objectives == 0 || (model.objective.quadratic.empty() &&
                                                 convexAbsolute(model.objective, model.maximise)));
  if (integers > 0 && !linear)
    return "mixed-integer nonlinear models are not supported (" + std::to_string(integers) +
           " integer columns with nonlinear parts)";
  return "";
}

Result solve(const Settings& settings) {
  if (timeUp) {
    Result r;
    setOutcome(r, "limit", 410,
               "time limit reached without a feasible point (while the model was read)");
    return r;
  }
  if (const std::string crossed = boundsCross(); !crossed.empty()) return crossedBounds(crossed);
  // Ipopt reads bounds of 1e20 and more as infinite (so does the engine,
  // which refuses them itself): refused rather than dropped, also where
  // every column is fixed, as the engine refuses them on the MPS route.
  // The words are made, with the name, only for the bound they name.
  const auto beyond = [](const char* engine) -> std::string {
    for (int j = 0; j < model.columns; ++j)
      if (!boundBeyond("", colLower(j), colUpper(j), engine).empty())
        return boundBeyond("column " + columnCalled(j), colLower(j), colUpper(j), engine);
    for (int i = 0; i < model.rows; ++i)
      if (!emptyRow(i) && !boundBeyond("", rowLower(i), rowUpper(i), engine).empty())
        return boundBeyond("row " + rowCalled(i), rowLower(i), rowUpper(i), engine);
    return "";
  };
  const auto refused = [](const std::string& why, const char* solver) {
    Result r;
    r.solver = solver;
    setOutcome(r, "failure", 500, why);
    return r;
  };
  if (allColumnsFixed()) {
    const std::string why = beyond(toEngine ? "HiGHS" : "Ipopt");
    return why.empty() ? checkFixedPoint() : refused(why, toEngine ? "highs" : "none");
  }
  const std::string broken = brokenEmptyRow();
  if (!broken.empty()) {
    Result r;
    setOutcome(r, "infeasible", 200, "infeasible problem: " + broken);
    return r;
  }
  if (!toEngine) {
    if (const std::string why = beyond("Ipopt"); !why.empty()) return refused(why, "none");
  }
  if (toEngine) {
    // Ipopt's words are taken whatever the model; HiGHS has no use for them.
    if (settings.log && !settings.ipoptWords.empty()) {
      std::string names;
      for (const auto& [key, value] : settings.ipoptWords) names += " " + key;
      std::printf("Ipopt options not used, as HiGHS solves the model:%s\n", names.c_str());
    }
    return solveWithEngine(settings);
  }
  return checkedIpopt(settings);
}

bool engineProblem(Problem& p) {
  if (!toEngine) return false;
  std::vector<int> rowOf;
  p = problemOf(rowOf);
  return true;
}

Result lateResult(std::string& message) {
  Result r;
  r.solver = "watchdog";
  std::lock_guard hold(bestLock);
  if (!bestKnown) {
    setOutcome(r, "limit", 410,
               "time limit reached without a feasible point; the solver did not stop at it");
    message = messageOf(r, "pelmora");
    return r;
  }
  setOutcome(r, "limit", 400,
             "time limit reached; the solver did not stop at it; the best point the starts "
             "found is given");
  // The objective as it was kept: the library's evaluation is the solve's
  // while it goes on.
  message = messageOf(r, "pelmora");
  if (model.objectives > 0 && !std::isnan(bestObjective)) {
    char text[64];
    std::snprintf(text, sizeof text, "; objective %.10g", bestObjective);
    message += text;
  }
  r.x = bestX;
  return r;
}

Result startPoint() {
  Result r;
  setOutcome(r, "limit", 400, "start point, not solved");
  r.x = model.start;
  return r;
}

std::string messageOf(const Result& r, const std::string& program) {
  std::string msg = program + " (" + r.solver + "): " + r.message;
  // The message names the objective value reached, as solver programs do,
  // when a point was reached: solved, or stopped on a limit.
  const bool reached = r.code < 200 || (r.code >= 400 && r.code < 500);
  if (reached && model.objectives > 0 && !r.x.empty()) {
    const double value = objectiveAt(r.x.data());
    if (!std::isnan(value)) {
      char text[64];
      std::snprintf(text, sizeof text, "; objective %.10g", value);
      msg += text;
    }
  }
  return msg;
}

void writeSolution(const Result& r, const std::string& message, const char* program, bool iis) {
  solve_code = r.code;
  Option_Info oi;
  std::memset(&oi, 0, sizeof oi);
  oi.sname = const_cast<char*>(program);
  oi.bsname = const_cast<char*>(program);
  oi.wantsol = 1;  // write STUB.sol even without -AMPL
  // An infeasible model has no solution to report: the file carries no
  // primal and no dual values, as the solvers' own files do.
  const bool infeasible = r.code >= 200 && r.code < 300;
  const double* x = infeasible || r.x.empty() ? nullptr : r.x.data();
  const double* y = r.hasDuals && !infeasible ? r.y.data() : nullptr;
  if (iis && infeasible && n_con > 0) {
    iisValues.assign(n_con, 1);
    suf_iput(iisName, ASL_Sufkind_con, iisValues.data());
  }
  // What is at the name is checked, and a new file made beside it, first
  // (OutputFile.h). The library writes into a file in memory, by its name
  // under /proc, never the file's own name; that is copied into the new
  // file, every write of it checked (the library's own buffered writes and
  // close are not), and the new file takes the name once whole.
  const std::string path = solutionStub + ".sol";
  std::string reason;
  Output out;
  if (!openOutput(path, out, reason)) quit(program, "cannot write " + path + ": " + reason);
  const int memory = ::memfd_create("solution", MFD_CLOEXEC);
  if (memory < 0) {
    reason = std::strerror(errno);
    closeOutput(out, EIO);
    quit(program, "cannot write " + path + ": " + reason);
  }
  const std::string through = "/proc/self/fd/" + std::to_string(memory);
  struct stat opened {}, named {};
  if (::fstat(memory, &opened) != 0 || ::stat(through.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    ::close(memory);
    closeOutput(out, EIO);
    quit(program, "cannot write " + path + ": /proc/self/fd does not show the file opened");
  }
  const int written = write_solf_ASL(asl, message.c_str(), const_cast<double*>(x),
                                     const_cast<double*>(y), &oi, through.c_str());
  const int copied = written != 0 ? EIO : copyAll(memory, out.fd);
  ::close(memory);
  reason = closeOutput(out, copied);
  if (!reason.empty()) quit(program, "cannot write " + path + ": " + reason);
  std::fflush(stdout);
}

}  // namespace pelmora
