// Solving the workspace's model with an outside solver program.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Core/model/SOSet.h"
#include "Core/model/SolveResult.h"
#include "Core/values/Exception.h"
#include "workspace/FileChecks.h"
#include "workspace/RunProgram.h"
#include "workspace/SolverRegistry.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// The words of a solver option, cut at runs of blanks, tabs and line ends.
void appendWords(const std::string& text, std::vector<std::string>& words) {
  static constexpr const char* kSeparators = " \t\r\n";
  std::size_t start = text.find_first_not_of(kSeparators);
  while (start != std::string::npos) {
    std::size_t end = text.find_first_of(kSeparators, start);
    words.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(kSeparators, end);
  }
}

// The directory of a recorded model file, as write takes it.
std::string directoryOf(const std::string& file) {
  const auto slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// What a run that failed says: the program's own last line on its standard
// error (or that it failed), then how it ended: "pelmoraampl: unknown
// keyword "timelimit" (exit 1)", "pelmoraampl failed (signal SIGKILL)".
std::string failedRunMessage(const std::string& path, const std::string& program,
                             const ProgramResult& run) {
  if (!run.started) return "cannot run " + path + ": " + run.reason;
  std::string text = run.lastLine.empty() ? program + " failed" : run.lastLine;
  if (run.signal != 0) {
    const char* name = sigabbrev_np(run.signal);
    text += name != nullptr ? " (signal SIG" + std::string(name) + ")"
                            : " (signal " + std::to_string(run.signal) + ")";
  } else if (run.exitStatus >= 0) {
    text += " (exit " + std::to_string(run.exitStatus) + ")";
  } else if (!run.reason.empty()) {
    text += " (its end could not be waited for: " + run.reason + ")";
  }
  return text;
}

// What is said of a program whose exit status another part of the process
// collected first (a host's wait for any child): its solution is read all
// the same.
std::string lostStatusNote(const std::string& program) {
  return "the exit status of " + program +
         " was collected elsewhere in the program (a wait for any child process), so its "
         "solution file was read without it";
}

void refuseNoVariables() { throw Exception(RuntimeError, "the model has no variables"); }

// Refuses to run a solver on a model file whose solution cannot be read.
void refuseUnreadable(int32_t format) {
  if (format == 0 || format == 7)
    throw Exception(Warning,
                    "no solution can be read after an LP (or flat) write; write nl or mps to solve");
}

}  // namespace

void Workspace::prepareSolve() {
  if (solverName_ == "admm" && parser_.mode() != 0 && admmAvailable())
    throw Exception(RuntimeError, "solve admm string error");
  if (modelName_.empty()) throw Exception(RuntimeError, "model name is not specify");
  if (solverName_.empty()) {
    // Said once a process: every model of a session solves with the same.
    static std::atomic<bool> told = false;
    if (!silenced() && !told.exchange(true))
      std::fprintf(stderr, "%s: option 'solver' unspecified. use default '%s'\n",
                   errorCodeName(Warning), std::string(kDefaultSolver).c_str());
    solverName_ = kDefaultSolver;
  }
  if (solverPaths_.empty()) throw Exception(RuntimeError, solverNotFound(solverProgram()));
  // Model files are written again as they were written last, as .nl after
  // an LP or flat file, whose solution nothing reads.
  const bool mps = !modelFile_.empty() && writtenFormat_ == 2;
  if (!mps && store_.hasSOS())
    throw Exception(UnsupportedOperationError,
                    "special ordered set " + sosStatementName(store_.sosets.begin()->first) +
                        " cannot be written to a .nl file; `write mps;` before `solve;` solves it "
                        "with the default solver");
  // In vector mode the variables become scalar ones when the model is written.
  if (parser_.mode() == 0 && store_.variables.empty()) refuseNoVariables();
}

void Workspace::solve() {
  prepareSolve();
  // A model file written before is written again: constraints, bounds and
  // fixings changed since then must reach the solver.
  const char* format = "nl";
  if (!modelFile_.empty() && writtenFormat_ == 2) format = "mps";
  // Another run on the same files waits until this one has read its
  // solution.
  ModelLockHold lock(*this);
  write(modelFile_.empty() ? std::string() : directoryOf(modelFile_), format);
  runSolver();
}

