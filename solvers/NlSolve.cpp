#include <IpStdCInterface.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "NlCheck.h"
// Last: the AMPL solver library's macros break headers read after them.
#include "NlSolve.h"
#include "Stdout.h"

namespace pelmora {

ASL* asl = nullptr;

namespace {


// The constraint suffix "iis", declared before the model is read when asked
// for; its table has two lines, as the solvers' own tables do.
char iisName[] = "iis";
char iisTable[] = "0\tnon\tnot in the iis\n1\tin\tmember of the iis";
SufDecl iisDecl[] = {{iisName, iisTable, ASL_Sufkind_con | ASL_Sufkind_outonly, 0}};
std::vector<int> iisValues;

double lowerOf(const real* lu, const real* u, int i) { return u ? lu[i] : lu[2 * i]; }
double upperOf(const real* lu, const real* u, int i) { return u ? u[i] : lu[2 * i + 1]; }

int integerColumns() { return nbv + niv + nlvbi + nlvci + nlvoi; }
bool maximising() { return n_obj > 0 && objtype[0] != 0; }

void setOutcome(Result& r, const char* status, int code, std::string message) {
  r.status = status;
  r.code = code;
  r.message = std::move(message);
}

// ---- Every column fixed: nothing to optimise, only to check ----------------

bool allColumnsFixed() {
  for (int j = 0; j < n_var; ++j)
    if (colLower(j) != colUpper(j)) return false;
  return true;
}

// A result of no solver, at the lower bounds of the columns.
Result atLowerBounds() {
  Result r;
  r.x.resize(n_var);
  for (int j = 0; j < n_var; ++j) r.x[j] = colLower(j);
  return r;
}

Result checkFixedPoint() {
  Result r = atLowerBounds();
  std::vector<double> c = bodiesAt(r.x.data());
  bool feasible = true;
  // Integer columns come last in a linear model: binary ones, then the others.
  for (int j = n_var - nbv - niv; j < n_var; ++j)
    if (r.x[j] != std::floor(r.x[j])) feasible = false;
  for (int i = 0; i < n_con; ++i) {
    double lo = rowLower(i), hi = rowUpper(i);
    double tol = 1e-9 * (1.0 + std::fabs(c[i]));
    if (!(c[i] >= lo - tol && c[i] <= hi + tol)) feasible = false;
  }
  if (feasible && n_obj > 0 && std::isnan(objectiveAt(r.x.data()))) feasible = false;
  if (feasible)
    setOutcome(r, "optimal", 0, "every column is fixed; the fixed point is feasible");
  else
    setOutcome(r, "infeasible", 200, "every column is fixed; the fixed point is infeasible");
  return r;
}

// ---- Bounds that cross: infeasible before any solver runs --------------------

// Bounds that cross by rounding only (settleBounds) are made equal in the
// library's own arrays, so that every engine and check sees them so.
void settleCrossedBounds() {
  const auto settle = [](real* lu, real* u, int i, bool integer) {
    double& lo = u ? lu[i] : lu[2 * i];
    double& hi = u ? u[i] : lu[2 * i + 1];
    settleBounds(lo, hi, integer);
  };
  // Integer columns come last in a linear model: binary ones, then the others.
  for (int j = 0; j < n_var; ++j) settle(LUv, Uvx, j, j >= n_var - nbv - niv);
  for (int i = 0; i < n_con; ++i) settle(LUrhs, Urhsx, i, false);
}

// Ipopt stops with an exception on a column or row whose lower bound is above
// its upper bound; such a model has no feasible point.
bool boundsCross() {
  for (int j = 0; j < n_var; ++j)
    if (colLower(j) > colUpper(j)) return true;
  for (int i = 0; i < n_con; ++i)
    if (rowLower(i) > rowUpper(i)) return true;
  return false;
}

Result crossedBounds() {
  Result r = atLowerBounds();
  setOutcome(r, "infeasible", 200, "a lower bound is above its upper bound");
  return r;
}

// ---- Ipopt -----------------------------------------------------------------

struct IpoptData {
  double sign = 1.0;  // Ipopt minimises sign * objective
  std::vector<real> objWeight;
  std::vector<fint> hessCol;  // column start per column (size n + 1)
  std::vector<fint> hessRow;
  // The rows Ipopt gets (those that hold columns), by their number in the
  // file; the values of all rows are computed into all.
  std::vector<int> rows;
  std::vector<real> all;
};

Bool evalF(Index, Number* x, Bool, Number* f, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  if (n_obj == 0) {
    *f = 0.0;
    return TRUE;
  }
  fint ne = 0;
  double v = objval(0, x, &ne);
  if (ne) return FALSE;
  *f = d->sign * v;
  return TRUE;
}

Bool evalGradF(Index n, Number* x, Bool, Number* g, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  if (n_obj == 0) {
    std::fill(g, g + n, 0.0);
    return TRUE;
  }
  fint ne = 0;
  objgrd(0, x, g, &ne);
  if (ne) return FALSE;
  for (int j = 0; j < n; ++j) g[j] *= d->sign;
  return TRUE;
}

Bool evalG(Index, Number* x, Bool, Index m, Number* g, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  if (m == 0) return TRUE;
  fint ne = 0;
  conval(x, d->all.data(), &ne);
  if (ne) return FALSE;
  for (int k = 0; k < m; ++k) g[k] = d->all[d->rows[k]];
  return TRUE;
}

Bool evalJacG(Index, Number* x, Bool, Index m, Index, Index* iRow, Index* jCol, Number* values,
              UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  if (values == nullptr) {
    // Rows without columns have no entries: the entries' places stay.
    for (int k = 0; k < m; ++k)
      for (cgrad* cg = Cgrad[d->rows[k]]; cg; cg = cg->next) {
        iRow[cg->goff] = k;
        jCol[cg->goff] = cg->varno;
      }
    return TRUE;
  }
  if (m == 0) return TRUE;
  fint ne = 0;
  jacval(x, values, &ne);
  return ne ? FALSE : TRUE;
}

Bool evalH(Index n, Number* x, Bool, Number objFactor, Index m, Number* lambda, Bool, Index,
           Index* iRow, Index* jCol, Number* values, UserDataPtr data) {
  auto* d = static_cast<IpoptData*>(data);
  if (values == nullptr) {
    // The library gives the upper triangle by columns; Ipopt takes the lower.
    for (int col = 0; col < n; ++col)
      for (fint k = d->hessCol[col]; k < d->hessCol[col + 1]; ++k) {
        iRow[k] = col;
        jCol[k] = d->hessRow[k];
      }
    return TRUE;
  }
  // The Hessian needs the function values at x computed first.
  fint ne = 0;
  if (n_obj > 0) {
    objval(0, x, &ne);
    if (ne) return FALSE;
  }
  std::vector<real> y(n_con, 0.0);
  if (m > 0) {
    conval(x, d->all.data(), &ne);
    if (ne) return FALSE;
    for (int k = 0; k < m; ++k) y[d->rows[k]] = lambda[k];
  }
  real* ow = nullptr;
  if (n_obj > 0) {
    d->objWeight[0] = d->sign * objFactor;
    ow = d->objWeight.data();
  }
  sphes(values, -1, ow, m > 0 ? y.data() : nullptr);
  return TRUE;
}

char* word(const std::string& s) { return const_cast<char*>(s.c_str()); }
char* word(const char* s) { return const_cast<char*>(s); }

// Hands one option to Ipopt, as an integer, a number or a text, whichever
// type the option has.
bool setIpoptOption(IpoptProblem p, const std::string& key, const std::string& value) {
  char* end = nullptr;
  const long asInt = std::strtol(value.c_str(), &end, 10);
  if (!value.empty() && *end == '\0' && AddIpoptIntOption(p, word(key), static_cast<Int>(asInt)))
    return true;
  const double asNum = std::strtod(value.c_str(), &end);
  if (!value.empty() && *end == '\0' && AddIpoptNumOption(p, word(key), asNum)) return true;
  return AddIpoptStrOption(p, word(key), word(value));
}

Bool noEval(Index, Number*, Bool, Number*, UserDataPtr) { return FALSE; }
Bool noEvalG(Index, Number*, Bool, Index, Number*, UserDataPtr) { return FALSE; }
Bool noEvalJac(Index, Number*, Bool, Index, Index, Index*, Index*, Number*, UserDataPtr) {
  return FALSE;
}
Bool noEvalH(Index, Number*, Bool, Number, Index, Number*, Bool, Index, Index*, Index*, Number*,
             UserDataPtr) {
  return FALSE;
}

Result solveIpopt(const Settings& s) {
  IpoptData d;
  for (int i = 0; i < n_con; ++i)
    if (Cgrad[i] != nullptr) d.rows.push_back(i);
  d.all.assign(n_con, 0.0);
  const int n = n_var, m = static_cast<int>(d.rows.size());
  d.sign = maximising() ? -1.0 : 1.0;
  if (n_obj > 0) d.objWeight.assign(n_obj, 0.0);
  fint nnzH = sphsetup(-1, n_obj > 0 ? 1 : 0, m > 0 ? 1 : 0, 1);
  if (sputinfo != nullptr) {
    d.hessCol.assign(sputinfo->hcolstarts, sputinfo->hcolstarts + n + 1);
    d.hessRow.assign(sputinfo->hrownos, sputinfo->hrownos + nnzH);
  } else {
    d.hessCol.assign(n + 1, 0);
  }

  std::vector<double> xl(n), xu(n), gl(m), gu(m);
  for (int j = 0; j < n; ++j) xl[j] = colLower(j), xu[j] = colUpper(j);
  for (int k = 0; k < m; ++k) gl[k] = rowLower(d.rows[k]), gu[k] = rowUpper(d.rows[k]);

  Result r;
  r.solver = "ipopt";
  IpoptProblem p = CreateIpoptProblem(n, xl.data(), xu.data(), m, gl.data(), gu.data(),
                                      static_cast<Index>(nzc), static_cast<Index>(nnzH), 0, evalF,
                                      evalG, evalGradF, evalJacG, evalH);
  if (p == nullptr) {
    setOutcome(r, "failure", 500, "Ipopt refused the problem dimensions");
    return r;
  }
  AddIpoptIntOption(p, word("print_level"), s.log ? 5 : 0);
  AddIpoptStrOption(p, word("sb"), word("yes"));
  AddIpoptNumOption(p, word("tol"), 1e-10);
  AddIpoptIntOption(p, word("max_iter"), 3000);
  // Keep the answer inside the original bounds rather than 1e-8 outside them.
  AddIpoptNumOption(p, word("bound_relax_factor"), 0.0);
  if (nlc == 0 && nlo == 0) {
    AddIpoptStrOption(p, word("jac_c_constant"), word("yes"));
    AddIpoptStrOption(p, word("jac_d_constant"), word("yes"));
    AddIpoptStrOption(p, word("hessian_constant"), word("yes"));
  }
  // Ipopt runs on one thread: its processor time is the time that passes.
  if (s.timeLimit > 0) AddIpoptNumOption(p, word("max_cpu_time"), s.timeLimit);
  for (const auto& [key, value] : s.ipoptWords) setIpoptOption(p, key, value);

  r.x.assign(n, 0.0);
  if (X0) std::copy(X0, X0 + n, r.x.begin());
  std::vector<double> lambda(m, 0.0);
  double f = 0.0;
  ApplicationReturnStatus st =
      IpoptSolve(p, r.x.data(), nullptr, &f, m > 0 ? lambda.data() : nullptr, nullptr, nullptr, &d);
  FreeIpoptProblem(p);

  // Ipopt's Lagrangian is sign*f + lambda.g; AMPL's duals satisfy grad f = y.grad g.
  // Rows left out have the dual 0.
  r.hasDuals = true;
  r.y.assign(n_con, 0.0);
  for (int k = 0; k < m; ++k) r.y[d.rows[k]] = -d.sign * lambda[k];

  switch (st) {
    case Solve_Succeeded:
      setOutcome(r, "optimal", 0, "optimal solution");
      break;
    case Solved_To_Acceptable_Level:
      setOutcome(r, "acceptable", 100, "solved to an acceptable level");
      break;
    case Infeasible_Problem_Detected:
      setOutcome(r, "infeasible", 200, "infeasible problem");
      break;
    case Diverging_Iterates:
      setOutcome(r, "unbounded", 300, "diverging iterates (unbounded?)");
      break;
    case Maximum_Iterations_Exceeded:
    case Maximum_CpuTime_Exceeded:
      setOutcome(r, "limit", 400, "iteration or time limit");
      break;
    default:
      setOutcome(r, "failure", 500, "Ipopt status " + std::to_string(static_cast<int>(st)));
  }
  return r;
}

// ---- Rows that hold no column ---------------------------------------------

// Such a row's value is a constant: it is checked against the row's bounds
// here and left out of what the engines get.
bool emptyRow(int i) { return Cgrad[i] == nullptr; }

// The first row without columns whose constant value lies outside its
// bounds; empty when there is none.
std::string brokenEmptyRow() {
  std::vector<double> zero(n_var, 0.0);
  std::vector<double> c;
  for (int i = 0; i < n_con; ++i) {
    if (!emptyRow(i)) continue;
    if (c.empty()) c = bodiesAt(zero.data());
    const double lo = rowLower(i), hi = rowUpper(i);
    const double tol = 1e-9 * std::max(1.0, std::fabs(c[i]));
    if (!(c[i] >= lo - tol && c[i] <= hi + tol)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "row #%d holds no column and its value %.10g lies outside its bounds", i, c[i]);
      return text;
    }
  }
  return "";
}

// ---- Linear and quadratic models: the engine of Problem.h --------------------

double engineBound(double v) {
  if (v >= 1e20) return INFINITY;
  if (v <= -1e20) return -INFINITY;
  return v;
}

// The Hessian of the objective when it is quadratic (and the rows are
// linear), by columns as its lower triangle. The library evaluates the
// objective, its gradient and its Hessian; the objective counts as
// quadratic when its Hessian is the same at 0 and at two other points and
// the second-order expansion at 0 gives its value and gradient there.
struct QuadraticPart {
  bool quadratic = false;
  std::vector<int> start, index;
  std::vector<double> value;
};

// The objective's value, gradient and Hessian (upper triangle, in the
// order of sputinfo) at x; false when the library cannot evaluate them.
bool secondOrderAt(std::vector<double>& x, double& f, std::vector<double>& g,
                   std::vector<double>& h) {
  fint ne = 0;
  f = objval(0, x.data(), &ne);
  if (ne || !std::isfinite(f)) return false;
  objgrd(0, x.data(), g.data(), &ne);
  if (ne) return false;
  sphes(h.data(), 0, nullptr, nullptr);
  return std::all_of(g.begin(), g.end(), [](double v) { return std::isfinite(v); }) &&
         std::all_of(h.begin(), h.end(), [](double v) { return std::isfinite(v); });
}

bool near(double a, double b, double size) {
  return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b), size});
}

