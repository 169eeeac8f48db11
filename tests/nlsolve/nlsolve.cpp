// nlsolve: a test-only solver driver for AMPL .nl files.
//
//   nlsolve STUB.nl                  solve, write STUB.sol, print a JSON summary
//   nlsolve --iis STUB.nl            the same; an infeasible model's STUB.sol also
//                                    carries the suffix "iis" = 1 for every row
//   nlsolve --stats STUB.nl          print the header statistics as the reader saw them
//   nlsolve --read-sol STUB.nl FILE  read a .sol file for STUB.nl, print its values
//   nlsolve --data STUB.nl           print the numbers the reader took from the file
//
// Started under any other name (through a link named after a solver) it acts
// as a solver program of the AMPL convention:
//
//   NAME STUB[.nl] [-AMPL] [wantsol=N] [key=value...]
//
// It solves, writes STUB.sol, prints its message on stdout and exits with 0,
// also for an infeasible model. The other words are the test controls of
// tests/solvers/SolverControls.h.
//
// The .nl file is read by the AMPL solver library, never by our own code.
// Continuous models (linear or not) go to Ipopt, with every function value and
// derivative evaluated by the library; linear models with integer columns go to
// Cbc. Mixed-integer nonlinear models are refused. When a lower bound is above
// its upper bound, or every column is fixed, no solver runs: the model is
// infeasible, or the fixed point is only checked. Only objective 0 is
// optimised. The .sol file is written by the library's write_sol, so it
// follows the AMPL convention.
//
// stdout carries exactly one JSON line; everything the libraries print goes to
// stderr. Exit status: 0 when a solve ran (whatever its outcome), 1 on an
// unreadable file or bad usage, 2 when the model is refused.
//
// Summary keys: "status" (optimal, acceptable, infeasible, unbounded, limit,
// failure), "solve_result_num" (the AMPL code written to the .sol), "solver"
// (ipopt, cbc or none), "message", "objective" (of objective 0, through the library, or null without
// objectives), "x" (primal values in .nl column order; null for an infeasible
// model, whose .sol holds none), "con" (constraint body values at the point the
// solver stopped at), "y" (constraint duals in the AMPL sign convention; null
// for Cbc and for an infeasible model).

#include <Cbc_C_Interface.h>
#include <IpStdCInterface.h>

#include <libgen.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "solvers/SolverControls.h"

// The library's headers come last: they define macros with common names
// (filename, exit, strtod, ...) that would break the headers above.
#define NO_STDIO1
#include "asl_pfgh.h"
#include "getstub.h"
#undef NO_STDIO1
#undef exit
#undef strtod

namespace {

// The library's macros (n_var, LUv, objval, ...) all name a variable `asl`.
ASL* asl = nullptr;
FILE* jsonOut = nullptr;

// The suffix "iis" for constraints, declared before the model is read when
// --iis is given; its table has two lines, as the solvers' own tables do.
bool wantIis = false;
char iisName[] = "iis";
char iisTable[] = "0\tnon\tnot in the iis\n1\tin\tmember of the iis";
SufDecl iisDecl[] = {{iisName, iisTable, ASL_Sufkind_con | ASL_Sufkind_outonly, 0}};
std::vector<int> iisValues;

[[noreturn]] void fail(int code, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "nlsolve: %s\n", message.c_str());
  std::exit(code);
}

// ---- JSON output -----------------------------------------------------------

std::string jsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// An array of n values; null when v is null and n is not 0.
std::string jsonArray(const double* v, int n) {
  if (v == nullptr && n > 0) return "null";
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += jsonNumber(v[i]);
  }
  return out + "]";
}

class JsonObject {
 public:
  void add(const char* key, const std::string& rawValue) {
    text_ += text_.empty() ? "{" : ",";
    text_ += jsonString(key) + ":" + rawValue;
  }
  void add(const char* key, long value) { add(key, std::to_string(value)); }
  void print() {
    text_ += text_.empty() ? "{}" : "}";
    std::fprintf(jsonOut, "%s\n", text_.c_str());
    std::fflush(jsonOut);
  }

 private:
  std::string text_;
};

// ---- Reading the model -----------------------------------------------------

struct Header {
  std::vector<std::pair<const char*, long>> fields;
};

