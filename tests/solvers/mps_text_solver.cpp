// A test-only stand-in for the default solver after an MPS write:
//
//   NAME FILE.mps [-e] [key=value...]
//
// Reads FILE.mps with Cbc (and its OBJSENSE section itself, which Coin's
// reader passes over), solves it with Cbc and writes FILE.sol in the default
// solver's text form: a banner, the objective and status lines, a separator,
// then the "VARIABLES" and "CONSTRAINTS" sections of "NAME VALUE" lines, each
// ended by an empty line. An infeasible model gets the status INFEASIBLE and
// an empty VARIABLES section. Exit status 0 when a solve ran, 1 on bad usage
// or an unreadable file. The words are the test controls of SolverControls.h.
#include <Cbc_C_Interface.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "solvers/SolverControls.h"

namespace {

// Whether the file's OBJSENSE section (or line) asks for a maximum.
bool maximises(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  bool inSense = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "OBJSENSE") {
      if (second.empty()) {
        inSense = true;
        continue;
      }
      return second.starts_with("MAX");
    }
    if (inSense) return first.starts_with("MAX");
  }
  return false;
}

std::string name(Cbc_Model* model, int i, bool column) {
  char buffer[512];
  if (column)
    Cbc_getColName(model, i, buffer, sizeof buffer);
  else
    Cbc_getRowName(model, i, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const testsolver::Controls controls = testsolver::startRun(argc, argv, {"-e"});
  const std::string& path = controls.model;
  const std::string stem = path.size() > 4 && path.ends_with(".mps")
                               ? path.substr(0, path.size() - 4)
                               : path;
  Cbc_Model* model = Cbc_newModel();
  Cbc_setLogLevel(model, 0);
  if (Cbc_readMps(model, path.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
    return 1;
  }
  if (maximises(path)) Cbc_setObjSense(model, -1.0);
  const int n = Cbc_getNumCols(model);
  const int m = Cbc_getNumRows(model);
  bool solved = false;
  if (!controls.nosolve) {
    Cbc_setAllowableGap(model, 1e-9);
    Cbc_setAllowableFractionGap(model, 0.0);
    Cbc_solve(model);
    solved = true;
  }
  const bool infeasible = solved && Cbc_isProvenInfeasible(model);
  const char* status = !solved                       ? "NOT SOLVED"
                       : infeasible                  ? "INFEASIBLE"
                       : Cbc_isProvenOptimal(model) ? "OPTIMAL"
                                                     : "UNKNOWN";
  const double* x = solved ? Cbc_getColSolution(model) : nullptr;
  const double* rows = solved ? Cbc_getRowActivity(model) : nullptr;
  const double objective = solved ? Cbc_getObjValue(model) : 0.0;

  std::FILE* out = std::fopen((stem + ".sol").c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s.sol\n", argv[0], stem.c_str());
    return 1;
  }
  std::fprintf(out, "TEST SOLVER SOLUTION\n");
  std::fprintf(out, "PRIMAL OBJECTIVE : %.17g\n", objective);
  std::fprintf(out, "DUAL OBJECTIVE   : %.17g\n", objective);
  std::fprintf(out, "PROBLEM STATUS   : %s\n", status);
  std::fprintf(out, "----------------------------------------\n");
  std::fprintf(out, "VARIABLES\n");
  if (!infeasible)
    for (int j = 0; j < n; ++j)
      std::fprintf(out, "%s %.17g\n", name(model, j, true).c_str(), x ? x[j] : 0.0);
  std::fprintf(out, "\nCONSTRAINTS\n");
  if (!infeasible)
    for (int i = 0; i < m; ++i)
      std::fprintf(out, "%s %.17g\n", name(model, i, false).c_str(), rows ? rows[i] : 0.0);
  std::fprintf(out, "\n");
  std::fclose(out);
  std::printf("test solver: %s, objective %.10g\n", status, objective);
  Cbc_deleteModel(model);
  return 0;
}