QuadraticPart quadraticPart() {
  QuadraticPart q;
  const int n = n_var;
  if (nlc > 0 || n_obj == 0 || nlo == 0) return q;
  const fint nz = sphsetup(0, 1, 0, 1);
  if (sputinfo == nullptr || nz < 0) return q;
  const std::vector<fint> colStart(sputinfo->hcolstarts, sputinfo->hcolstarts + n + 1);
  const std::vector<fint> rowOf(sputinfo->hrownos, sputinfo->hrownos + nz);
  std::vector<double> x0(n, 0.0), g0(n), h0(nz);
  double f0 = 0;
  if (!secondOrderAt(x0, f0, g0, h0)) return q;
  for (int trial = 1; trial <= 2; ++trial) {
    std::vector<double> x(n), g(n), h(nz);
    for (int j = 0; j < n; ++j) x[j] = trial == 1 ? 0.75 + 0.37 * (j % 7) : -1.25 + 0.29 * (j % 11);
    double f = 0;
    if (!secondOrderAt(x, f, g, h)) return q;
    for (fint k = 0; k < nz; ++k)
      if (!near(h[k], h0[k], 0)) return q;
    // The expansion: f0 + g0.x + 1/2 x'Hx, and its gradient g0 + Hx.
    std::vector<double> hx(n, 0.0);
    for (int c = 0; c < n; ++c)
      for (fint k = colStart[c]; k < colStart[c + 1]; ++k) {
        const int r = static_cast<int>(rowOf[k]);
        hx[r] += h0[k] * x[c];
        if (r != c) hx[c] += h0[k] * x[r];
      }
    double model = f0, size = std::fabs(f0);
    for (int j = 0; j < n; ++j) {
      model += g0[j] * x[j] + 0.5 * x[j] * hx[j];
      size += std::fabs(g0[j] * x[j]) + std::fabs(0.5 * x[j] * hx[j]);
      if (!near(g[j], g0[j] + hx[j], std::fabs(g0[j]) + std::fabs(hx[j]))) return q;
    }
    if (!near(f, model, size)) return q;
  }
  // Upper triangle by columns to lower triangle by columns.
  std::vector<int> count(n + 1, 0);
  for (int c = 0; c < n; ++c)
    for (fint k = colStart[c]; k < colStart[c + 1]; ++k) ++count[rowOf[k] + 1];
  for (int j = 0; j < n; ++j) count[j + 1] += count[j];
  q.start = count;
  q.index.resize(count[n]);
  q.value.resize(count[n]);
  std::vector<int> next(count.begin(), count.end() - 1);
  for (int c = 0; c < n; ++c)
    for (fint k = colStart[c]; k < colStart[c + 1]; ++k) {
      const int r = static_cast<int>(rowOf[k]);
      const int at = next[r]++;
      q.index[at] = c;
      q.value[at] = h0[k];
    }
  q.quadratic = true;
  return q;
}