// Reads the whole file with the Hessian-capable reader; returns the header
// statistics as they stood right after the header was read.
Header readModel(const char* path) {
  asl = ASL_alloc(ASL_read_pfgh);
  if (asl == nullptr) fail(1, "cannot allocate the reader");
  return_nofile = 1;
  if (wantIis) suf_declare(iisDecl, 1);
  FILE* nl = jac0dim(const_cast<char*>(path), static_cast<ftnlen>(std::strlen(path)));
  if (nl == nullptr) fail(1, std::string("cannot open ") + path);
  Header h;
  h.fields = {
      {"n_var", n_var},         {"n_con", n_con},
      {"n_obj", n_obj},         {"nranges", nranges},
      {"n_eqn", n_eqn},         {"n_lcon", n_lcon},
      {"nlc", nlc},             {"nlo", nlo},
      {"nlnc", nlnc},           {"lnc", lnc},
      {"nlvc", nlvc},           {"nlvo", nlvo},
      {"nlvb", nlvb},           {"nwv", nwv},
      {"nfunc", nfunc},         {"flags", asl->i.flags},
      {"nbv", nbv},             {"niv", niv},
      {"nlvbi", nlvbi},         {"nlvci", nlvci},
      {"nlvoi", nlvoi},         {"nzc", static_cast<long>(nzc)},
      {"nzo", static_cast<long>(nzo)},
      {"maxrownamelen", maxrownamelen},
      {"maxcolnamelen", maxcolnamelen},
      {"comb", comb},           {"comc", comc},
      {"como", como},           {"comc1", comc1},
      {"como1", como1},         {"n_cc", n_cc},
  };
  want_xpi0 = 1;
  int rc = pfgh_read(nl, ASL_findgroups | ASL_return_read_err);
  if (rc != 0) fail(1, "cannot read " + std::string(path) + " (reader code " + std::to_string(rc) + ")");
  return h;
}

double lowerOf(const real* lu, const real* u, int i) { return u ? lu[i] : lu[2 * i]; }
double upperOf(const real* lu, const real* u, int i) { return u ? u[i] : lu[2 * i + 1]; }
double colLower(int j) { return lowerOf(LUv, Uvx, j); }
double colUpper(int j) { return upperOf(LUv, Uvx, j); }
double rowLower(int i) { return lowerOf(LUrhs, Urhsx, i); }
double rowUpper(int i) { return upperOf(LUrhs, Urhsx, i); }

int integerColumns() { return nbv + niv + nlvbi + nlvci + nlvoi; }
bool maximising() { return n_obj > 0 && objtype[0] != 0; }

// Objective 0 at x, through the library; NaN when it cannot be evaluated.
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

// ---- Results ---------------------------------------------------------------

struct Result {
  const char* solver = "";
  const char* status = "failure";
  int code = 500;  // AMPL solve_result_num
  std::string message;
  std::vector<double> x;
  bool hasDuals = false;
  std::vector<double> y;
};

void report(Result& r) {
  solve_code = r.code;
  Option_Info oi;
  std::memset(&oi, 0, sizeof oi);
  oi.sname = const_cast<char*>("nlsolve");
  oi.bsname = const_cast<char*>("nlsolve");
  oi.wantsol = 1;  // write STUB.sol even without -AMPL
  std::string msg = std::string("nlsolve (") + r.solver + "): " + r.message;
  // An infeasible model has no solution to report: the file carries no
  // primal and no dual values, as the solvers' own files do.
  const bool infeasible = r.code >= 200 && r.code < 300;
  // The message names the objective value reached, as solver programs do.
  if (!infeasible && n_obj > 0 && !r.x.empty()) {
    const double value = objectiveAt(r.x.data());
    if (!std::isnan(value)) {
      char text[64];
      std::snprintf(text, sizeof text, "; objective %.10g", value);
      msg += text;
    }
  }
  const double* x = infeasible ? nullptr : r.x.data();
  const bool duals = r.hasDuals && !infeasible;
  const double* y = duals ? r.y.data() : nullptr;
  if (wantIis && infeasible && n_con > 0) {
    iisValues.assign(n_con, 1);
    suf_iput(iisName, ASL_Sufkind_con, iisValues.data());
  }
  write_sol(const_cast<char*>(msg.c_str()), const_cast<double*>(x), const_cast<double*>(y), &oi);
  std::fflush(stdout);
  if (jsonOut == nullptr) return;  // a solver program prints no summary

  std::vector<double> c = bodiesAt(r.x.data());
  JsonObject j;
  j.add("status", jsonString(r.status));
  j.add("solve_result_num", static_cast<long>(r.code));
  j.add("solver", jsonString(r.solver));
  j.add("message", jsonString(r.message));
  j.add("objective", n_obj > 0 ? jsonNumber(objectiveAt(r.x.data())) : std::string("null"));
  j.add("x", jsonArray(x, n_var));
  j.add("con", jsonArray(c.data(), n_con));
  j.add("y", duals ? jsonArray(y, n_con) : std::string("null"));
  j.print();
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
  r.solver = "none";
  r.x.resize(n_var);
  for (int j = 0; j < n_var; ++j) r.x[j] = colLower(j);
  return r;
}

