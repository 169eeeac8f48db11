#pragma once
// The words after the model on the command line of the solver programs,
// each a full name with a value of its type and range:
//
//   timelim=S        stop after S seconds of wall-clock time (a limit result)
//   log=0|1          the solver's own log on standard output (default 0);
//                    also logs=0|1
//   print=N          the same as a level from 0 to 5: 0 no log, above 0 the log
//   threads=N        threads of the solvers, 1 to 1024; also thread=N and
//                    num_threads=N
//   method=M         how a linear model without integer columns is solved:
//                    -1 the engine's choice, 0 primal simplex, 1 dual
//                    simplex, 2 interior point
//   wantsol=N        0 to 15; the solution file is written whatever it says
//   KEY=VALUE        an Ipopt option for a nonlinear model, by its full name,
//                    with a value Ipopt takes for it (taken by both programs;
//                    the log says when the model's engine has no use for it); not
//                    the options that would change what is optimised or
//                    where output goes (obj_scaling_factor, output_file, ...)
//
// plus the flags each program names ("-AMPL", "-e"). A word "KEY=" followed
// by a word without "=" is the word "KEY=VALUE" (a blank after "=", as in
// "num_threads= 2"). Anything else is refused: "unknown keyword \"W\"" or
// "bad value for W: V". No word is handed to a solver's own command reader.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

struct Settings {
  double timeLimit = 0;  // seconds of wall-clock time; 0: no limit
  bool log = false;
  int threads = 0;  // 0: the solver's default
  // How a linear model without integer columns is solved: -1 the engine's
  // choice, 0 primal simplex, 1 dual simplex, 2 interior point (with a
  // crossover to a vertex).
  int method = -1;
  // Test builds only: changes the engine's point before it is checked.
  std::function<void(std::vector<double>&)> alterPoint;
  // When the time limit runs out: the programs set it at their start (the
  // limit counts the reading of the model), else the engine at the start of
  // a solve; every run of a solve gets what is left.
  std::chrono::steady_clock::time_point deadline{};
  // Test builds only: the first run of HiGHS reads "infeasible"; HiGHS
  // runs without presolve; the engine waits this many seconds first, as an
  // engine that does not stop at the limit would.
  bool firstRunInfeasible = false;
  bool presolveOff = false;
  double stallSeconds = 0;
  // Test builds only: asked after each run of HiGHS; true makes the run read
  // "unknown", as a run HiGHS ends without an answer.
  std::function<bool()> runReadsUnknown;
  // Test builds only: changes the row duals a run of HiGHS gives for a
  // model without integer columns, before the verdict reads them.
  std::function<void(std::vector<double>&)> alterDuals;
  std::vector<std::pair<std::string, std::string>> ipoptWords;
};

// Reads the words into settings; on the first word that is not understood,
// returns false with a message. ipoptTakes, when given, tells the Ipopt
// options: 1 a full name with a value it takes, 0 no such option, -1 an
// option with a value it does not take, -2 an option refused here.
bool readWords(const std::vector<std::string>& words, const std::vector<std::string>& flags,
               const std::function<int(const std::string&, const std::string&)>& ipoptTakes,
               Settings& settings, std::string& error);

}  // namespace pelmora
