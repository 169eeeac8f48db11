// What a solve reports, end to end with the test solver programs: the
// result of the run through the shell program, the language and the public
// handles; the duals of the rows; which variables the model uses; and the
// solution table of a model with generated variables.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qiro/constraint.h"
#include "qiro/objective.h"
#include "qiro/qiro.h"
#include "qiro/variable.h"

#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ArgvLog;
using testsupport::CwdGuard;
using testsupport::SolverDir;
using testsupport::TempDir;

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string fileText(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Runs the shell program with the arguments (already quoted as needed) in
// the current directory, after the environment settings of env.
ProgramRun runQiro(const std::string& args, const std::string& env = "") {
  const std::string command = env + " " + QIRO_SHELL + " " + args + " >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = fileText("out.txt");
  run.err = fileText("err.txt");
  return run;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

constexpr const char* kInfeasibleLp =
    "var x >= 0;\nvar y >= 0;\nsubto c: x + y <= 1;\nsubto d: x + y >= 3;\n"
    "minimize obj: x + y;\n";
constexpr const char* kInfeasibleMilp =
    "var x integer >= 0 <= 5;\nvar y integer >= 0 <= 5;\nsubto c: x + y <= 1;\n"
    "subto d: x + y >= 3;\nminimize obj: x + y;\n";
constexpr const char* kUnboundedLp =
    "var x >= 0;\nvar y >= 0;\nsubto c: x - y <= 1;\nmaximize obj: x + y;\n";

// Each outcome of a run, told alike by the program (its streams and exit
// status), by the objective's suffixes in model text and by the objective
// handle. An infeasible run gives no values: the program's solve also fails
// with the reader's warning, and the table cannot be shown; the handle's
// solve raises on every result without a solution.
TEST(SolveResult, EveryOutcomeIsToldByTheProgramTheLanguageAndTheHandle) {
  struct Case {
    const char* what;
    const char* model;
    const char* options;  // -x
    int code;
    const char* word;
    const char* message;  // a part of the solver's message
    std::string err;      // the program's standard error, whole
  };
  const std::string noValues =
      "Warning: solution is not available\nCommandError: solution is not available\n";
  const Case cases[] = {
      {"optimal LP", testsupport::kSmallLp, "", 0, "solved",
       "pelmora (clp): optimal solution; objective 2.8", ""},
      {"infeasible LP", kInfeasibleLp, "", 200, "infeasible", "pelmora (clp): infeasible problem",
       "Solve result: infeasible (200)\n" + noValues},
      {"infeasible MILP", kInfeasibleMilp, "", 200, "infeasible",
       "pelmora (cbc): infeasible problem", "Solve result: infeasible (200)\n" + noValues},
      {"unbounded LP", kUnboundedLp, "", 300, "unbounded", "pelmora (clp): unbounded problem",
       "Solve result: unbounded (300)\n"},
      {"stopped at a limit", testsupport::kSmallLp, "nosolve=1", 400, "limit",
       "start point, not solved", "Solve result: limit (400)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CwdGuard cwd(dir.path());
    SolverDir solvers;
    const std::string model = dir.file("m.qmd", c.model);
    const bool solved = c.code < 100;
    const bool values = c.code < 200 || c.code >= 300;

    const ProgramRun run = runQiro("-m m.qmd -s " + solvers.path() + "pelmora" +
                                   (*c.options ? std::string(" -x ") + c.options : ""));
    EXPECT_EQ(run.status, solved ? 0 : 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(contains(run.out, "Completed."), solved) << run.out;
    EXPECT_EQ(contains(run.out, "Primal Solution:"), values) << run.out;

    qiro::QIRO q(dir.path().string() + "/m.qmd");
    q.read(model);
    q.setOption(qiro::SOLVER_PATH, solvers.path());
    q.setOption(qiro::SOLVER, "pelmora");
    q.setOption(qiro::SOLVER_OUTPUT, 0);
    if (*c.options) q.setOption(qiro::SOLVER_OPTIONS, c.options);
    const qiro::Objective o = q.getObjective("obj");
    // Before a solve the texts of no result.
    EXPECT_EQ(o.exitcode(), -1);
    EXPECT_EQ(o.result(), "solver status");
    EXPECT_EQ(o.message(), "solver message");
    EXPECT_EQ(testsupport::printed([&] { q.eval("print obj.exitcode;"); }), "0\n");

    // The handle's solve raises on a result without a solution and, with
    // the solver output off, writes nothing.
    const std::string raised =
        c.code >= 200 && c.code < 400
            ? "RuntimeError: solve result: " + std::string(c.word) + " (" +
                  std::to_string(c.code) + ")"
            : "no exception";
    testing::internal::CaptureStderr();
    const std::string failure = testsupport::errorText([&] { q.solve(); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure, raised);
    EXPECT_EQ(err, "");
    EXPECT_EQ(o.exitcode(), c.code);
    EXPECT_EQ(o.result(), c.word);
    EXPECT_TRUE(contains(o.message(), c.message)) << o.message();
    EXPECT_EQ(testsupport::printed([&] { q.eval("print obj.exitcode; print obj.result;"); }),
              std::to_string(c.code) + "\n" + c.word + "\n");
    EXPECT_EQ(testsupport::printed([&] { q.eval("print obj.message;"); }), o.message() + "\n");

    // The default solver's text solution after an MPS write tells the same
    // (its test control writes a status of its own).
    if (*c.options) continue;
    q.write(dir.path().string(), "mps");
    testing::internal::CaptureStderr();
    EXPECT_EQ(testsupport::errorText([&] { q.solve(); }), raised);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o.exitcode(), c.code);
    EXPECT_EQ(o.result(), c.word);
  }
}

// A run that is not typed stops at a model that did not load whole: no
// solver starts, no table is shown, and the run fails.
TEST(SolveResult, AModelThatFailsToLoadIsNotSolved) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  ArgvLog log;
  dir.file("m.qmd", "var x >= 0;\nvar y >= 0;\nsubto c: x + y <= x[1];\nmaximize obj: x + y;\n");
  const ProgramRun run = runQiro("-m m.qmd -s " + solvers.path() + "pelmora");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "line 3")) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(log.runs().empty());

  // The same for a model command of a script, and for piped input; what
  // comes after the model is not run.
  dir.file("script", "model m.qmd;\noption solver_path " + solvers.path() +
                         ";\nsolve;\nprint \"after\";\n");
  for (const std::string args : {std::string("-f script"), std::string("<script")}) {
    const ProgramRun piped = runQiro(args);
    EXPECT_EQ(piped.status, 1) << args;
    EXPECT_FALSE(contains(piped.out, "after")) << args;
    EXPECT_TRUE(log.runs().empty()) << args;
  }
}

// Only the shell's read of typed input goes on; in a shell without
// "option solver", solve takes the default solver, found on the solver path.
TEST(SolveResult, AFreshShellSolvesWithTheDefaultSolver) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  dir.file("m.qmd", testsupport::kSmallLp);
  dir.file("script", "model m.qmd;\nsolve;\ndisplay;\n");
  const std::string path = "PATH='" + solvers.path() + ":" + std::getenv("PATH") + "' ";
  const ProgramRun run = runQiro("<script", path);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Warning: option 'solver' unspecified. use default 'pelmora'\n");
  EXPECT_TRUE(contains(run.out, "Running pelmoraampl\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "Primal Solution:\nx = 1.600000000e+00\ny = 1.200000000e+00\n"))
      << run.out;
}

// After an LP write no solution could be read: the solve refuses to start,
// and the values stay as they were.
TEST(SolveResult, NoSolveAfterAnLpWrite) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  ArgvLog log;
  dir.file("m.qmd", testsupport::kSmallLp);
  dir.file("script", "model m.qmd;\noption solver_path " + solvers.path() +
                         ";\nwrite lp;\nsolve;\ndisplay;\nprint x.val;\n");
  const ProgramRun run = runQiro("<script");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Warning: option 'solver' unspecified. use default 'pelmora'\n"
            "Warning: no solution can be read after an LP (or flat) write; write nl or mps to "
            "solve\nCommandError: solution is not available\n");
  EXPECT_FALSE(contains(run.out, "Completed.")) << run.out;
  EXPECT_TRUE(contains(run.out, "\n0\n")) << run.out;
  EXPECT_TRUE(log.runs().empty());
}