Result checkFixedPoint() {
  Result r = atLowerBounds();
  std::vector<double> c = bodiesAt(r.x.data());
  bool feasible = true;
  for (int i = 0; i < n_con; ++i) {
    double lo = rowLower(i), hi = rowUpper(i);
    double tol = 1e-9 * (1.0 + std::fabs(c[i]));
    if (!(c[i] >= lo - tol && c[i] <= hi + tol)) feasible = false;
  }
  if (feasible && n_obj > 0 && std::isnan(objectiveAt(r.x.data()))) feasible = false;
  r.status = feasible ? "optimal" : "infeasible";
  r.code = feasible ? 0 : 200;
  r.message = feasible ? "every column is fixed; the fixed point is feasible"
                       : "every column is fixed; the fixed point is infeasible";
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
  r.status = "infeasible";
  r.code = 200;
  r.message = "a lower bound is above its upper bound";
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

Result solveIpopt() {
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

  IpoptProblem p = CreateIpoptProblem(n, xl.data(), xu.data(), m, gl.data(), gu.data(),
                                      static_cast<Index>(nzc), static_cast<Index>(nnzH), 0, evalF,
                                      evalG, evalGradF, evalJacG, evalH);
  if (p == nullptr) fail(1, "Ipopt refused the problem dimensions");
  AddIpoptIntOption(p, const_cast<char*>("print_level"), 0);
  AddIpoptStrOption(p, const_cast<char*>("sb"), const_cast<char*>("yes"));
  AddIpoptNumOption(p, const_cast<char*>("tol"), 1e-10);
  AddIpoptIntOption(p, const_cast<char*>("max_iter"), 3000);
  // Keep the answer inside the original bounds rather than 1e-8 outside them.
  AddIpoptNumOption(p, const_cast<char*>("bound_relax_factor"), 0.0);
  if (nlc == 0 && nlo == 0) {
    AddIpoptStrOption(p, const_cast<char*>("jac_c_constant"), const_cast<char*>("yes"));
    AddIpoptStrOption(p, const_cast<char*>("jac_d_constant"), const_cast<char*>("yes"));
    AddIpoptStrOption(p, const_cast<char*>("hessian_constant"), const_cast<char*>("yes"));
  }

  Result r;
  r.solver = "ipopt";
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
      r.status = "optimal", r.code = 0, r.message = "optimal solution";
      break;
    case Solved_To_Acceptable_Level:
      r.status = "acceptable", r.code = 100, r.message = "solved to an acceptable level";
      break;
    case Infeasible_Problem_Detected:
      r.status = "infeasible", r.code = 200, r.message = "infeasible problem";
      break;
    case Diverging_Iterates:
      r.status = "unbounded", r.code = 300, r.message = "diverging iterates (unbounded?)";
      break;
    case Maximum_Iterations_Exceeded:
    case Maximum_CpuTime_Exceeded:
      r.status = "limit", r.code = 400, r.message = "iteration or time limit";
      break;
    default:
      r.status = "failure", r.code = 500,
      r.message = "Ipopt status " + std::to_string(static_cast<int>(st));
  }
  return r;
}

// ---- Cbc -------------------------------------------------------------------