// The model as the engines take it: the rows that hold columns (rowOf maps
// them back), with their constant parts moved into their bounds, and the
// objective's linear part and, for a quadratic objective, its Hessian. The
// objective of a quadratic model is read as f(0) + f'(0) x + 1/2 x'Qx.
Problem problemOf(const QuadraticPart* quadratic, std::vector<int>& rowOf) {
  const int n = n_var;
  Problem p;
  p.maximise = maximising();
  std::vector<double> zero(n, 0.0);
  std::vector<double> rowConst = bodiesAt(zero.data());
  std::vector<int> row(n_con, -1);
  rowOf.clear();
  for (int i = 0; i < n_con; ++i)
    if (!emptyRow(i)) {
      row[i] = static_cast<int>(rowOf.size());
      rowOf.push_back(i);
      p.rowLower.push_back(engineBound(rowLower(i) - rowConst[i]));
      p.rowUpper.push_back(engineBound(rowUpper(i) - rowConst[i]));
    }
  std::vector<int> count(n + 1, 0);
  for (int i : rowOf)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) ++count[cg->varno + 1];
  for (int j = 0; j < n; ++j) count[j + 1] += count[j];
  p.start.assign(count.begin(), count.end());
  p.index.resize(count[n]);
  p.value.resize(count[n]);
  std::vector<int> next(count.begin(), count.end() - 1);
  for (int i : rowOf)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) {
      const int k = next[cg->varno]++;
      p.index[k] = row[i];
      p.value[k] = cg->coef;
    }
  p.colLower.resize(n), p.colUpper.resize(n), p.cost.assign(n, 0.0);
  p.integer.assign(n, 0);
  for (int j = 0; j < n; ++j) p.colLower[j] = engineBound(colLower(j)), p.colUpper[j] = engineBound(colUpper(j));
  // Integer columns come last in a linear model: binary ones, then the others.
  for (int j = n - nbv - niv; j < n; ++j) p.integer[j] = 1;
  if (n_obj == 0) return p;
  if (quadratic == nullptr) {
    for (ograd* og = Ograd[0]; og; og = og->next) p.cost[og->varno] = og->coef;
    p.offset = objconst(0);
    return p;
  }
  fint ne = 0;
  p.offset = objval(0, zero.data(), &ne);
  objgrd(0, zero.data(), p.cost.data(), &ne);
  p.qStart = quadratic->start;
  p.qIndex = quadratic->index;
  p.qValue = quadratic->value;
  return p;
}

