// What a solve reports when the solver program misbehaves: fake solvers
// (shell scripts) that fail, write nothing, write broken or odd files, leave
// a FIFO or hang, run through the shell program's three routes (-m, -f, a
// piped script) and through the library, whose objective suffixes and
// values are checked after a good solve and a bad one.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qiro/objective.h"
#include "qiro/qiro.h"
#include "qiro/variable.h"

#include "support/FakeSolver.h"
#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CwdGuard;
using testsupport::FakeSolver;
using testsupport::ProgramRun;
using testsupport::TempDir;

// "{sol}" in text replaced by the solution file's path.
std::string withSol(std::string text, const std::string& sol) {
  for (std::size_t at; (at = text.find("{sol}")) != std::string::npos;)
    text.replace(at, 5, sol);
  return text;
}

// One misbehaviour and what every route makes of it.
struct FakeCase {
  const char* what;
  const char* script;       // what the solver does (after the prelude)
  const char* resultLine;   // the "Solve result" line; "" for none
  const char* errorLine;    // the error line right after it; "" for none
  int exitcode;             // the objective's suffixes afterwards
  const char* result;
  const char* message;
  int status;               // the exit status of a run nobody types
  double x;                 // x afterwards; NAN: the value the good solve left (1.6)
};

const FakeCase kCases[] = {
    {"exits with status 3", "exit 3\n", "Solve result: failure (500)",
     "Warning: pelmoraampl failed (exit 3)", 500, "failure", "pelmoraampl failed (exit 3)", 1,
     NAN},
    {"says why and exits with status 1",
     "echo 'working' >&2\necho 'pelmoraampl: unknown keyword \"timelimit\"' >&2\necho >&2\nexit 1\n",
     "Solve result: failure (500)",
     "Warning: pelmoraampl: unknown keyword \"timelimit\" (exit 1)", 500, "failure",
     "pelmoraampl: unknown keyword \"timelimit\" (exit 1)", 1, NAN},
    {"killed by a signal", "write_sol 'objno 0 0' 5 5\nkill -KILL $$\n",
     "Solve result: failure (500)", "Warning: pelmoraampl failed (signal SIGKILL)", 500,
     "failure", "pelmoraampl failed (signal SIGKILL)", 1, NAN},
    {"says why and dies by a signal", "echo 'pelmoraampl: out of luck' >&2\nkill -SEGV $$\n",
     "Solve result: failure (500)", "Warning: pelmoraampl: out of luck (signal SIGSEGV)", 500,
     "failure", "pelmoraampl: out of luck (signal SIGSEGV)", 1, NAN},
    {"limit without a point",
     "printf 'fake solver: time limit, no point\\n\\nOptions\\n3\\n1\\n1\\n0\\n2\\n0\\n2\\n0\\nobjno 0 410\\n' "
     "> \"$sol\"\n",
     "Solve result: limit (410)", "Warning: solution is not available", 410, "limit",
     "fake solver: time limit, no point", 1, NAN},
    {"writes no file", "exit 0\n", "Solve result: failure (500)",
     "IOReadError: can not open the file '{sol}'", 500, "failure",
     "can not open the file '{sol}'", 1, NAN},
    {"truncated file", "write_sol 'objno 0 0' 5 5\nhead -n 11 \"$sol\" > t && mv t \"$sol\"\n",
     "Solve result: failure (500)",
     "IOReadError: solution file {sol} ends after line 11 where a number is expected", 500,
     "failure", "solution file {sol} ends after line 11 where a number is expected", 1, NAN},
    {"no number where one belongs", "write_sol 'objno 0 0' 5 five\n",
     "Solve result: failure (500)",
     "IOReadError: solution file {sol} line 13: no number in \"five\"", 500, "failure",
     "solution file {sol} line 13: no number in \"five\"", 1, NAN},
    {"no objno line", "write_sol '' 1.5 1.25\n", "Solve result: unknown", "", -1, "unknown",
     "fake solver: done", 1, 1.5},
    {"result code -1", "write_sol 'objno 0 -1' 1.5 1.25\n", "Solve result: unknown", "", -1,
     "unknown", "fake solver: done", 1, 1.5},
    {"result code -7", "write_sol 'objno 0 -7' 1.5 1.25\n", "Solve result: unknown (-7)", "", -7,
     "unknown", "fake solver: done", 1, 1.5},
    {"NaN with code 0", "write_sol 'objno 0 0' nan 1.25\n", "Solve result: failure (500)",
     "Warning: the solution holds NaN for `x`", 500, "failure", "the solution holds NaN for `x`",
     1, NAN},
    {"-inf with code 100", "write_sol 'objno 0 100' 1.5 -inf\n", "Solve result: failure (500)",
     "Warning: the solution holds -inf for `y`", 500, "failure",
     "the solution holds -inf for `y`", 1, NAN},
    {"NaN at a limit", "write_sol 'objno 0 400' nan 1.25\n", "Solve result: failure (500)",
     "Warning: the solution holds NaN for `x`", 500, "failure", "the solution holds NaN for `x`",
     1, NAN},
    {"inf without a result code", "write_sol '' 1.5 inf\n", "Solve result: failure (500)",
     "Warning: the solution holds inf for `y`", 500, "failure", "the solution holds inf for `y`",
     1, NAN},
    {"-inf with an infeasible result", "write_sol 'objno 0 200' -inf 1.25\n",
     "Solve result: failure (500)", "Warning: the solution holds -inf for `x`", 500, "failure",
     "the solution holds -inf for `x`", 1, NAN},
    {"subnormal values", "write_sol 'objno 0 0' 1e-310 4.9406564584124654e-324\n", "", "", 0,
     "solved", "fake solver: done", 0, 1e-310},
    {"FIFO left as the solution", "mkfifo \"$sol\"\n", "Solve result: failure (500)",
     "IOReadError: cannot read '{sol}': it is a FIFO", 500, "failure",
     "cannot read '{sol}': it is a FIFO", 1, NAN},
    {"directory left as the solution", "mkdir \"$sol\"\n", "Solve result: failure (500)",
     "IOReadError: cannot read '{sol}': it is a directory", 500, "failure",
     "cannot read '{sol}': it is a directory", 1, NAN},
    // A file that was written before the solve (one left elsewhere and
    // moved in) is no solution of it.
    {"a solution older than the solve",
     "write_sol 'objno 0 0' 1.5 1.25\ntouch -d '2000-01-01 00:00' \"$sol\"\n",
     "Solve result: failure (500)",
     "IOReadError: cannot read '{sol}': it was made before the solve started", 500, "failure",
     "cannot read '{sol}': it was made before the solve started", 1, NAN},
};

