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
//   PROBLEM STATUS   : OPTIMAL | UNCERTAIN | INFEASIBLE | UNBOUNDED | LIMIT | FAILURE
//   MESSAGE          : <the line printed: pelmora (ENGINE): STATUS; why>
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
// written; UNCERTAIN is a point that meets the model but is not proven
// optimal (the message says why). The dual objective is the bound the engine
// proved (equal to the primal objective at an optimum). A solve that runs
// past timelim is ended half a second later as a LIMIT without values.
// Ipopt's options are taken as words (pelmoraampl's Ipopt would use them)
// and named in the log as not used. Exit status 0 whenever FILE.sol was
// written, 1 on bad usage, an unreadable model ("cannot read FILE: REASON";
// a FIFO, a device or a directory is refused unread), an unwritable
// solution file (a symbolic link at FILE.sol is not followed: it is
// refused) or memory that ran out ("pelmora: out of memory"). FILE.sol is
// a new file, renamed into place once whole (OutputFile.h).

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef PELMORA_TEST_CONTROLS
#include "solvers/SolverControls.h"
#endif

#include "HighsHandle.h"
#include "IpoptWords.h"
#include "MpsRead.h"
#include "NameFiles.h"
#include "OutputFile.h"
#include "Problem.h"
#include "Stdout.h"
#include "Watchdog.h"
#include "Words.h"