// A diet model: minimize 2x + 3y with a: x + y >= 4 and b: x + 3y >= 6 has
// its optimum at (3, 1), where 2 = ya + yb and 3 = ya + 3yb give the duals
// ya = 1.5 and yb = 0.5; f: x + y <= 100 is slack (dual 0), and e, a range
// of one variable, became bounds and never reached the solver.
constexpr const char* kDiet =
    "var x >= 0;\nvar y >= 0;\nvar spare;\nsubto f: x + y <= 100;\nsubto a: x + y >= 4;\n"
    "subto e: 0 <= x <= 10;\nsubto b: x + 3*y >= 6;\nminimize cost: 2*x + 3*y;\n";

TEST(SolveResult, DualsAreTheSolversAndUsedMeansHeld) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  qiro::QIRO q(dir.path().string() + "/diet.qmd");
  q.eval(kDiet);
  q.setOption(qiro::SOLVER_PATH, solvers.path());
  q.setOption(qiro::SOLVER, "pelmora");
  q.setOption(qiro::SOLVER_OUTPUT, 0);
  // Before a solve no row has a dual.
  EXPECT_EQ(q.getConstraint("a").dual(), 7e21);
  q.solve();
  EXPECT_NEAR(q.getVariable("x").value(), 3, 1e-6);
  const std::pair<const char*, double> duals[] = {{"a", 1.5}, {"b", 0.5}, {"f", 0}};
  for (const auto& [name, dual] : duals) {
    EXPECT_NEAR(q.getConstraint(name).dual(), dual, 1e-6) << name;
    const std::string printed =
        testsupport::printed([&] { q.eval(std::string("print ") + name + ".dual;"); });
    EXPECT_NEAR(std::stod(printed), dual, 1e-6) << name << ": " << printed;
  }
  EXPECT_EQ(q.getConstraint("e").dual(), 7e21);
  EXPECT_EQ(testsupport::printed([&] { q.eval("print e.dual;"); }), "7e+21\n");

  // Every variable of a row or the objective is in the model; spare is not.
  for (const char* name : {"x", "y"}) {
    EXPECT_EQ(q.getVariable(name).astatus(), "in") << name;
    EXPECT_EQ(q.getVariable(name).sstatus(), "none") << name;
  }
  EXPECT_EQ(q.getVariable("spare").astatus(), "unused");
  EXPECT_EQ(testsupport::printed([&] { q.eval("print x.astatus; print spare.status;"); }),
            "in\nunused\n");

  // A solve after an MPS write gives no duals: none of the earlier run stays.
  q.write(dir.path().string(), "mps");
  testing::internal::CaptureStderr();
  q.solve();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(q.getConstraint("a").dual(), 7e21);
  EXPECT_EQ(q.getObjective("cost").result(), "solved");
}

// The table of a solved model lists only the model's own variables, the
// "=" signs aligned past 24 columns.
TEST(SolveResult, TheTableHidesGeneratedVariables) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  const std::string longName(32, 'a');
  dir.file("m.qmd", "var x integer >= 0 <= 5;\nvar " + longName +
                        " integer >= 0 <= 5;\nsubto c: x != 4;\n"
                        "subto d: if x >= 3 then " + longName + " <= 1 end;\n"
                        "maximize obj: 2*x + " + longName + ";\n");
  const ProgramRun run = runQiro("-m m.qmd -s " + solvers.path() + "pelmora");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string table = run.out.substr(run.out.find("Primal Solution:"));
  EXPECT_EQ(table, "Primal Solution:\nx" + std::string(31, ' ') + " = 5\n" + longName + " = 1\n");
}

}  // namespace