// The result line and the error line after it, as a run printed them; a
// run without a result line gives two empty texts.
std::pair<std::string, std::string> reported(const std::string& err) {
  const std::vector<std::string> lines = testsupport::linesOf(err);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with("Solve result:"))
      return {lines[i], i + 1 < lines.size() && !lines[i + 1].starts_with("Solve result:")
                            ? lines[i + 1]
                            : std::string()};
  return {};
}

TEST(FakeSolver, TheShellProgramTellsWhatTheRunGave) {
  for (const FakeCase& c : kCases) {
    for (const std::string& route : testsupport::shellRoutes()) {
      SCOPED_TRACE(std::string(c.what) + " through " + route);
      TempDir dir;
      CwdGuard cwd(dir.path());
      FakeSolver solver(c.script);
      dir.file("m.qmd", testsupport::kSmallLp);
      const ProgramRun run =
          testsupport::runProgram(testsupport::routeCommand(route, "m.qmd", solver.path()));
      EXPECT_EQ(run.status, c.status) << run.err;
      const auto [result, error] = reported(run.err);
      EXPECT_EQ(result, c.resultLine) << run.err;
      if (*c.resultLine) {
        EXPECT_EQ(error, withSol(c.errorLine, "./m.sol")) << run.err;
      } else {
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("x = 1.000000000e-310\ny = 4.940656458e-324\n"),
                  std::string::npos)
            << run.out;
      }
    }
  }
}

// A solution file another user made (one put at the name while the
// solver ran, which the solver wrote into) is never read: its values could
// be anyone's.
TEST(FakeSolver, AnotherUsersSolutionFileIsNotRead) {
  if (::geteuid() != 0 || ::getpwnam("nobody") == nullptr)
    GTEST_SKIP() << "giving a file to another user needs root and the user nobody";
  for (const std::string& route : testsupport::shellRoutes()) {
    SCOPED_TRACE(route);
    TempDir dir;
    CwdGuard cwd(dir.path());
    FakeSolver solver("write_sol 'objno 0 0' 1.5 1.25\nchown nobody \"$sol\"\n");
    dir.file("m.qmd", testsupport::kSmallLp);
    const ProgramRun run =
        testsupport::runProgram(testsupport::routeCommand(route, "m.qmd", solver.path()));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(reported(run.err),
              std::make_pair(std::string("Solve result: failure (500)"),
                             std::string("IOReadError: cannot read './m.sol': it belongs to "
                                         "nobody")))
        << run.err;
    EXPECT_EQ(run.out.find("x = 1.5"), std::string::npos) << run.out;
  }
}