void Workspace::runSolver() {
  refuseUnreadable(writtenFormat_);
  if (store_.variables.empty()) refuseNoVariables();
  const SolverCall call = findSolver(solverRegistry(), solverName_).value_or(SolverCall{});
  const std::string program = solverProgram();
  const std::string word = writtenFormat_ == 5 ? call[2] : call[0];
  // The name is a registry name; a path could leave the solver directories.
  if (program.empty() || program == "." || program == ".." ||
      program.find('/') != std::string::npos)
    throw Exception(ValueError, "unsupported solver " + solverName_);
  const std::string model = program == "scip" ? stripExtension(modelFile_) : modelFile_;
  // The files beside the model (names, solution) are reached through one
  // descriptor of their directory: the lock's when this run holds it.
  const bool locked = modelLock_.held() && modelLock_.directory().holds(solutionFile_);
  const Directory own = locked ? Directory() : Directory::tryOpen(solutionFile_);
  const Directory& beside = locked ? modelLock_.directory() : own;
  struct Through {
    Workspace& ws;
    ~Through() { ws.solveDirectory_ = nullptr; }
  } through{*this};
  solveDirectory_ = &beside;
  // The solver's messages name columns and rows as the model does.
  if (writtenFormat_ == 5 || writtenFormat_ == 2) writeNameFiles(beside);

  for (const std::string& dir : solverPaths_) {
    const std::string candidate = dir + program;
    if (!pathExists(candidate)) continue;
    // The program starts inside the directory of the files, which it is
    // given by their names there.
    const bool inside = beside.isOpen() && beside.holds(model);
    std::vector<std::string> argv{candidate, inside ? beside.nameOf(model) : model};
    if (!word.empty()) argv.push_back(word);
    for (const std::string& option : solverOptions_) appendWords(option, argv);

    // Only what this run writes is read; a FIFO or the like is left alone.
    removeChecked(beside, solutionFile_, readFiles_);
    // The solution is read only when it was made since the model file took
    // its name (that file's status time, from the clock and to the
    // precision of the file system the solution is written on).
    if (struct stat written {};
        ::fstatat(beside.at(), beside.nameOf(modelFile_).c_str(), &written, AT_SYMLINK_NOFOLLOW) ==
        0) {
      solveStart_ = written.st_ctim;
    } else {
      ::clock_gettime(CLOCK_REALTIME_COARSE, &solveStart_);
      solveStart_.tv_nsec = 0;
    }
    ++solverRuns_;
    if (solverOutput_) std::printf("Running %s\n", program.c_str());
    const ProgramResult run =
        runProgram(candidate, argv, solverOutput_, inside ? beside.at() : -1);
    // Ctrl-C is "interrupted"; the others, which the process survives only
    // when it handles them, are named.
    if (run.stoppedOn == SIGINT) failRun(InterruptedError, "interrupted");
    if (run.stoppedOn != 0)
      failRun(InterruptedError,
              std::string("interrupted by ") + (run.stoppedOn == SIGTERM ? "SIGTERM" : "SIGHUP"));
    if (!run.succeeded() && !run.statusLost)
      failRun(Warning, failedRunMessage(candidate, program, run));
    // A result that is not plainly solved is told whatever the solver
    // output, also when the file it came in holds no values.
    const SolveResultPtr before = store_.solveResult();
    try {
      readSolution();
    } catch (const Exception& e) {
      const SolveResultPtr& read = store_.solveResult();
      // A file that told its own result, not a plain success, keeps it.
      if (read != before && read && (read->code < 0 || read->code >= 100)) {
        reportUnsettled();
        throw;
      }
      failRun(e.code(), run.statusLost ? e.message() + "; " + lostStatusNote(program)
                                       : e.message());
    }
    if (run.statusLost && !silenced()) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s: %s\n", errorCodeName(Warning), lostStatusNote(program).c_str());
      std::fflush(stderr);
    }
    if (!reportUnsettled() && solverOutput_) {
      std::printf("Completed.\n");
      std::fflush(stdout);
    }
    return;
  }
  throw Exception(RuntimeError, solverNotFound(program));
}

std::string Workspace::solverProgram() const {
  const SolverCall call = findSolver(solverRegistry(), solverName_).value_or(SolverCall{});
  // The program of the model file solve writes: ".nl" unless MPS was
  // written last.
  const bool nl = writtenFormat_ == 5 || modelFile_.empty() || writtenFormat_ != 2;
  return solverName_ + (nl ? call[1] : std::string());
}

void Workspace::failRun(int32_t kind, const std::string& message) {
  dropSolverMarks();
  store_.setSolveResult(std::make_shared<const SolveResult>(SolveResult{kFailedRun, message}));
  reportUnsettled();
  throw Exception(kind, message);
}

bool Workspace::solutionWithheld() const {
  const SolveResultPtr& result = store_.solveResult();
  return result && ((result->code >= 200 && result->code < 400) || result->code >= 500);
}

void Workspace::noteTextSolve() {
  textSolveStatement_ = parser_.statementsRun();
  textSolveSolver_ = solverName_;
  textSolveOptions_ = solverOptions_;
}

bool Workspace::textSolveIsLast() const {
  return textSolveStatement_ != 0 && textSolveStatement_ == parser_.statementsRun() &&
         textSolveSolver_ == solverName_ && textSolveOptions_ == solverOptions_;
}

bool Workspace::reportUnsettled() {
  const SolveResultPtr& result = store_.solveResult();
  if (!result || (result->code >= 0 && result->code < 100)) return false;
  // Solved, but not proven the best (100-199): the values are a solution,
  // so the run goes on as after any solve; the line says what is unproven.
  const bool unproven = result->code >= 100 && result->code < 200;
  if (!unproven) ++unsettledSolves_;
  if (silenced()) return true;
  std::fflush(stdout);
  if (unproven)
    std::fprintf(stderr, "Solve result: %s, not proven optimal (%d)\n",
                 solveResultWord(result->code), static_cast<int>(result->code));
  else if (result->code == kUnknownResult)
    std::fprintf(stderr, "Solve result: %s\n", solveResultWord(result->code));
  else
    std::fprintf(stderr, "Solve result: %s (%d)\n", solveResultWord(result->code),
                 static_cast<int>(result->code));
  std::fflush(stderr);
  return true;
}

}  // namespace core
