// pelmoraampl: the default solver for AMPL ".nl" files.
//
//   pelmoraampl STUB[.nl] [-AMPL] [wantsol=N] [timelim=S] [log=0|1] [threads=N] [method=M]
//               [IPOPT_OPTION=VALUE...]        (the words of Words.h)
//
// Reads STUB.nl, solves it (HiGHS for a linear, mixed-integer linear or
// convex quadratic model, Ipopt for a continuous nonlinear one), checks the
// point against the model, writes STUB.sol with the solve result (0 solved,
// by Ipopt only for a model shown convex; 100 solved to an acceptable level,
// 110 the best of several starts of Ipopt on a model not known to be
// convex, 200 infeasible, 300 unbounded, 400 stopped on a limit with a
// feasible point, 410 stopped on a limit without one and then without
// values, 500 failure, 510 a point that fails the check, its values still
// written) and the solver's message, and prints that message. Exit status 0
// whenever STUB.sol was written (whatever the result), 1 on bad usage, an
// unreadable file (also one that is no regular file: a FIFO, a device, a
// symbolic link), a
// solution file that cannot be written (a symbolic link at STUB.sol is
// refused, not followed) or memory that ran out ("pelmoraampl: out of
// memory"). STUB.nl is read once: the AMPL solver library reads a private
// copy of the text that was checked (NlSolve.h). STUB.nl, STUB.col,
// STUB.row and STUB.sol are opened relative to the directory of STUB,
// opened once (FileText.h); STUB.sol is a new file, renamed into place once
// whole (OutputFile.h).
// The solution file is always written, whatever wantsol says.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef PELMORA_TEST_CONTROLS
#include "solvers/SolverControls.h"
#endif

// Before NlSolve.h, whose library headers define macros of common names.
#include "Watchdog.h"

#include "HighsHandle.h"
#include "NlSolve.h"
#include "Stdout.h"

namespace {

const char kProgram[] = "pelmoraampl";

[[noreturn]] void quit(const std::string& message) { pelmora::quit(kProgram, message); }

}  // namespace

namespace {

int run(int argc, char** argv) {
  // The time limit counts from here: reading, checking and testing the
  // model are part of the solve.
  const auto start = std::chrono::steady_clock::now();
  bool iis = false;
  bool nosolve = false;
#ifdef PELMORA_TEST_CONTROLS
  const testsolver::Controls controls = testsolver::startRun(argc, argv, {"-AMPL"});
  iis = controls.iis;
  nosolve = controls.nosolve;
#endif
  if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-')
    quit("usage: pelmoraampl STUB[.nl] [-AMPL] [wantsol=N] [timelim=S] [log=0|1] [threads=N] "
         "[method=M] [IPOPT_OPTION=VALUE...]");
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) {
    const std::string w = argv[i];
#ifdef PELMORA_TEST_CONTROLS
    if (testsolver::isControl(w)) continue;
#endif
    words.push_back(w);
  }
  pelmora::Settings settings;
  std::string error;
  if (!pelmora::readWords(words, {"-AMPL"}, pelmora::ipoptTakes, settings, error)) quit(error);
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

  if (settings.timeLimit > 0 && !nosolve)
    settings.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(settings.timeLimit));
  // A run past the time limit is ended as a limit, with the best point
  // Ipopt's starts found or without a point (Watchdog.h), from the reading
  // of the model on; before the library has read the file's header there is
  // no solution file to write it in.
  std::atomic<bool> headerRead = false;
  pelmora::Result r;
  std::optional<pelmora::Watchdog> watch;
  watch.emplace(nosolve ? 0 : settings.timeLimit, [&] {
    if (!headerRead) {
      std::fprintf(stderr, "%s: time limit reached while the model was read\n", kProgram);
      std::fflush(nullptr);
      std::_Exit(1);
    }
    // The best point Ipopt's starts found, or none.
    std::string message;
    const pelmora::Result late = pelmora::lateResult(message);
    pelmora::writeSolution(late, message, kProgram, false);
  });
  FILE* nl = pelmora::openModel(argv[1], iis, error);
  if (nl != nullptr) headerRead = true;
  if (nl == nullptr ||
      !pelmora::readModel(nl, argv[1], error, pelmora::Reading::kAsNeeded, settings.deadline)) {
    watch.reset();
    quit(error);
  }

  const std::string refused = pelmora::refusal();
  if (!refused.empty())
    r.message = refused;  // a failure (500) without values
  else
    r = nosolve ? pelmora::startPoint() : pelmora::solve(settings);
  watch.reset();
  pelmora::endHighsThreads();
  const std::string message = pelmora::messageOf(r, "pelmora");
  pelmora::writeSolution(r, message, kProgram, iis);
  ASL_free(&pelmora::asl);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return pelmora::mainOf(kProgram, run, argc, argv); }