TEST(FakeSolver, SuffixesAndValuesTellTheLastRun) {
  for (const FakeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CwdGuard cwd(dir.path());
    FakeSolver solver;
    const std::string model = dir.file("m.qmd", testsupport::kSmallLp);
    qiro::QIRO q(dir.path().string() + "/m.qmd");
    q.read(model);
    q.setOption(qiro::SOLVER_PATH, solver.path());
    q.setOption(qiro::SOLVER, "pelmora");
    q.setOption(qiro::SOLVER_OUTPUT, 0);
    q.solve();
    const qiro::Objective o = q.getObjective("obj");
    ASSERT_EQ(o.result(), "solved");
    ASSERT_EQ(q.getVariable("x").value(), 1.6);

    solver.set(c.script);
    testing::internal::CaptureStderr();
    const std::string failure = testsupport::failure([&] { q.solve(); });
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string sol = dir.path().string() + "/m.sol";
    // The interface tells a failed run by raising, and with the solver
    // output off writes nothing.
    EXPECT_EQ(err, "");
    EXPECT_EQ(failure, c.exitcode >= 500
                           ? "RuntimeError: solve result: failure (500): " + withSol(c.message, sol)
                           : "no exception");
    EXPECT_EQ(o.exitcode(), c.exitcode);
    EXPECT_EQ(o.result(), c.result);
    EXPECT_EQ(o.message(), withSol(c.message, sol));
    EXPECT_EQ(q.getVariable("x").value(), std::isnan(c.x) ? 1.6 : c.x);
    EXPECT_EQ(testsupport::printed([&] {
                q.eval("print obj.exitcode; print obj.result; print obj.message;");
              }),
              std::to_string(c.exitcode) + "\n" + c.result + "\n" + withSol(c.message, sol) +
                  "\n");
  }
}

// The default solver's text solution, read after an MPS write, reads
// subnormal numbers as they are and tells a file without a status line as
// an unknown result; a value that is no number is a failure naming its
// column, whatever the status.
TEST(FakeSolver, TheTextSolutionReadsSubnormalNumbersAndKnowsNoStatus) {
  struct Case {
    const char* what;
    const char* status;  // the PROBLEM STATUS line, or none
    const char* x;       // the value line of x
    int exitcode;
    const char* raised;
  };
  const Case cases[] = {
      {"optimal", "PROBLEM STATUS   : OPTIMAL\n", "1e-310", 0, "no exception"},
      {"no status line", "", "1e-310", -1, "no exception"},
      {"NaN at a limit", "PROBLEM STATUS   : TIME LIMIT\n", "nan", 500,
       "RuntimeError: solve result: failure (500): the solution holds NaN for `x`"},
      {"inf without a status line", "", "inf", 500,
       "RuntimeError: solve result: failure (500): the solution holds inf for `x`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CwdGuard cwd(dir.path());
    testsupport::SolverDir solvers(false);
    const std::string program = solvers.path() + "pelmora";
    std::ofstream(program) << "#!/bin/sh\nsol=\"${1%.*}.sol\"\n"
                           << "printf 'fake\\nPRIMAL OBJECTIVE : 0\\n" << c.status
                           << "\\nVARIABLES\\nx " << c.x
                           << "\\ny -2.5e-320\\n\\nCONSTRAINTS\\nc 0\\nd 0\\n' > \"$sol\"\n";
    ::chmod(program.c_str(), 0755);
    const std::string model = dir.file("m.qmd", testsupport::kSmallLp);
    qiro::QIRO q(dir.path().string() + "/m.qmd");
    q.read(model);
    q.setOption(qiro::SOLVER_PATH, solvers.path());
    q.setOption(qiro::SOLVER, "pelmora");
    q.setOption(qiro::SOLVER_OUTPUT, 0);
    q.write(dir.path().string(), "mps");
    testing::internal::CaptureStderr();
    EXPECT_EQ(testsupport::failure([&] { q.solve(); }), c.raised);
    // Solver output off: the interface writes nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(q.getObjective("obj").exitcode(), c.exitcode);
    if (c.exitcode >= 500) continue;
    EXPECT_EQ(q.getVariable("x").value(), 1e-310);
    EXPECT_EQ(q.getVariable("y").value(), -2.5e-320);
  }
}

}  // namespace

