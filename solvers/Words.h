#pragma once
// The words after the model on the command line of the solver programs:
//
//   timelim=S   stop after S seconds (a limit result)
//   log=0|1     the solver's own log on standard output (default 0)
//   threads=N   threads of the branch and bound (Cbc); others run on one
//   KEY=VALUE   a setting of the solver itself, handed on as it is: an
//               Ipopt option, or a Cbc/Clp parameter (Cbc takes them; Clp
//               only takes timelim and log)
//
// plus the flags each program names ("-AMPL", "-e"). Anything else is
// refused with a message.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

struct Settings {
  double timeLimit = 0;  // seconds; 0: no limit
  bool log = false;
  int threads = 0;  // 0: the solver's default
  // How a linear model without integer columns is solved: -1 the engine's
  // choice, 0 primal simplex, 1 dual simplex, 2 interior point (with a
  // crossover to a vertex).
  int method = -1;
  // Test builds only: changes the engine's point before it is checked.
  std::function<void(std::vector<double>&)> alterPoint;
  std::vector<std::pair<std::string, std::string>> ipoptWords;
  std::vector<std::pair<std::string, std::string>> cbcWords;
};

// Whether Cbc (or Clp through Cbc) has a parameter of that name that takes a
// value.
bool cbcKnows(const std::string& key);

// Reads the words into settings; on the first word that is not understood,
// returns false with a message. ipoptKnows, when given, tells the Ipopt
// options.
bool readWords(const std::vector<std::string>& words, const std::vector<std::string>& flags,
               const std::function<bool(const std::string&, const std::string&)>& ipoptKnows,
               Settings& settings, std::string& error);

}  // namespace pelmora