Result solveWithEngine(const QuadraticPart* quadratic, const Settings& s) {
  std::vector<int> rowOf;
  const Problem p = problemOf(quadratic, rowOf);
  Result r = solveProblem(p, s);
  if (r.hasDuals) {
    std::vector<double> y(n_con, 0.0);
    for (std::size_t k = 0; k < rowOf.size(); ++k) y[rowOf[k]] = r.y[k];
    r.y = std::move(y);
  }
  return r;
}

// The first column bound or row the point of Ipopt breaks, rows evaluated
// through the library; empty when it meets them all.
std::string nonlinearViolation(const std::vector<double>& x) {
  for (int j = 0; j < n_var; ++j) {
    const std::string broken =
        boundViolation("column #" + std::to_string(j), x[j], colLower(j), colUpper(j), 1.0);
    if (!broken.empty()) return broken;
  }
  const std::vector<double> c = bodiesAt(x.data());
  for (int i = 0; i < n_con; ++i) {
    const std::string broken =
        boundViolation("row #" + std::to_string(i), c[i], rowLower(i), rowUpper(i), c[i]);
    if (!broken.empty()) return broken;
  }
  return "";
}

Result checkedIpopt(const Settings& s) {
  Result r = solveIpopt(s);
  if (r.x.empty()) return r;
  if (s.alterPoint) s.alterPoint(r.x);
  if (r.code < 200 || (r.code >= 400 && r.code < 500)) {
    const std::string broken = nonlinearViolation(r.x);
    if (!broken.empty() && r.code >= 400) {
      r.x.clear();
      r.hasDuals = false;
      setOutcome(r, "limit", 410, r.message + " without a feasible point");
    } else if (!broken.empty()) {
      r.hasDuals = false;
      setOutcome(r, "failure", 510, "the point found fails the check: " + broken);
    }
  }
  return r;
}

}  // namespace

