// Solving through outside solver programs: the argument vectors the
// programs get, where they are found, what a run's failures give, and that
// no text of a path or an option ever reaches a shell.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/model/ModelStore.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ArgvLog;
using testsupport::CwdGuard;
using testsupport::errorText;
using testsupport::SolverDir;
using testsupport::TempDir;

// A wall-clock limit for one test: SIGALRM ends the test program.
class Timeout {
 public:
  explicit Timeout(unsigned seconds) { ::alarm(seconds); }
  ~Timeout() { ::alarm(0); }
};

// A model "m" in the model directory DIR/m (or the directory given), with a
// standard solver directory; a fresh current directory keeps stray files
// from the tests' own.
struct Solve {
  Timeout timeout{60};
  TempDir dir;
  CwdGuard cwd{dir.path()};
  SolverDir solvers;
  std::string modelDir;
  core::Workspace ws{"unnamed"};

  explicit Solve(const std::string& text = testsupport::kSmallLp, const std::string& sub = "m") {
    modelDir = dir.mkdir(sub);
    ws.setOption("model_name", modelDir + "/m");
    ws.setOption("solver_output", "0");
    if (!text.empty()) ws.eval(text);
  }
  void usePath() { ws.setOption("solver_path", solvers.path()); }
  std::string file(const std::string& ext) const { return modelDir + "/m" + ext; }
  double value(const std::string& name) const { return ws.store().variables.at(name)->val; }
  // Runs solve and answers the text of its failure ("no exception").
  std::string solve() {
    testing::internal::CaptureStderr();
    const std::string text = errorText([&] { ws.solve(); });
    stderrText = testing::internal::GetCapturedStderr();
    return text;
  }
  std::string stderrText;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Solve, ArgumentVectorsFollowTheSolverAndTheFileWritten) {
  struct Case {
    const char* solver;
    const char* write;   // format written before the solve, "" for none
    const char* program;
    const char* model;   // the model argument: its name in the model directory, where the
                         // program starts
    const char* words;
  };
  const Case cases[] = {
      {"", "", "pelmoraampl", "m.nl", " wantsol=1"},
      {"scip", "", "scip", "m", " -AMPL"},
      {"knitro", "", "knitroampl", "m.nl", " wantsol=1"},
      {"xpress", "", "xpress", "m.nl", ""},
      {"cbc", "", "cbc", "m.nl", " -AMPL"},
      {"pelmora", "mps", "pelmora", "m.mps", " -e"},
      {"pelmora", "qmd", "pelmoraampl", "m.nl", " wantsol=1"},
      {"pelmora", "flat", "pelmoraampl", "m.nl", " wantsol=1"},
  };
  for (const Case& c : cases) {
    Solve s;
    ArgvLog log;
    s.usePath();
    if (*c.solver) s.ws.setOption("solver", c.solver);
    if (*c.write) s.ws.write("", c.write);
    s.solve();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{s.solvers.path() + c.program + " " + c.model + c.words})
        << c.solver << " " << c.write;
  }
}

TEST(Solve, OptionWordsFollowTheRegistryWordSplitAtBlanks) {
  Solve s;
  ArgvLog log;
  s.usePath();
  s.ws.setOption("solver_options", "log=1  threads=5");
  s.ws.setOption("solver_options", "\tmethod=2\n");
  EXPECT_EQ(s.solve(), "no exception");
  ASSERT_EQ(log.runs().size(), 1u);
  EXPECT_EQ(log.runs()[0], (std::vector<std::string>{s.solvers.path() + "pelmoraampl",
                                                     "m.nl", "wantsol=1", "log=1",
                                                     "threads=5", "method=2"}));
}

// Names and words that a shell would take apart or run reach the program
// as they are; nothing is run by a shell.
TEST(Solve, PathsAndWordsNeverReachAShell) {
  Solve s(testsupport::kSmallLp, "a b;\"q\"$(touch P)`touch P`");
  ArgvLog log;
  s.usePath();
  s.ws.setOption("model_name", s.modelDir + "/m`touch P`");
  EXPECT_EQ(s.solve(), "no exception");
  EXPECT_TRUE(fs::exists(s.modelDir + "/m`touch P`.sol"));
  // The words are cut at blanks only; the test solver then refuses "P", a
  // keyword without "=".
  s.ws.setOption("solver_options", "x=1;touch P $(touch P)");
  EXPECT_EQ(s.solve(), "Warning: " + s.solvers.path() + "pelmoraampl: unknown keyword \"P\" (exit 1)");
  ASSERT_EQ(log.runs().size(), 2u);
  EXPECT_EQ(log.runs()[0], (std::vector<std::string>{s.solvers.path() + "pelmoraampl",
                                                     "m`touch P`.nl", "wantsol=1"}));
  EXPECT_EQ(log.runs()[1],
            (std::vector<std::string>{s.solvers.path() + "pelmoraampl",
                                      "m`touch P`.nl", "wantsol=1", "x=1;touch",
                                      "P", "$(touch", "P)"}));
  for (const auto& entry : fs::recursive_directory_iterator(s.dir.path()))
    EXPECT_NE(entry.path().filename(), "P") << entry.path();
  EXPECT_FALSE(fs::exists(s.modelDir + "/P"));
}