namespace {

const char kProgram[] = "pelmora";

[[noreturn]] void quit(const std::string& message) { pelmora::quit(kProgram, message); }

// The status word of the text form for a solve result.
const char* statusOf(int code) {
  if (code < 100) return "OPTIMAL";
  if (code < 200) return "UNCERTAIN";
  if (code < 300) return "INFEASIBLE";
  if (code < 400) return "UNBOUNDED";
  if (code < 500) return "LIMIT";
  // A point that fails the check is told from other failures, as the
  // ".nl" route's 510 is.
  if (code == 510) return "CHECK FAILED";
  return "FAILURE";
}

// What a run came to, as the text solution states it.
struct Outcome {
  const char* status = "NOT SOLVED";
  const char* solver = "none";
  std::string message;  // why, for a failure or an unproven optimum
  std::vector<double> x;
  double objective = NAN, bound = NAN;
};

// The outcome in one line: "pelmora (ENGINE): STATUS", the objective when a
// point was reached (at an optimum or a limit), and why for a failure or an
// unproven optimum.
std::string outcomeLine(const Outcome& o) {
  const std::string st = o.status;
  const bool reached = !o.x.empty() && !std::isnan(o.objective) &&
                       (st == "OPTIMAL" || st == "UNCERTAIN" || st == "LIMIT");
  std::string line = std::string("pelmora (") + o.solver + "): " + o.status;
  if (reached) {
    char text[64];
    std::snprintf(text, sizeof text, "; objective %.10g", o.objective);
    line += text;
  }
  if (!o.message.empty()) line += "; " + o.message;
  // One line, whatever names the message holds.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

// Each name of names that stated gives (the model's), in its place.
void namedAsTheModel(std::vector<std::string>& names, const std::vector<std::string>& stated) {
  if (stated.size() != names.size()) return;
  for (std::size_t k = 0; k < names.size(); ++k)
    if (!stated[k].empty()) names[k] = stated[k];
}

// Writes STEM.sol in the text form, naming columns and rows as the file
// does, and prints the outcome's line.
void report(const pelmora::Problem& p, const pelmora::Names& file, const std::string& stem,
            Outcome o) {
  const std::string st = o.status;
  const std::vector<std::string>& columns = file.columns.empty() ? p.colNames : file.columns;
  const std::vector<std::string>& rowNames = file.rows.empty() ? p.rowNames : file.rows;
  if (st == "INFEASIBLE") o.x.clear();
  if (std::isnan(o.bound)) o.bound = o.objective;
  const std::vector<double> rows = o.x.empty() ? std::vector<double>() : pelmora::activities(p, o.x);

  std::string reason;
  pelmora::Output solution;
  if (!pelmora::openOutput(stem + ".sol", solution, reason))
    quit("cannot write " + stem + ".sol: " + reason);
  // Every write checked (OutputFile.h): a file that cannot be written whole
  // is not left. The stream writes through a copy of the descriptor, which
  // closeOutput then syncs, closes and puts in place.
  const int copy = ::dup(solution.fd);
  std::FILE* out = copy < 0 ? nullptr : fdopen(copy, "w");
  if (out == nullptr) {
    const int error = errno;
    if (copy >= 0) ::close(copy);
    quit("cannot write " + stem + ".sol: " + pelmora::closeOutput(solution, error));
  }
  // The first write that fails tells why.
  int error = 0;
  const auto put = [&](const char* format, auto... values) {
    errno = 0;
    if (std::fprintf(out, format, values...) < 0 && error == 0) error = errno != 0 ? errno : EIO;
  };
  put("PELMORA SOLUTION\n");
  put("PRIMAL OBJECTIVE : %.17g\n", std::isnan(o.objective) ? 0.0 : o.objective);
  put("DUAL OBJECTIVE   : %.17g\n", std::isnan(o.bound) ? 0.0 : o.bound);
  put("PROBLEM STATUS   : %s\n", o.status);
  // The outcome's line, also in the file: a program reading only the file
  // learns why too.
  const std::string said = outcomeLine(o);
  put("MESSAGE          : %s\n", said.c_str());
  put("----------------------------------------\n");
  put("VARIABLES\n");
  for (std::size_t j = 0; j < o.x.size(); ++j) put("%s %.17g\n", columns[j].c_str(), o.x[j]);
  put("\nCONSTRAINTS\n");
  for (std::size_t i = 0; i < rows.size(); ++i) put("%s %.17g\n", rowNames[i].c_str(), rows[i]);
  put("\n");
  errno = 0;
  if (std::fflush(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (std::ferror(out) != 0 && error == 0) error = EIO;
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  reason = pelmora::closeOutput(solution, error);
  if (!reason.empty()) quit("cannot write " + stem + ".sol: " + reason);
  std::printf("%s\n", said.c_str());
}

}  // namespace

namespace {

int run(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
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
  if (!pelmora::readWords(words, {"-e"}, pelmora::ipoptTakes, settings, error)) quit(error);
#ifdef PELMORA_TEST_CONTROLS
  if (controls.perturb != 0)
    settings.alterPoint = [d = controls.perturb](std::vector<double>& x) {
      for (double& v : x) v += d;
    };
  settings.firstRunInfeasible = controls.firstInfeasible;
  settings.presolveOff = controls.noPresolve;
  settings.stallSeconds = controls.stall;
  if (controls.unknownRuns > 0)
    settings.runReadsUnknown = [left = controls.unknownRuns]() mutable { return left-- > 0; };
#endif

  const std::string stem =
      path.size() > 4 && path.ends_with(".mps") ? path.substr(0, path.size() - 4) : path;
  pelmora::Problem p;
  struct stat modelRead {};
  if (!pelmora::readMps(path, p, error, &modelRead)) quit(error);
  // Messages name columns and rows as the model does, when qiro left their
  // names beside the file; the solution file keeps the file's own names.
  pelmora::Names fileNames;  // empty while they are the problem's
  {
    const std::vector<std::string> columns =
        pelmora::namesBeside(stem + ".col", p.cols(), modelRead);
    const std::vector<std::string> rows = pelmora::namesBeside(stem + ".row", p.rows(), modelRead);
    if (!columns.empty() || !rows.empty()) {
      fileNames = {p.colNames, p.rowNames};
      namedAsTheModel(p.colNames, columns);
      namedAsTheModel(p.rowNames, rows);
    }
  }

  Outcome o;
  if (nosolve) {
    o.x.assign(p.cols(), 0.0);
    o.objective = pelmora::objectiveAt(p, o.x);
  } else if (pelmora::emptyColumn(p) >= 0) {
    o.status = "INFEASIBLE";
  } else {
    pelmora::Result r;
    {
      // The time limit counts from the program's start.
      if (settings.timeLimit > 0)
        settings.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(settings.timeLimit));
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      const pelmora::Watchdog watch(
          settings.timeLimit > 0 ? std::max(settings.timeLimit - spent.count(), 1e-3) : 0, [&] {
        Outcome late;
        late.status = "LIMIT";
        late.solver = "watchdog";
        late.message = "the solver did not stop at the time limit";
        report(p, fileNames, stem, std::move(late));
      });
      r = pelmora::solveProblem(p, settings);
    }
    pelmora::endHighsThreads();
    o.status = statusOf(r.code);
    o.solver = r.solver;
    o.x = std::move(r.x);
    o.objective = r.objective;
    o.bound = r.bound;
    if ((r.code >= 100 && r.code < 200) || r.code >= 500) o.message = r.message;
    if (settings.log && !settings.ipoptWords.empty()) {
      std::string names;
      for (const auto& [key, value] : settings.ipoptWords) names += " " + key;
      std::printf("Ipopt options not used, as %s solves the model:%s\n",
                  std::string(r.solver) == "cbc" ? "Cbc" : "HiGHS", names.c_str());
    }
  }
  report(p, fileNames, stem, std::move(o));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return pelmora::mainOf(kProgram, run, argc, argv); }