double colLower(int j) { return lowerOf(LUv, Uvx, j); }
double colUpper(int j) { return upperOf(LUv, Uvx, j); }
double rowLower(int i) { return lowerOf(LUrhs, Urhsx, i); }
double rowUpper(int i) { return upperOf(LUrhs, Urhsx, i); }

double objectiveAt(const double* x) {
  if (n_obj == 0) return 0.0;
  fint ne = 0;
  double v = objval(0, const_cast<real*>(x), &ne);
  return ne ? NAN : v;
}

std::vector<double> bodiesAt(const double* x) {
  std::vector<double> c(n_con, NAN);
  if (n_con == 0) return c;
  fint ne = 0;
  conval(const_cast<real*>(x), c.data(), &ne);
  if (ne) std::fill(c.begin(), c.end(), NAN);
  return c;
}

FILE* openModel(const char* path, bool declareIis, std::string& error) {
  // The file the library opens: the path, with ".nl" added when it lacks
  // it. It is checked whole before the library reads any of it.
  std::string file = path;
  if (!file.ends_with(".nl")) file += ".nl";
  if (!checkNlFile(file, error)) return nullptr;
  // No function library is ever loaded ("-": none, whatever the
  // environment names).
  static char noLibraries[] = "-";
  i_option_ASL = noLibraries;
  asl = ASL_alloc(ASL_read_pfgh);
  if (asl == nullptr) {
    error = "cannot allocate the reader";
    return nullptr;
  }
  return_nofile = 1;
  if (declareIis) suf_declare(iisDecl, 1);
  FILE* nl = jac0dim(const_cast<char*>(path), static_cast<ftnlen>(std::strlen(path)));
  if (nl == nullptr) error = std::string("cannot open ") + path;
  return nl;
}

