#include <ClpSimplex.hpp>
#include <Cbc_C_Interface.h>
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

Bool evalG(Index, Number* x, Bool, Index m, Number* g, UserDataPtr) {
  if (m == 0) return TRUE;
  fint ne = 0;
  conval(x, g, &ne);
  return ne ? FALSE : TRUE;
}

Bool evalJacG(Index, Number* x, Bool, Index m, Index, Index* iRow, Index* jCol, Number* values,
              UserDataPtr) {
  if (values == nullptr) {
    for (int i = 0; i < m; ++i)
      for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) {
        iRow[cg->goff] = i;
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
  if (m > 0) {
    std::vector<double> g(m);
    conval(x, g.data(), &ne);
    if (ne) return FALSE;
  }
  real* ow = nullptr;
  if (n_obj > 0) {
    d->objWeight[0] = d->sign * objFactor;
    ow = d->objWeight.data();
  }
  sphes(values, -1, ow, m > 0 ? lambda : nullptr);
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
  const int n = n_var, m = n_con;
  IpoptData d;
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
  for (int i = 0; i < m; ++i) gl[i] = rowLower(i), gu[i] = rowUpper(i);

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
  r.hasDuals = true;
  r.y.resize(m);
  for (int i = 0; i < m; ++i) r.y[i] = -d.sign * lambda[i];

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

// ---- Linear models: Clp and Cbc ----------------------------------------------

double coinBound(double v) {
  if (v >= 1e20) return DBL_MAX;
  if (v <= -1e20) return -DBL_MAX;
  return v;
}

// A linear model by columns, with the constant parts of the rows moved into
// their bounds. The objective's constant needs no handling: the objective is
// evaluated through the library.
struct Columns {
  std::vector<CoinBigIndex> start;
  std::vector<int> index;
  std::vector<double> value, xl, xu, obj, rl, ru;
};

Columns linearModel() {
  const int n = n_var, m = n_con;
  Columns c;
  std::vector<double> zero(n, 0.0);
  std::vector<double> rowConst = bodiesAt(zero.data());
  std::vector<int> count(n + 1, 0);
  for (int i = 0; i < m; ++i)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) ++count[cg->varno + 1];
  for (int j = 0; j < n; ++j) count[j + 1] += count[j];
  c.start.assign(count.begin(), count.end());
  c.index.resize(count[n]);
  c.value.resize(count[n]);
  std::vector<int> next(count.begin(), count.end() - 1);
  for (int i = 0; i < m; ++i)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) {
      int k = next[cg->varno]++;
      c.index[k] = i;
      c.value[k] = cg->coef;
    }
  c.xl.resize(n), c.xu.resize(n), c.obj.assign(n, 0.0), c.rl.resize(m), c.ru.resize(m);
  for (int j = 0; j < n; ++j) c.xl[j] = coinBound(colLower(j)), c.xu[j] = coinBound(colUpper(j));
  for (int i = 0; i < m; ++i) {
    c.rl[i] = coinBound(rowLower(i) - rowConst[i]);
    c.ru[i] = coinBound(rowUpper(i) - rowConst[i]);
  }
  if (n_obj > 0)
    for (ograd* og = Ograd[0]; og; og = og->next) c.obj[og->varno] = og->coef;
  return c;
}

