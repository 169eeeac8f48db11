// nlsolve: a test-only solver driver for AMPL .nl files.
//
//   nlsolve STUB.nl                  solve, write STUB.sol, print a JSON summary
//   nlsolve --iis STUB.nl            the same; an infeasible model's STUB.sol also
//                                    carries the suffix "iis" = 1 for every row
//   nlsolve --stats STUB.nl          print the header statistics as the reader saw them
//   nlsolve --read-sol STUB.nl FILE  read a .sol file for STUB.nl, print its values
//   nlsolve --data STUB.nl           print the numbers the reader took from the file
//
// The .nl file is read and solved by the solving code of the default solver
// program pelmoraampl (solvers/NlSolve.h): HiGHS for linear, mixed-integer
// linear and convex quadratic models, Ipopt for continuous nonlinear ones;
// mixed-integer nonlinear models are refused. The other modes have the AMPL
// solver library read the whole file and print what it holds. When a lower
// bound is above its upper bound, or every column is fixed, no solver runs:
// the model is infeasible, or the fixed point is only checked. Only
// objective 0 is optimised. The .sol file is written by the library's
// write_sol, so it follows the AMPL convention.
//
// stdout carries exactly one JSON line; everything the libraries print goes to
// stderr. Exit status: 0 when a solve ran (whatever its outcome), 1 on an
// unreadable file or bad usage, 2 when the model is refused.
//
// Summary keys: "status" (optimal, acceptable, infeasible, unbounded, limit,
// failure), "solve_result_num" (the AMPL code written to the .sol), "solver"
// (highs, ipopt or none), "message", "objective" (of objective 0, or null without
// objectives), "x" (primal values in .nl column order; null for an infeasible
// model, whose .sol holds none), "con" (constraint body values at the point the
// solver stopped at), "y" (constraint duals in the AMPL sign convention; null
// for a mixed-integer model and for an infeasible model).

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NlSolve.h"

namespace {

using pelmora::asl;
using pelmora::bodiesAt;
using pelmora::colLower;
using pelmora::colUpper;
using pelmora::objectiveAt;
using pelmora::rowLower;
using pelmora::rowUpper;

FILE* jsonOut = nullptr;
bool wantIis = false;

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

// Reads the file as pelmoraampl does (reading kAsNeeded: the library reads
// only the header of a model the engine solves) or whole with the
// Hessian-capable reader; returns the header statistics as they stood
// right after the header was read.
Header readModel(const char* path, pelmora::Reading reading = pelmora::Reading::kWhole) {
  std::string error;
  FILE* nl = pelmora::openModel(path, wantIis, error);
  if (nl == nullptr) fail(1, error);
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
      {"maxrownamelen", pelmora::headerNameLengths().rows},
      {"maxcolnamelen", pelmora::headerNameLengths().columns},
      {"comb", comb},           {"comc", comc},
      {"como", como},           {"comc1", comc1},
      {"como1", como1},         {"n_cc", n_cc},
  };
  if (!pelmora::readModel(nl, path, error, reading)) fail(1, error);
  return h;
}

// ---- Results ---------------------------------------------------------------

void report(const pelmora::Result& r) {
  pelmora::writeSolution(r, pelmora::messageOf(r, "nlsolve"), "nlsolve", wantIis);
  const bool infeasible = r.code >= 200 && r.code < 300;
  const bool duals = r.hasDuals && !infeasible;
  // A result without a point (infeasible, or a limit before any point) has
  // no row values either.
  const bool point = !r.x.empty();
  std::vector<double> c = point ? bodiesAt(r.x.data()) : std::vector<double>(n_con, NAN);
  JsonObject j;
  j.add("status", jsonString(r.status));
  j.add("solve_result_num", static_cast<long>(r.code));
  j.add("solver", jsonString(r.solver));
  j.add("message", jsonString(r.message));
  j.add("objective",
        n_obj > 0 && point ? jsonNumber(objectiveAt(r.x.data())) : std::string("null"));
  j.add("x", jsonArray(infeasible || !point ? nullptr : r.x.data(), n_var));
  j.add("con", jsonArray(c.data(), n_con));
  j.add("y", duals ? jsonArray(r.y.data(), n_con) : std::string("null"));
  j.print();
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
  const std::string refused = pelmora::refusal();
  if (!refused.empty()) fail(2, refused);
  report(pelmora::solve(pelmora::Settings{}));
}

[[noreturn]] void usage() {
  fail(1,
       "usage: nlsolve [--iis] STUB.nl | nlsolve --stats STUB.nl | nlsolve --data STUB.nl | "
       "nlsolve --read-sol STUB.nl FILE.sol");
}

}  // namespace

int main(int argc, char** argv) {
  // Keep stdout for the one JSON line: whatever the libraries print goes to stderr.
  int outFd = dup(STDOUT_FILENO);
  if (outFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) fail(1, "cannot redirect stdout");
  jsonOut = fdopen(outFd, "w");
  if (jsonOut == nullptr) fail(1, "cannot open the output stream");

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0][0] != '-') {
    readModel(args[0].c_str(), pelmora::Reading::kAsNeeded);
    solve();
  } else if (args.size() == 2 && args[0] == "--iis") {
    wantIis = true;
    readModel(args[1].c_str(), pelmora::Reading::kAsNeeded);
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