bool readModel(FILE* nl, const char* path, std::string& error) {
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
  return true;
}

std::string refusal() {
  if (n_lcon > 0) return "logical constraints are not supported";
  if (n_cc > 0) return "complementarity constraints are not supported";
  if (integerColumns() > 0 && (nlc > 0 || nlo > 0))
    return "mixed-integer nonlinear models are not supported (" +
           std::to_string(integerColumns()) + " integer columns with nonlinear parts)";
  return "";
}

Result solve(const Settings& settings) {
  settleCrossedBounds();
  if (boundsCross()) return crossedBounds();
  if (allColumnsFixed()) return checkFixedPoint();
  const std::string broken = brokenEmptyRow();
  if (!broken.empty()) {
    Result r;
    setOutcome(r, "infeasible", 200, "infeasible problem: " + broken);
    return r;
  }
  if (nlc == 0 && nlo == 0) return solveWithEngine(nullptr, settings);
  const QuadraticPart q = quadraticPart();
  if (q.quadratic) {
    Result r = solveWithEngine(&q, settings);
    // HiGHS takes convex objectives only; Ipopt looks for a local optimum
    // of the others.
    if (r.code < 500) return r;
  }
  return checkedIpopt(settings);
}

bool engineProblem(Problem& p) {
  std::vector<int> rowOf;
  if (nlc == 0 && nlo == 0) {
    p = problemOf(nullptr, rowOf);
    return true;
  }
  const QuadraticPart q = quadraticPart();
  if (!q.quadratic) return false;
  p = problemOf(&q, rowOf);
  return true;
}