Result solveClp(const Settings& s) {
  const int n = n_var, m = n_con;
  Columns c = linearModel();
  ClpSimplex clp;
  clp.loadProblem(n, m, c.start.data(), c.index.data(), c.value.data(), c.xl.data(), c.xu.data(),
                  c.obj.data(), c.rl.data(), c.ru.data());
  clp.setOptimizationDirection(maximising() ? -1.0 : 1.0);
  clp.setLogLevel(s.log ? 1 : 0);
  if (s.timeLimit > 0) clp.setMaximumSeconds(s.timeLimit);
  clp.initialSolve();

  Result r;
  r.solver = "clp";
  switch (clp.status()) {
    case 0:
      setOutcome(r, "optimal", 0, "optimal solution");
      break;
    case 1:
      setOutcome(r, "infeasible", 200, "infeasible problem");
      break;
    case 2:
      setOutcome(r, "unbounded", 300, "unbounded problem");
      break;
    case 3:
      setOutcome(r, "limit", 400, "stopped on a limit");
      break;
    default:
      setOutcome(r, "failure", 500, "Clp status " + std::to_string(clp.status()) + "/" +
                                        std::to_string(clp.secondaryStatus()));
  }
  const double* x = clp.primalColumnSolution();
  r.x.assign(x, x + n);
  // Clp's row prices are the rates of change of the objective as stated (for
  // a maximum as well), which is the AMPL convention.
  const double* y = clp.dualRowSolution();
  r.hasDuals = r.code == 0;
  r.y.assign(y, y + m);
  return r;
}

Result solveCbc(const Settings& s) {
  const int n = n_var, m = n_con;
  Columns c = linearModel();
  Cbc_Model* model = Cbc_newModel();
  Cbc_loadProblem(model, n, m, c.start.data(), c.index.data(), c.value.data(), c.xl.data(),
                  c.xu.data(), c.obj.data(), c.rl.data(), c.ru.data());
  Cbc_setObjSense(model, maximising() ? -1.0 : 1.0);
  // Integer columns come last in a linear model: binary ones, then the others.
  for (int j = n - nbv - niv; j < n; ++j) Cbc_setInteger(model, j);
  Cbc_setLogLevel(model, s.log ? 1 : 0);
  Cbc_setAllowableGap(model, 1e-9);
  Cbc_setAllowableFractionGap(model, 0.0);
  if (s.timeLimit > 0) Cbc_setMaximumSeconds(model, s.timeLimit);
  if (s.threads > 0) Cbc_setParameter(model, "threads", std::to_string(s.threads).c_str());
  for (const auto& [key, value] : s.cbcWords) Cbc_setParameter(model, key.c_str(), value.c_str());
  Cbc_solve(model);

  Result r;
  r.solver = "cbc";
  if (Cbc_isProvenOptimal(model))
    setOutcome(r, "optimal", 0, "optimal solution");
  else if (Cbc_isProvenInfeasible(model))
    setOutcome(r, "infeasible", 200, "infeasible problem");
  else if (Cbc_isContinuousUnbounded(model))
    setOutcome(r, "unbounded", 300, "unbounded problem");
  else if (Cbc_status(model) == 1)
    setOutcome(r, "limit", 400, "stopped on a limit");
  else
    setOutcome(r, "failure", 500, "Cbc status " + std::to_string(Cbc_status(model)) + "/" +
                                      std::to_string(Cbc_secondaryStatus(model)));
  r.x.assign(n, 0.0);
  const double* sol = Cbc_getColSolution(model);
  if (sol) std::copy(sol, sol + n, r.x.begin());
  Cbc_deleteModel(model);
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
  if (boundsCross()) return crossedBounds();
  if (allColumnsFixed()) return checkFixedPoint();
  if (nlc > 0 || nlo > 0) return solveIpopt(settings);
  if (integerColumns() > 0) return solveCbc(settings);
  return solveClp(settings);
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

bool ipoptKnows(const std::string& key, const std::string& value) {
  // Options are checked on a problem of one column that is never solved.
  double lo = 0, hi = 1;
  IpoptProblem p = CreateIpoptProblem(1, &lo, &hi, 0, nullptr, nullptr, 0, 0, 0, noEval, noEvalG,
                                      noEval, noEvalJac, noEvalH);
  if (p == nullptr) return false;
  // Ipopt names a rejected option on standard output: that goes nowhere here,
  // the caller words its own message.
  bool known = false;
  {
    StdoutAside quiet;
    known = setIpoptOption(p, key, value);
  }
  FreeIpoptProblem(p);
  return known;
}

}  // namespace pelmora
