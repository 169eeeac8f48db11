#pragma once
// Fake solver programs for the solve tests: shell scripts that misbehave on
// purpose (fail, write nothing, write a broken file, hang), installed under
// the name of the default solver's .nl executable in a solver directory of
// their own, and the ways of running the shell program on a model with one.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

// What the scripts begin with: $sol is the solution file of the model file
// given, and "write_sol OBJNO X Y" writes an AMPL solution of a model of two
// rows and two columns (kSmallLp) with the values X and Y, its message
// "fake solver: done", and the line OBJNO after the values (none when it is
// empty).
inline constexpr const char* kFakePrelude =
    "#!/bin/sh\n"
    "sol=\"${1%.*}.sol\"\n"
    "write_sol() {\n"
    "  printf 'fake solver: done\\n\\nOptions\\n3\\n1\\n1\\n0\\n2\\n0\\n2\\n2\\n%s\\n%s\\n' "
    "\"$2\" \"$3\" > \"$sol\"\n"
    "  if [ -n \"$1\" ]; then printf '%s\\n' \"$1\" >> \"$sol\"; fi\n"
    "}\n";

// A solver directory whose "pelmoraampl" runs a script of the caller's.
class FakeSolver {
 public:
  explicit FakeSolver(const std::string& body = "write_sol 'objno 0 0' 1.6 1.2\n") { set(body); }
  // Replaces what the solver does: body runs after kFakePrelude.
  void set(const std::string& body) const {
    const std::string program = path() + "pelmoraampl";
    std::filesystem::remove(program);
    std::ofstream(program) << kFakePrelude << body;
    ::chmod(program.c_str(), 0755);
  }
  // The directory as a solver path: ending in "/".
  std::string path() const { return dir_.path().string() + "/"; }

 private:
  TempDir dir_;
};

struct ProgramRun {
  int status = -1;  // the exit status; 128 + N after signal N
  std::string out;
  std::string err;
};

inline std::string fileText(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The ways a model is solved by the shell program: "-m" (the model file and
// the solver on the command line), "-f" (a script file) and "stdin" (the
// same script piped in).
inline const std::vector<std::string>& shellRoutes() {
  static const std::vector<std::string> routes{"-m", "-f", "stdin"};
  return routes;
}

// The command line of route for the model file model (in the current
// directory), solved by the solver "pelmora" of the solver directory
// solvers; the scripts are written into the current directory.
inline std::string routeCommand(const std::string& route, const std::string& model,
                                const std::string& solvers) {
  if (route == "-m") return std::string(QIRO_SHELL) + " -m " + model + " -s " + solvers + "pelmora";
  std::ofstream("run.qsh") << "model " << model << ";\noption solver_path " << solvers
                           << ";\noption solver pelmora;\nsolve;\ndisplay;\n";
  return std::string(QIRO_SHELL) + (route == "-f" ? " -f run.qsh" : " <run.qsh");
}

// Starts command through /bin/sh with its output in outTAG.txt and
// errTAG.txt of the current directory; answers the shell's process id,
// which the command replaces (exec).
inline pid_t startProgram(const std::string& command, const std::string& tag = "") {
  const std::string line = "exec " + command + " >out" + tag + ".txt 2>err" + tag + ".txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits for a program of startProgram and reads what it wrote.
inline ProgramRun finishProgram(pid_t pid, const std::string& tag = "") {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
  }
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  run.out = fileText("out" + tag + ".txt");
  run.err = fileText("err" + tag + ".txt");
  return run;
}

inline ProgramRun runProgram(const std::string& command) {
  return finishProgram(startProgram(command));
}

// Whether the process pid has ended (a zombie nobody reaped counts as
// ended), waiting up to seconds for it.
inline bool processGone(pid_t pid, double seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
      return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The lines of text.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
