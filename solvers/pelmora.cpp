// pelmora: the default solver for MPS files.
//
//   pelmora FILE.mps [-e] [timelim=S] [log=0|1] [threads=N] [KEY=VALUE...]
//
// Reads FILE.mps with its own reader (solvers/MpsRead.h), solves it with the
// engine (HiGHS; Cbc when it has special ordered sets), which checks the
// point it found, and writes FILE.sol in the text form:
//
//   PELMORA SOLUTION
//   PRIMAL OBJECTIVE : <value>
//   DUAL OBJECTIVE   : <value>
//   PROBLEM STATUS   : OPTIMAL | INFEASIBLE | UNBOUNDED | LIMIT | FAILURE
//   ----------------------------------------
//   VARIABLES
//   <column name> <value>
//   ...
//   <empty line>
//   CONSTRAINTS
//   <row name> <activity>
//   ...
//   <empty line>
//
// An infeasible model has empty VARIABLES and CONSTRAINTS sections, and so
// has a search stopped on a limit before it found a feasible point; a model
// whose BOUNDS section leaves a column no value is infeasible without a
// solver run. A point that fails the check is a FAILURE, its values still
// written. The dual objective is the bound the engine proved (equal to the
// primal objective at an optimum). Exit status 0 whenever FILE.sol was
// written, 1 on bad usage, an unreadable model ("cannot read FILE: REASON")
// or an unwritable solution file.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#ifdef PELMORA_TEST_CONTROLS
#include "solvers/SolverControls.h"
#endif

#include "MpsRead.h"
#include "Problem.h"
#include "Stdout.h"
#include "Words.h"

namespace {

const char kProgram[] = "pelmora";

[[noreturn]] void quit(const std::string& message) { pelmora::quit(kProgram, message); }

// The status word of the text form for a solve result.
const char* statusOf(int code) {
  if (code < 200) return "OPTIMAL";
  if (code < 300) return "INFEASIBLE";
  if (code < 400) return "UNBOUNDED";
  if (code < 500) return "LIMIT";
  return "FAILURE";
}

}  // namespace

int main(int argc, char** argv) {
  bool nosolve = false;
#ifdef PELMORA_TEST_CONTROLS
  const testsolver::Controls controls = testsolver::startRun(argc, argv, {"-e"});
  nosolve = controls.nosolve;
#endif
  if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-')
    quit("usage: pelmora FILE.mps [-e] [timelim=S] [log=0|1] [threads=N] [KEY=VALUE...]");
  const std::string path = argv[1];
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) {
#ifdef PELMORA_TEST_CONTROLS
    if (testsolver::isControl(argv[i])) continue;
#endif
    words.emplace_back(argv[i]);
  }
  pelmora::Settings settings;
  std::string error;
  if (!pelmora::readWords(words, {"-e"}, nullptr, settings, error)) quit(error);
#ifdef PELMORA_TEST_CONTROLS
  if (controls.perturb != 0)
    settings.alterPoint = [d = controls.perturb](std::vector<double>& x) {
      for (double& v : x) v += d;
    };
  settings.firstRunInfeasible = controls.firstInfeasible;
  settings.presolveOff = controls.noPresolve;
#endif

  const std::string stem =
      path.size() > 4 && path.ends_with(".mps") ? path.substr(0, path.size() - 4) : path;
  pelmora::Problem p;
  if (!pelmora::readMps(path, p, error)) quit(error);

  const char* status = "NOT SOLVED";
  const char* solver = "none";
  std::string message;
  std::vector<double> x;
  double objective = NAN, bound = NAN;
  if (nosolve) {
    x.assign(p.cols(), 0.0);
    objective = pelmora::objectiveAt(p, x);
  } else if (pelmora::emptyColumn(p) >= 0) {
    status = "INFEASIBLE";
  } else {
    const pelmora::Result r = pelmora::solveProblem(p, settings);
    status = statusOf(r.code);
    solver = r.solver;
    x = r.x;
    objective = r.objective;
    bound = r.bound;
    if (r.code >= 500) message = r.message;
  }
  const std::string st = status;
  if (st == "INFEASIBLE") x.clear();
  if (std::isnan(bound)) bound = objective;
  const std::vector<double> rows = x.empty() ? std::vector<double>() : pelmora::activities(p, x);

  std::FILE* out = std::fopen((stem + ".sol").c_str(), "w");
  if (out == nullptr) quit("cannot write " + stem + ".sol");
  std::fprintf(out, "PELMORA SOLUTION\n");
  std::fprintf(out, "PRIMAL OBJECTIVE : %.17g\n", std::isnan(objective) ? 0.0 : objective);
  std::fprintf(out, "DUAL OBJECTIVE   : %.17g\n", std::isnan(bound) ? 0.0 : bound);
  std::fprintf(out, "PROBLEM STATUS   : %s\n", status);
  std::fprintf(out, "----------------------------------------\n");
  std::fprintf(out, "VARIABLES\n");
  for (std::size_t j = 0; j < x.size(); ++j)
    std::fprintf(out, "%s %.17g\n", p.colNames[j].c_str(), x[j]);
  std::fprintf(out, "\nCONSTRAINTS\n");
  for (std::size_t i = 0; i < rows.size(); ++i)
    std::fprintf(out, "%s %.17g\n", p.rowNames[i].c_str(), rows[i]);
  std::fprintf(out, "\n");
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) quit("cannot write " + stem + ".sol");
  // The objective is named when a point was reached: at an optimum or a
  // limit; a failure names why.
  if (!x.empty() && !std::isnan(objective) && (st == "OPTIMAL" || st == "LIMIT"))
    std::printf("pelmora (%s): %s; objective %.10g\n", solver, status, objective);
  else if (!message.empty())
    std::printf("pelmora (%s): %s; %s\n", solver, status, message.c_str());
  else
    std::printf("pelmora (%s): %s\n", solver, status);
  return 0;
}