double cbcBound(double v) {
  if (v >= 1e20) return DBL_MAX;
  if (v <= -1e20) return -DBL_MAX;
  return v;
}

Result solveCbc() {
  const int n = n_var, m = n_con;
  // Constant parts of the rows are their values at zero. The objective's
  // constant needs no handling: the summary evaluates it through the library.
  std::vector<double> zero(n, 0.0);
  std::vector<double> rowConst = bodiesAt(zero.data());

  std::vector<int> count(n + 1, 0);
  for (int i = 0; i < m; ++i)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) ++count[cg->varno + 1];
  for (int j = 0; j < n; ++j) count[j + 1] += count[j];
  std::vector<CoinBigIndex> start(count.begin(), count.end());
  std::vector<int> index(count[n]);
  std::vector<double> value(count[n]);
  std::vector<int> next(count.begin(), count.end() - 1);
  for (int i = 0; i < m; ++i)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) {
      int k = next[cg->varno]++;
      index[k] = i;
      value[k] = cg->coef;
    }
  std::vector<double> xl(n), xu(n), obj(n, 0.0), rl(m), ru(m);
  for (int j = 0; j < n; ++j) xl[j] = cbcBound(colLower(j)), xu[j] = cbcBound(colUpper(j));
  for (int i = 0; i < m; ++i) {
    rl[i] = cbcBound(rowLower(i) - rowConst[i]);
    ru[i] = cbcBound(rowUpper(i) - rowConst[i]);
  }
  if (n_obj > 0)
    for (ograd* og = Ograd[0]; og; og = og->next) obj[og->varno] = og->coef;

  Cbc_Model* model = Cbc_newModel();
  Cbc_loadProblem(model, n, m, start.data(), index.data(), value.data(), xl.data(), xu.data(),
                  obj.data(), rl.data(), ru.data());
  Cbc_setObjSense(model, maximising() ? -1.0 : 1.0);
  // Integer columns come last in a linear model: binary ones, then the others.
  for (int j = n - nbv - niv; j < n; ++j) Cbc_setInteger(model, j);
  Cbc_setLogLevel(model, 0);
  Cbc_setAllowableGap(model, 1e-9);
  Cbc_setAllowableFractionGap(model, 0.0);
  Cbc_solve(model);

  Result r;
  r.solver = "cbc";
  r.x.assign(n, 0.0);
  const double* sol = Cbc_getColSolution(model);
  if (Cbc_isProvenOptimal(model)) {
    r.status = "optimal", r.code = 0, r.message = "optimal solution";
  } else if (Cbc_isProvenInfeasible(model)) {
    r.status = "infeasible", r.code = 200, r.message = "infeasible problem";
  } else if (Cbc_isContinuousUnbounded(model)) {
    r.status = "unbounded", r.code = 300, r.message = "unbounded problem";
  } else if (Cbc_status(model) == 1) {
    r.status = "limit", r.code = 400, r.message = "stopped on a limit";
  } else {
    r.status = "failure", r.code = 500,
    r.message = "Cbc status " + std::to_string(Cbc_status(model)) + "/" +
                std::to_string(Cbc_secondaryStatus(model));
  }
  if (sol) std::copy(sol, sol + n, r.x.begin());
  Cbc_deleteModel(model);
  return r;
}

// ---- Modes -----------------------------------------------------------------

void printStats(const Header& h) {
  JsonObject j;
  for (const auto& [key, value] : h.fields) j.add(key, value);
  j.print();
}

void readSol(const char* solPath) {
  real* x = nullptr;
  real* y = nullptr;
  char* msg = fread_sol_ASL(asl, solPath, &x, &y);
  if (msg == nullptr) fail(1, std::string("cannot read ") + solPath);
  JsonObject j;
  j.add("message", jsonString(msg));
  j.add("solve_result_num", static_cast<long>(solve_code));
  j.add("x", jsonArray(x, n_var));
  j.add("y", jsonArray(y, n_con));
  j.print();
  std::free(msg);
  std::free(x);
  std::free(y);
}