TEST(Solve, FailuresBeforeAndAroundTheRun) {
  // Each case prepares the workspace; the failure text and whether the
  // solver program ran are checked.
  struct Case {
    const char* name;
    std::function<void(Solve&)> prepare;
    std::string expected;  // "{S}" stands for the solver directory
    bool ran;
  };
  const Case cases[] = {
      {"no solver path", [](Solve&) {},
       "RuntimeError: cannot find the solver program pelmoraampl: no solver directory is set "
       "(option solver_path)",
       false},
      {"empty model name",
       [](Solve& s) {
         s.usePath();
         s.ws.setOption("model_name", "");
       },
       "RuntimeError: model name is not specify", false},
      {"admm in vector mode first",
       [](Solve& s) {
         s.ws.setOption("model_name", "");
         s.ws.setOption("solver", "admm");
         s.ws.parser().setMode(1);
       },
       "RuntimeError: solve admm string error", false},
      {"program exits with 1",
       [](Solve& s) {
         s.usePath();
         s.ws.setOption("solver_options", "fail=1");
       },
       "Warning: pelmoraampl failed (exit 1)", true},
      {"program refuses a keyword",
       [](Solve& s) {
         s.usePath();
         s.ws.setOption("solver_options", "nokeyword");
       },
       "Warning: SOLVERS/pelmoraampl: unknown keyword \"nokeyword\" (exit 1)", true},
  };
  for (const Case& c : cases) {
    Solve s;
    ArgvLog log;
    c.prepare(s);
    std::string expected = c.expected;
    if (const std::size_t at = expected.find("SOLVERS/"); at != std::string::npos)
      expected.replace(at, 8, s.solvers.path());
    EXPECT_EQ(s.solve(), expected) << c.name;
    EXPECT_EQ(log.runs().size(), c.ran ? 1u : 0u) << c.name;
    EXPECT_EQ(s.ws.store().solved(), 0) << c.name;
    EXPECT_EQ(s.value("x"), 0.0) << c.name;
  }
}

TEST(Solve, TheFirstSolverDirectoryHoldingTheProgramRunsIt) {
  Solve s;
  ArgvLog log;
  TempDir a;
  s.ws.setOption("solver_path", a.path().string() + ";" + s.solvers.path());
  EXPECT_EQ(s.solve(), "no exception");
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{s.solvers.path() + "pelmoraampl m.nl wantsol=1"});
  EXPECT_EQ(s.stderrText, "Warning: option 'solver' unspecified. use default 'pelmora'\n");
}

// The program and the directories looked in, once, in one line.
TEST(Solve, NoSolverDirectoryHoldingTheProgramNamesTheProgramAndTheDirectories) {
  Solve s;
  TempDir a, b;
  s.ws.setOption("solver_path", a.path().string() + ":" + b.path().string());
  EXPECT_EQ(s.solve(), "RuntimeError: cannot find the solver program pelmoraampl in the solver "
                       "directories " + a.path().string() + "/, " + b.path().string() + "/");
  Solve one;
  one.ws.setOption("solver_path", a.path().string());
  EXPECT_EQ(one.solve(),
            "RuntimeError: cannot find the solver program pelmoraampl in " + a.path().string() + "/");
}

TEST(Solve, AProgramThatCannotStartGivesTheWarningWithTheReason) {
  Solve s;
  SolverDir bad(false);
  const std::string script = s.dir.file("noexec", "#!/bin/sh\nexit 0\n");
  ::chmod(script.c_str(), 0644);
  bad.link("pelmoraampl", script);
  s.ws.setOption("solver_path", bad.path());
  EXPECT_EQ(s.solve(), "Warning: cannot run " + bad.path() + "pelmoraampl: " +
                           std::string(std::strerror(EACCES)));
}