Result startPoint() {
  Result r;
  setOutcome(r, "limit", 400, "start point, not solved");
  r.x.assign(n_var, 0.0);
  if (X0) std::copy(X0, X0 + n_var, r.x.begin());
  return r;
}

std::string messageOf(const Result& r, const std::string& program) {
  std::string msg = program + " (" + r.solver + "): " + r.message;
  // The message names the objective value reached, as solver programs do,
  // when a point was reached: solved, or stopped on a limit.
  const bool reached = r.code < 200 || (r.code >= 400 && r.code < 500);
  if (reached && n_obj > 0 && !r.x.empty()) {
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
  write_sol(const_cast<char*>(message.c_str()), const_cast<double*>(x), const_cast<double*>(y),
            &oi);
  std::fflush(stdout);
}

int ipoptTakes(const std::string& key, const std::string& value) {
  // Options are checked on a problem of one column that is never solved.
  double lo = 0, hi = 1;
  IpoptProblem p = CreateIpoptProblem(1, &lo, &hi, 0, nullptr, nullptr, 0, 0, 0, noEval, noEvalG,
                                      noEval, noEvalJac, noEvalH);
  if (p == nullptr) return 0;
  // Ipopt tells on standard output why it rejects an option: whether the
  // name is not one of its options, or the value not one of the name's.
  std::FILE* said = std::tmpfile();
  bool taken = false;
  {
    StdoutAside aside(said);
    taken = setIpoptOption(p, key, value);
  }
  FreeIpoptProblem(p);
  std::string text;
  if (said != nullptr) {
    std::rewind(said);
    char buffer[1024];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, said)) > 0;)
      text.append(buffer, got);
    std::fclose(said);
  }
  if (taken) return 1;
  return text.find("is not a valid option") != std::string::npos || text.empty() ? 0 : -1;
}

}  // namespace pelmora