namespace {

// The process ids a hanging fake solver writes, once both are known: its
// own and that of the child it waits for.
std::vector<pid_t> waitForPids(const std::string& path) {
  for (int i = 0; i < 3000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<pid_t> pids;
  std::ifstream in(path);
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

// SIGTERM and SIGHUP end the shell program, by that signal, only once the
// solver (with its children) is gone; Ctrl-C (SIGINT) stops the solver and
// the solve reports the interruption, and the run fails.
TEST(FakeSolver, ASignalToTheShellProgramStopsTheSolverFirst) {
  struct Case {
    int signal;
    int status;
    const char* resultLine;
    const char* errorLine;
  };
  const Case cases[] = {
      {SIGTERM, 128 + SIGTERM, "", ""},
      {SIGHUP, 128 + SIGHUP, "", ""},
      {SIGINT, 1, "Solve result: failure (500)", "InterruptedError: interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    TempDir dir;
    CwdGuard cwd(dir.path());
    const std::string pids = dir.path().string() + "/pids";
    FakeSolver solver("sleep 300 &\n{ echo $! ; echo $$ ; } > '" + pids + ".part'\nmv '" + pids +
                      ".part' '" + pids + "'\nwait\n");
    dir.file("m.qmd", testsupport::kSmallLp);
    const pid_t qiro = testsupport::startProgram(testsupport::routeCommand("-m", "m.qmd", solver.path()));
    const std::vector<pid_t> solverPids = waitForPids(pids);
    ASSERT_EQ(solverPids.size(), 2u);
    ::kill(qiro, c.signal);
    const ProgramRun run = testsupport::finishProgram(qiro);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(reported(run.err), std::make_pair(std::string(c.resultLine), std::string(c.errorLine)))
        << run.err;
    for (const pid_t pid : solverPids) EXPECT_TRUE(testsupport::processGone(pid)) << pid;
  }
}

// Two runs of one model name in one directory, started together, take
// turns on the files they share, whatever format each writes: each reads
// its own solution. 20 pairs of .nl against MPS, the MPS run started first
// every other time, then pairs of one format.
TEST(FakeSolver, TwoRunsOnOneModelNameTakeTurns) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  testsupport::SolverDir solvers;
  const auto table = [](int bound) {
    char line[64];
    std::snprintf(line, sizeof line, "x = %.9e\n", static_cast<double>(bound));
    return std::string(line);
  };
  for (int pair = 0; pair < 30; ++pair) {
    SCOPED_TRACE(pair);
    const int bounds[2] = {10 + pair, 50 + pair};
    const char* files[2] = {"m.qmd", "m.txt"};
    // The model text that ends in "write mps;" is solved through MPS.
    const bool mps[2] = {pair < 20 ? pair % 2 == 1 : pair >= 25,
                         pair < 20 ? pair % 2 == 0 : pair >= 25};
    pid_t runs[2];
    for (int i = 0; i < 2; ++i) {
      dir.file(files[i], "var x >= 0;\nsubto c: x <= " + std::to_string(bounds[i]) +
                             ";\nmaximize obj: x;\n" + (mps[i] ? "write mps;\n" : ""));
      runs[i] = testsupport::startProgram(
          std::string(QIRO_SHELL) + " -m " + files[i] + " -s " + solvers.path() + "pelmora",
          std::to_string(i));
    }
    for (int i = 0; i < 2; ++i) {
      const ProgramRun run = testsupport::finishProgram(runs[i], std::to_string(i));
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find(table(bounds[i])), std::string::npos) << files[i] << ":\n"
                                                                   << run.out;
    }
    // The lock's own file goes with the lock.
    EXPECT_FALSE(std::filesystem::exists("m.lock"));
  }
}

// A file a solve or write would make where something else than a regular
// file lies, or where the model text was read from, is refused, and left
// as it was; nothing blocks.
TEST(FakeSolver, TheFilesOfASolveOrWriteAreCheckedFirst) {
  struct Case {
    const char* what;
    const char* model;    // the model file, holding kSmallLp
    const char* setup;    // shell commands run first
    const char* script;   // what follows "model MODEL;" in a -f script; "" for -m
    const char* error;    // the error line
    const char* kept;     // a path that must be as it was; "" for none
  };
  const Case cases[] = {
      {"-m of model text in prob.nl", "prob.nl", "", "",
       "IOWriteError: cannot write './prob.nl': it is the model file ./prob.nl", "prob.nl"},
      {"write mps of model text in prob.mps", "prob.mps", "", "write mps;",
       "IOWriteError: cannot write './prob.mps': it is the model file ./prob.mps", "prob.mps"},
      {"write lp of model text in prob.lp", "prob.lp", "", "write lp;",
       "IOWriteError: cannot write './prob.lp': it is the model file ./prob.lp", "prob.lp"},
      {"solve of model text in prob.sol", "prob.sol", "", "solve;",
       "IOWriteError: cannot remove './prob.sol': it is the model file ./prob.sol", "prob.sol"},
      {"a FIFO where the .nl file goes", "m.qmd", "mkfifo m.nl", "",
       "IOWriteError: cannot write './m.nl': it is a FIFO", ""},
      {"a directory where the .lp file goes", "m.qmd", "mkdir m.lp", "write lp;",
       "IOWriteError: cannot write './m.lp': it is a directory", ""},
      {"a link to a device where the .mps file goes", "m.qmd", "ln -s /dev/zero m.mps",
       "write mps;", "IOWriteError: cannot write './m.mps': it is a symbolic link", ""},
      {"a FIFO where the old solution was", "m.qmd", "mkfifo m.sol", "solve;",
       "IOWriteError: cannot remove './m.sol': it is a FIFO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CwdGuard cwd(dir.path());
    testsupport::SolverDir solvers;
    testsupport::ArgvLog log;
    dir.file(c.model, testsupport::kSmallLp);
    ASSERT_EQ(std::system(c.setup), 0);
    std::string command = std::string(QIRO_SHELL) + " -m " + c.model + " -s " + solvers.path() + "pelmora";
    if (*c.script) {
      dir.file("run.qsh", std::string("model ") + c.model + ";\noption solver_path " +
                              solvers.path() + ";\noption solver pelmora;\n" + c.script + "\n");
      command = std::string(QIRO_SHELL) + " -f run.qsh";
    }
    const ProgramRun run = testsupport::runProgram(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string(c.error) + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(log.runs().empty());
    if (*c.kept) {
      EXPECT_EQ(testsupport::fileText(c.kept), testsupport::kSmallLp);
    }
  }
}

// No file is written through a symbolic link, wherever the link leads: to
// a file elsewhere, to nothing or to a directory. The write is refused
// naming the link, the file it leads to stays as it was and nothing is
// made outside the model's directory; no solver runs. An old solution
// file that is a link is the one exception: the solve removes the link.
TEST(FakeSolver, NoFileIsWrittenThroughASymbolicLink) {
  struct Route {
    const char* what;
    const char* link;    // the name made a link
    const char* script;  // what follows "model m.qmd;" in a -f script; "" for -m
    const char* error;   // the error line
  };
  const Route routes[] = {
      {"-m", "m.nl", "", "IOWriteError: cannot write './m.nl': it is a symbolic link"},
      {"write mps", "m.mps", "write mps;",
       "IOWriteError: cannot write './m.mps': it is a symbolic link"},
      {"write lp", "m.lp", "write lp;", "IOWriteError: cannot write './m.lp': it is a symbolic link"},
      {"write qmd", "n.qmd", "option model_name n;\nwrite qmd;",
       "IOWriteError: cannot write './n.qmd': it is a symbolic link"},
      {"print to a file", "log.txt", "print 1 : \"log.txt\";",
       "IOWriteError: cannot write 'log.txt': it is a symbolic link"},
      {"print appending", "log.txt", "print 1 >> \"log.txt\";",
       "IOWriteError: cannot write 'log.txt': it is a symbolic link"},
      {"the lock of a solve", "m.lock", "solve;",
       "IOWriteError: cannot write './m.nl': its lock file ./m.lock is a symbolic link"},
  };
  const char* targets[] = {"victim", "none", ""};  // a file, nothing, the directory
  for (const Route& r : routes) {
    for (const char* target : targets) {
      SCOPED_TRACE(std::string(r.what) + " through a link to '" + target + "'");
      TempDir dir, outside;
      CwdGuard cwd(dir.path());
      testsupport::SolverDir solvers;
      testsupport::ArgvLog log;
      dir.file("m.qmd", testsupport::kSmallLp);
      outside.file("victim", "keep\n");
      std::filesystem::create_symlink(outside.path() / target, r.link);
      std::string command =
          std::string(QIRO_SHELL) + " -m m.qmd -s " + solvers.path() + "pelmora";
      if (*r.script) {
        dir.file("run.qsh", "model m.qmd;\noption solver_path " + solvers.path() +
                                ";\noption solver pelmora;\n" + r.script + "\n");
        command = std::string(QIRO_SHELL) + " -f run.qsh";
      }
      const ProgramRun run = testsupport::runProgram(command);
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(std::string(r.error) + "\n"), std::string::npos) << run.err;
      EXPECT_TRUE(log.runs().empty());
      EXPECT_EQ(testsupport::fileText(outside.path() / "victim"), "keep\n");
      std::vector<std::string> there;
      for (const auto& entry : std::filesystem::directory_iterator(outside.path()))
        there.push_back(entry.path().filename());
      EXPECT_EQ(there, std::vector<std::string>{"victim"});
      EXPECT_TRUE(std::filesystem::is_symlink(r.link));
    }
  }
  for (const char* target : targets) {
    SCOPED_TRACE(std::string("the old solution a link to '") + target + "'");
    TempDir dir, outside;
    CwdGuard cwd(dir.path());
    testsupport::SolverDir solvers;
    dir.file("m.qmd", testsupport::kSmallLp);
    outside.file("victim", "keep\n");
    std::filesystem::create_symlink(outside.path() / target, "m.sol");
    const ProgramRun run = testsupport::runProgram(std::string(QIRO_SHELL) + " -m m.qmd -s " +
                                                   solvers.path() + "pelmora");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("m.sol")));
    EXPECT_EQ(testsupport::fileText(outside.path() / "victim"), "keep\n");
  }
}


// A solver program in the current directory runs only when the user names
// that directory: "-s NAME" looks on PATH and in qiro's own directory and
// says where it looked; `option solver_path "."` and "-s ./NAME" run it.
TEST(FakeSolver, ASolverInTheCurrentDirectoryRunsOnlyWhenAskedFor) {
  TempDir dir, path;
  CwdGuard cwd(dir.path());
  dir.file("m.qmd", testsupport::kSmallLp);
  dir.file("ipopt", std::string(testsupport::kFakePrelude) +
                        "echo \"$0\" >>ran\nwrite_sol 'objno 0 0' 1.5 1.25\n");
  std::filesystem::permissions("ipopt", std::filesystem::perms::owner_all);
  const std::string qiro = "env PATH=" + path.path().string() + " " + QIRO_SHELL;

  ProgramRun run = testsupport::runProgram(qiro + " -m m.qmd -s ipopt");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists("ran"));
  EXPECT_NE(run.err.find("ipopt"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(path.path().string() + "/"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("./ipopt"), std::string::npos) << run.err;

  const std::string asked[] = {
      qiro + " -m m.qmd -s ./ipopt",
      (dir.file("run.qsh", "option solver_path \".\";\noption solver ipopt;\nmodel m.qmd;\n"
                           "solve;\ndisplay;\n"),
       qiro + " -f run.qsh"),
  };
  for (const std::string& command : asked) {
    SCOPED_TRACE(command);
    std::filesystem::remove("ran");
    run = testsupport::runProgram(command);
    EXPECT_EQ(run.status, 0) << run.err;
    // Started in the model's directory, by its path from the one qiro is in.
    EXPECT_EQ(testsupport::fileText("ran"), std::filesystem::current_path().string() + "/./ipopt\n");
    EXPECT_NE(run.out.find("x = 1.5"), std::string::npos) << run.out;
  }
}

// A file name is taken as it is given: a backslash is part of a name, not
// a directory separator.
TEST(FakeSolver, ABackslashIsPartOfAFileName) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  testsupport::SolverDir solvers;
  const auto model = [](int bound) {
    return "var x >= 0;\nsubto c: x <= " + std::to_string(bound) + ";\nmaximize obj: x;\n";
  };
  const std::string command =
      std::string(QIRO_SHELL) + " -m 'a\\b.qmd' -s " + solvers.path() + "pelmora";
  dir.file("a\\b.qmd", model(7));
  ProgramRun run = testsupport::runProgram(command);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("x = 7"), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::is_regular_file("a\\b.nl"));

  dir.mkdir("a");
  dir.file("a/b.qmd", model(3));
  run = testsupport::runProgram(command);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("x = 7"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists("a/b.nl"));
}

}  // namespace
