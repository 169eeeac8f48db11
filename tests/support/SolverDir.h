#pragma once
// Solver directories for the solve tests: a fresh directory of symbolic
// links named after the registry's executables, pointing at the test solver
// programs (built beside the tests), and the log those programs append
// their argument vectors to. No such directory is ever put on PATH.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

// The AMPL-convention test solver (reads .nl) and the default solver's
// stand-in after an MPS write; their paths come from the build.
inline std::string nlTestSolver() { return QIRO_TEST_SOLVERS_NL; }
inline std::string mpsTestSolver() { return QIRO_TEST_SOLVERS_MPS; }

// A small LP of the solve tests; its optimum is x = 1.6, y = 1.2 (obj 2.8).
inline constexpr const char* kSmallLp =
    "var x >= 0;\n"
    "var y >= 0;\n"
    "subto c: x + 2*y <= 4;\n"
    "subto d: 3*x + y <= 6;\n"
    "maximize obj: x + y;\n";

class SolverDir {
 public:
  // With standard links, every .nl executable of the tests runs the AMPL
  // test solver and "pelmora" runs the MPS stand-in.
  explicit SolverDir(bool standard = true) {
    if (!standard) return;
    for (const char* name : {"pelmoraampl", "cbc", "scip", "knitroampl", "xpress", "ipopt",
                             "coptampl", "gurobi", "highs"})
      link(name, nlTestSolver());
    link("pelmora", mpsTestSolver());
  }
  // The directory as a solver path: ending in "/".
  std::string path() const { return dir_.path().string() + "/"; }
  // Makes name a link to target.
  void link(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, dir_.path() / name);
  }

 private:
  TempDir dir_;
};

// Points QIRO_TEST_ARGV_LOG at a fresh file for one scope and reads the
// argument vectors logged there.
class ArgvLog {
 public:
  ArgvLog() : path_(dir_ / "argv.log") { ::setenv("QIRO_TEST_ARGV_LOG", path_.c_str(), 1); }
  ~ArgvLog() { ::unsetenv("QIRO_TEST_ARGV_LOG"); }
  ArgvLog(const ArgvLog&) = delete;
  ArgvLog& operator=(const ArgvLog&) = delete;

  // One argument vector per run, in the order of the runs.
  std::vector<std::vector<std::string>> runs() const {
    std::ifstream in(path_, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::vector<std::string>> result(1);
    std::string entry;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\0') {
        entry += text[i];
        continue;
      }
      result.back().push_back(entry);
      entry.clear();
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        result.emplace_back();
        ++i;
      }
    }
    result.pop_back();
    return result;
  }
  // The runs' vectors as texts, entries joined by blanks.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& run : runs()) {
      std::string line;
      for (const auto& a : run) line += (line.empty() ? "" : " ") + a;
      out.push_back(line);
    }
    return out;
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace testsupport