// The caller's stdin is never the program's: it reads /dev/null.
TEST(Solve, TheProgramReadsNothingFromTheCallersInput) {
  Solve s;
  SolverDir probe(false);
  const std::string out = s.dir / "stdin.txt";
  const std::string script =
      s.dir.file("probe", "#!/bin/sh\ncat > '" + out + "'\nexit 3\n");
  ::chmod(script.c_str(), 0755);
  probe.link("pelmoraampl", script);
  s.ws.setOption("solver_path", probe.path());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "secret\n", 7), 7);
  ::close(fds[1]);
  const int saved = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
  const std::string text = s.solve();
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(text, "Warning: pelmoraampl failed (exit 3)");
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(contents(out), "");
}

// SIGINT to the process group of a program that solves ends the solver,
// not the program: the solve reports the interruption and the program goes
// on.
TEST(Solve, AnInterruptEndsTheSolverNotTheCaller) {
  Timeout timeout(60);
  SolverDir solvers;
  ArgvLog log;
  TempDir dir;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t driver = ::fork();
  ASSERT_GE(driver, 0);
  if (driver == 0) {
    ::setpgid(0, 0);
    ::close(out[0]);
    std::string text;
    try {
      core::Workspace ws(dir / "m");
      ws.setOption("solver_output", "0");
      ws.setOption("solver_path", solvers.path());
      ws.setOption("solver_options", "sleep=30");
      ws.eval(testsupport::kSmallLp);
      ws.solve();
      text = "no exception";
    } catch (const core::Exception& e) {
      text = e.what();
    }
    ::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  ::setpgid(driver, driver);
  const auto start = std::chrono::steady_clock::now();
  while (log.runs().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(log.runs().size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::kill(-driver, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(driver, &status, 0), driver);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  char buffer[256];
  const ssize_t n = ::read(out[0], buffer, sizeof buffer);
  ::close(out[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "InterruptedError: interrupted");
}

}  // namespace

namespace {

// The optimum of testsupport::kSmallLp: x + 2y = 4 and 3x + y = 6 meet at (1.6, 1.2).
TEST(SolveEndToEnd, ALinearModelWithOnlyASolverPathIsSolvedByTheDefaultSolver) {
  Solve s;
  s.ws.setOption("solver_output", "1");
  s.usePath();
  testing::internal::CaptureStdout();
  const std::string text = s.solve();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, "no exception");
  EXPECT_EQ(s.stderrText, "Warning: option 'solver' unspecified. use default 'pelmora'\n");
  EXPECT_EQ(s.ws.solverName(), "pelmora");
  EXPECT_NEAR(s.value("x"), 1.6, 1e-6);
  EXPECT_NEAR(s.value("y"), 1.2, 1e-6);
  EXPECT_EQ(s.ws.store().solved(), 1);
  EXPECT_EQ(s.ws.symbols().find("x")->type(), core::VarSolvedType);
  const auto running = out.find("Running pelmoraampl\n");
  const auto own = out.find("pelmora (highs): optimal solution");
  const auto completed = out.find("Completed.\n");
  EXPECT_TRUE(running == 0 && own != std::string::npos && completed != std::string::npos &&
              running < own && own < completed)
      << out;

  // The warning comes once: the solver stays chosen. Without solver output
  // nothing of the run reaches standard output.
  s.ws.setOption("solver_output", "0");
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.solve(), "no exception");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(s.stderrText, "");
}

TEST(SolveEndToEnd, ANonlinearModelThroughIpoptReachesItsOptimum) {
  // Rosenbrock with x <= 1/2: y = x^2 and (1 - x)^2 falls up to x = 1/2.
  Solve s("var x >= -2 <= 2;\nvar y >= -2 <= 2;\nsubto half: x <= 0.5;\n"
          "minimize r: (1 - x)^2 + 100 * (y - x^2)^2;\n");
  s.usePath();
  s.ws.setOption("solver", "ipopt");
  EXPECT_EQ(s.solve(), "no exception");
  EXPECT_NEAR(s.value("x"), 0.5, 1e-6);
  EXPECT_NEAR(s.value("y"), 0.25, 1e-6);
}

constexpr const char* kIndexed =
    "set P := {1, 2};\n"
    "var z[P] integer >= 0 <= 3;\n"
    "subto cap: sum {p in P} p * z[p] <= 5;\n"
    "maximize v: sum {p in P} (p + 1) * z[p];\n";

// Best: z[1] = 3, z[2] = 1 (value 9).
constexpr const char* kZ1 = "z@@[1]";
constexpr const char* kZ2 = "z@@[2]";
TEST(SolveEndToEnd, AfterAnMpsWriteTheDefaultSolversTextSolutionIsRead) {
  Solve s(kIndexed);
  s.usePath();
  s.ws.setOption("solver", "pelmora");
  s.ws.write("", "mps");
  EXPECT_EQ(s.solve(), "no exception");
  EXPECT_EQ(s.value(kZ1), 3.0);
  EXPECT_EQ(s.value(kZ2), 1.0);
  EXPECT_EQ(s.ws.store().solved(), 1);
  EXPECT_NE(contents(s.file(".sol")).find("PRIMAL OBJECTIVE : 9\n"), std::string::npos);
}

TEST(SolveEndToEnd, OtherSolversAfterMpsOrLp) {
  // cbc's text solution after MPS is refused by the reader after the run.
  {
    Solve s(kIndexed);
    SolverDir solvers(false);
    solvers.link("cbc", testsupport::mpsTestSolver());
    s.ws.setOption("solver_path", solvers.path());
    s.ws.setOption("solver", "cbc");
    s.ws.write("", "mps");
    EXPECT_EQ(s.solve(), "RuntimeError: only support pelmora .sol file yet");
    EXPECT_TRUE(fs::exists(s.file(".sol")));
    EXPECT_EQ(s.ws.store().solved(), 0);
  }
  // After LP or flat nothing could be read back: a solve writes the .nl
  // file itself and leaves the LP file alone; runSolver on its own still
  // refuses the file written last.
  {
    Solve s(kIndexed);
    SolverDir solvers;
    ArgvLog log;
    s.ws.setOption("solver_path", solvers.path());
    s.ws.setOption("solver", "cbc");
    for (const char* format : {"lp", "flat"}) {
      SCOPED_TRACE(format);
      s.ws.write("", format);
      const std::string written = contents(s.file(std::string(".") + format));
      EXPECT_EQ(errorText([&] { s.ws.runSolver(); }),
                "Warning: no solution can be read after an LP (or flat) write; write nl or mps "
                "to solve");
      EXPECT_TRUE(log.runs().empty());
      EXPECT_EQ(s.solve(), "no exception");
      EXPECT_EQ(s.ws.writtenFormat(), 5);
      EXPECT_EQ(contents(s.file(std::string(".") + format)), written);
      ASSERT_EQ(log.runs().size(), 1u);
      EXPECT_EQ(log.runs()[0].at(1), "m.nl");
      EXPECT_EQ(s.value(kZ1), 3.0);
      EXPECT_EQ(s.ws.store().solved(), 1);
      fs::remove(log.path());
    }
  }
}

TEST(SolveEndToEnd, EverySolveWritesTheModelAgain) {
  Solve s;
  s.usePath();
  s.ws.setOption("solver", "pelmora");
  EXPECT_EQ(s.solve(), "no exception");
  const std::string first = contents(s.file(".nl"));
  // Model text reads a solved variable as its value; the bound is changed
  // as a handle changes it.
  s.ws.store().variables.at("x")->setUb(1.0);
  EXPECT_EQ(s.solve(), "no exception");
  EXPECT_NE(contents(s.file(".nl")), first);
  EXPECT_NEAR(s.value("x"), 1.0, 1e-6);
  EXPECT_NEAR(s.value("y"), 1.5, 1e-6);

  // The same after an MPS write: the next solve rewrites m.mps.
  Solve m(kIndexed);
  m.usePath();
  m.ws.setOption("solver", "pelmora");
  m.ws.write("", "mps");
  const std::string before = contents(m.file(".mps"));
  m.ws.store().variables.at(kZ1)->setUb(1.0);
  EXPECT_EQ(m.solve(), "no exception");
  EXPECT_NE(contents(m.file(".mps")), before);
  EXPECT_EQ(m.value(kZ1), 1.0);
  EXPECT_EQ(m.value(kZ2), 2.0);
}

TEST(SolveEndToEnd, RunsWithoutASolution) {
  // A run that writes no solution file is not taken for the one before.
  {
    Solve s;
    s.usePath();
    s.ws.setOption("solver", "pelmora");
    EXPECT_EQ(s.solve(), "no exception");
    s.ws.setOption("solver_options", "nosol=1");
    EXPECT_EQ(s.solve(), "IOReadError: can not open the file '" + s.file(".sol") + "'");
    EXPECT_NEAR(s.value("x"), 1.6, 1e-6);
    EXPECT_EQ(s.ws.store().solved(), 1);
  }
  // An infeasible model: the solver exits with 0 and gives no values.
  {
    Solve s("var x >= 0 <= 1;\nsubto c: x >= 2;\nminimize o: x;\n");
    s.usePath();
    s.ws.setOption("solver", "pelmora");
    EXPECT_EQ(s.solve(), "Warning: solution is not available");
    EXPECT_EQ(s.ws.store().solved(), 0);
  }
}

}  // namespace