// The numbers of the file as the library holds them: bounds of columns and
// rows, the linear coefficients of the rows (row, column, value) and of
// objective 0 (column, value), and the start values; 17 digits each, so
// that a test can compare them with the doubles that were written.
void printData() {
  std::vector<double> lo(n_var), hi(n_var), rlo(n_con), rhi(n_con);
  for (int j = 0; j < n_var; ++j) lo[j] = colLower(j), hi[j] = colUpper(j);
  for (int i = 0; i < n_con; ++i) rlo[i] = rowLower(i), rhi[i] = rowUpper(i);
  std::string jac = "[";
  for (int i = 0; i < n_con; ++i)
    for (cgrad* cg = Cgrad[i]; cg; cg = cg->next)
      jac += (jac.size() > 1 ? ",[" : "[") + std::to_string(i) + "," +
             std::to_string(cg->varno) + "," + jsonNumber(cg->coef) + "]";
  std::string grad = "[";
  if (n_obj > 0)
    for (ograd* og = Ograd[0]; og; og = og->next)
      grad += (grad.size() > 1 ? ",[" : "[") + std::to_string(og->varno) + "," +
              jsonNumber(og->coef) + "]";
  JsonObject j;
  j.add("col_lower", jsonArray(lo.data(), n_var));
  j.add("col_upper", jsonArray(hi.data(), n_var));
  j.add("row_lower", jsonArray(rlo.data(), n_con));
  j.add("row_upper", jsonArray(rhi.data(), n_con));
  j.add("jacobian", jac + "]");
  j.add("gradient", grad + "]");
  j.add("x0", jsonArray(X0, X0 ? n_var : 0));
  j.print();
}

void solve() {
  if (n_lcon > 0) fail(2, "logical constraints are not supported");
  if (n_cc > 0) fail(2, "complementarity constraints are not supported");
  bool nonlinear = nlc > 0 || nlo > 0;
  if (integerColumns() > 0 && nonlinear)
    fail(2, "mixed-integer nonlinear models are not supported (" +
                std::to_string(integerColumns()) + " integer columns with nonlinear parts)");
  Result r;
  if (boundsCross())
    r = crossedBounds();
  else if (allColumnsFixed())
    r = checkFixedPoint();
  else if (integerColumns() > 0)
    r = solveCbc();
  else
    r = solveIpopt();
  report(r);
}

// ---- Started as a solver program --------------------------------------------

// The start values of the file (0 where it gives none), reported unsolved.
Result startPoint() {
  Result r;
  r.solver = "none";
  r.status = "limit";
  r.code = 400;
  r.message = "start point, not solved";
  r.x.assign(n_var, 0.0);
  if (X0) std::copy(X0, X0 + n_var, r.x.begin());
  return r;
}

int runAsSolver(int argc, char** argv) {
  const testsolver::Controls controls = testsolver::startRun(argc, argv, {"-AMPL"});
  wantIis = controls.iis;
  readModel(controls.model.c_str());
  if (controls.nosolve) {
    Result r = startPoint();
    report(r);
  } else {
    solve();
  }
  ASL_free(&asl);
  return 0;
}

[[noreturn]] void usage() {
  fail(1,
       "usage: nlsolve [--iis] STUB.nl | nlsolve --stats STUB.nl | nlsolve --data STUB.nl | "
       "nlsolve --read-sol STUB.nl FILE.sol");
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = argv[0];
  if (std::string(basename(self.data())) != "nlsolve") return runAsSolver(argc, argv);

  // Keep stdout for the one JSON line: whatever the libraries print goes to stderr.
  int outFd = dup(STDOUT_FILENO);
  if (outFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) fail(1, "cannot redirect stdout");
  jsonOut = fdopen(outFd, "w");
  if (jsonOut == nullptr) fail(1, "cannot open the output stream");

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0][0] != '-') {
    readModel(args[0].c_str());
    solve();
  } else if (args.size() == 2 && args[0] == "--iis") {
    wantIis = true;
    readModel(args[1].c_str());
    solve();
  } else if (args.size() == 2 && args[0] == "--stats") {
    printStats(readModel(args[1].c_str()));
  } else if (args.size() == 2 && args[0] == "--data") {
    readModel(args[1].c_str());
    printData();
  } else if (args.size() == 3 && args[0] == "--read-sol") {
    readModel(args[1].c_str());
    readSol(args[2].c_str());
  } else {
    usage();
  }
  ASL_free(&asl);
  std::fclose(jsonOut);
  return 0;
}
