// What a solve reports, end to end with the test solver programs: the
// result of the run through the shell program, the language and the public
// handles; the duals of the rows; which variables the model uses; and the
// solution table of a model with generated variables.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qiro/constraint.h"
#include "qiro/objective.h"
#include "qiro/qiro.h"
#include "qiro/variable.h"

#include "support/SolvedModel.h"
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
  const std::string noValues = "Warning: solution is not available\n";
  const Case cases[] = {
      {"optimal LP", testsupport::kSmallLp, "", 0, "solved",
       "pelmora (highs): optimal solution; objective 2.8", ""},
      {"infeasible LP", kInfeasibleLp, "", 200, "infeasible", "pelmora (highs): infeasible problem",
       "Solve result: infeasible (200)\n" + noValues},
      {"infeasible MILP", kInfeasibleMilp, "", 200, "infeasible",
       "pelmora (highs): infeasible problem", "Solve result: infeasible (200)\n" + noValues},
      {"unbounded LP", kUnboundedLp, "", 300, "unbounded", "pelmora (highs): unbounded problem",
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
    // Only a solution, or the point a limit stopped at, makes a table.
    const bool table = c.code < 200 || (c.code >= 400 && c.code < 500);

    const ProgramRun run = runQiro("-m m.qmd -s " + solvers.path() + "pelmora" +
                                   (*c.options ? std::string(" -x ") + c.options : ""));
    EXPECT_EQ(run.status, solved ? 0 : 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(contains(run.out, "Completed."), solved) << run.out;
    EXPECT_EQ(contains(run.out, "Primal Solution:"), table) << run.out;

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

// A fresh current directory with the test solvers and the log of their
// argument vectors.
struct ProgramDir {
  TempDir dir;
  CwdGuard cwd{dir.path()};
  SolverDir solvers;
  ArgvLog log;
};

// An LP file gives no solution back: a solve after one writes the .nl file
// itself and solves, and the LP file stays as written.
TEST(SolveResult, ASolveAfterAnLpWriteWritesItsOwnModelFile) {
  ProgramDir at;
  at.dir.file("m.qmd", testsupport::kSmallLp);
  at.dir.file("script", "model m.qmd;\noption solver_path " + at.solvers.path() +
                         ";\nwrite lp;\nsolve;\ndisplay;\nprint x.val;\n");
  at.dir.file("text.qmd", std::string(testsupport::kSmallLp) + "write lp;\nsolve;\n");
  for (const std::string args :
       {std::string("<script"), "-m text.qmd -s " + at.solvers.path() + "pelmora"}) {
    SCOPED_TRACE(args);
    std::filesystem::remove(at.dir.path() / "m.lp");
    std::filesystem::remove(at.dir.path() / "text.lp");
    const ProgramRun run = runQiro(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Completed.\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Primal Solution:\nx = 1.600000000e+00\ny = 1.200000000e+00\n"))
        << run.out;
    const std::string base = args == "<script" ? "m" : "text";
    if (base == "m") EXPECT_TRUE(contains(run.out, "\n1.6\n")) << run.out;
    const std::vector<std::vector<std::string>> runs = at.log.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].at(1), base + ".nl");
    std::filesystem::remove(at.log.path());
    // The LP file is the one the write made.
    const std::string lp = fileText(base + ".lp");
    EXPECT_TRUE(contains(lp, "Maximize\n obj:\n  + y + x\n")) << lp;
    EXPECT_TRUE(contains(lp, "+2 y + x <= 4\n")) << lp;
  }
}

// A diet model: minimize 2x + 3y with a: x + y >= 4 and b: x + 3y >= 6 has
// its optimum at (3, 1), where 2 = ya + yb and 3 = ya + 3yb give the duals
// ya = 1.5 and yb = 0.5; f: x + y <= 100 is slack (dual 0), and e, a range
// of one variable, and lim, a relation of one, became bounds and never
// reached the solver.
constexpr const char* kDiet =
    "var x >= 0;\nvar y >= 0;\nvar spare;\nsubto f: x + y <= 100;\nsubto a: x + y >= 4;\n"
    "subto e: 0 <= x <= 10;\nsubto lim: y <= 50;\nsubto b: x + 3*y >= 6;\n"
    "minimize cost: 2*x + 3*y;\n";

// A model of text in a program's QIRO, in a fresh current directory, set
// to solve with the test solvers, solver output off.
using InterfaceModel = testsupport::SolvedModel;

TEST(SolveResult, DualsAreTheSolversAndUsedMeansHeld) {
  InterfaceModel diet("diet.qmd", kDiet);
  qiro::QIRO& q = diet.q;
  // Before a solve no row has a dual: reading one says so, in the handle and
  // in model text, naming the row as the text states it.
  const auto noDual = [&](const char* name, const std::string& why) {
    const auto text = [&](const std::string& row) {
      return "ValueError: constraint `" + row + "` has no dual value: " + why;
    };
    EXPECT_EQ(testsupport::errorText([&] { q.getConstraint(name).dual(); }), text(name)) << name;
    EXPECT_EQ(testsupport::errorMessage([&] { q.eval(std::string("print ") + name + ".dual;"); }),
              text(name))
        << name;
  };
  noDual("a", "no solve has given it one yet");
  q.solve();
  EXPECT_NEAR(q.getVariable("x").value(), 3, 1e-6);
  const std::pair<const char*, double> duals[] = {{"a", 1.5}, {"b", 0.5}, {"f", 0}};
  for (const auto& [name, dual] : duals) {
    EXPECT_NEAR(q.getConstraint(name).dual(), dual, 1e-6) << name;
    const std::string printed =
        testsupport::printed([&] { q.eval(std::string("print ") + name + ".dual;"); });
    EXPECT_NEAR(std::stod(printed), dual, 1e-6) << name << ": " << printed;
  }
  noDual("e",
         "it is a range on one variable, which presolve always makes bounds; to keep it a row, "
         "state its two sides as constraints of their own after setting the option presolve to "
         "0");
  // e reads as the row it would have been: its body is x.
  EXPECT_NEAR(q.getConstraint("e").body(), 3, 1e-6);
  EXPECT_EQ(testsupport::printed([&] { q.eval("print e.val, \" \", e.uslack;"); }), "3 7\n");
  const std::string noRow =
      "ValueError: constraint `lim` holds no row: presolve made its relation on one variable a "
      "bound of that variable, which has no value or dual of its own; to keep it a row, set the "
      "option presolve to 0 before it (`option presolve 0;` in model text)";
  EXPECT_EQ(testsupport::errorText([&] { q.getConstraint("lim").dual(); }), noRow);
  EXPECT_EQ(testsupport::errorText([&] { q.getConstraint("lim").body(); }), noRow);
  EXPECT_EQ(testsupport::errorMessage([&] { q.eval("print lim.dual;"); }), noRow);

  // Every variable of a row or the objective is in the model; spare is not.
  for (const char* name : {"x", "y"}) {
    EXPECT_EQ(q.getVariable(name).astatus(), "in") << name;
    EXPECT_EQ(q.getVariable(name).sstatus(), "none") << name;
  }
  EXPECT_EQ(q.getVariable("spare").astatus(), "unused");
  EXPECT_EQ(testsupport::printed([&] { q.eval("print x.astatus; print spare.status;"); }),
            "in\nunused\n");

  // A solve after an MPS write gives no duals: none of the earlier run stays.
  q.write(diet.dir.path().string(), "mps");
  testing::internal::CaptureStderr();
  q.solve();
  testing::internal::GetCapturedStderr();
  noDual("a", "the last solve went through an MPS file (`write mps;`), whose solution holds none");
  EXPECT_EQ(q.getObjective("cost").result(), "solved");
}

// Duals and iis codes tell the last run only: a run that gave none leaves
// none of an earlier run's, and reading one then says why.
TEST(SolveResult, DualsAndIisCodesAreTheLastRunsOnly) {
  InterfaceModel lp("lp.qmd", testsupport::kSmallLp);
  const auto read = [&](qiro::QIRO& q, const char* what) {
    std::string printed;
    const std::string error = testsupport::errorMessage(
        [&] {
          printed = testsupport::printed([&] { q.eval(std::string("print ") + what + ";"); });
        });
    return error == "no exception" ? printed : error;
  };
  lp.q.solve();
  EXPECT_EQ(read(lp.q, "c.dual"), "0.4\n");
  // A run that fails gives none.
  lp.q.setOption(qiro::SOLVER_OPTIONS, "fail=3");
  testsupport::errorText([&] { lp.q.solve(); });
  EXPECT_EQ(read(lp.q, "c.dual"),
            "ValueError: constraint `c` has no dual value: the last solve gave none for it");

  // A model with integer variables: the solver gives no duals.
  InterfaceModel mip("mip.qmd", "var x integer >= 0 <= 3; subto c: 2*x <= 5 + x; maximize o: x;");
  mip.q.solve();
  EXPECT_EQ(read(mip.q, "c.dual"),
            "ValueError: constraint `c` has no dual value: the last solve was of a model with "
            "integer variables, for which the solver gives none");

  // An irreducible infeasible set only where the solver computed one: here
  // for the rows (the test solver puts every row in it), not the columns.
  InterfaceModel infeasible("inf.qmd", kInfeasibleLp);
  const std::string noIis =
      " has no iis value: the last solve computed no irreducible infeasible set";
  EXPECT_EQ(read(infeasible.q, "c.iis"), "ValueError: constraint `c`" + noIis);
  EXPECT_EQ(read(infeasible.q, "Iis"),
            "ValueError: print Iis: the last solve computed no irreducible infeasible set");
  infeasible.q.setOption(qiro::SOLVER_OPTIONS, "iis=1");
  testsupport::errorText([&] { infeasible.q.solve(); });
  EXPECT_EQ(read(infeasible.q, "c.iis"), "1\n");
  EXPECT_EQ(read(infeasible.q, "x.iis"), "ValueError: variable `x`" + noIis);
  EXPECT_EQ(read(infeasible.q, "Iis"), "Irreducible infeasible set:\n    c\n    d\n");
  // A later run that computes none leaves none to print.
  infeasible.q.setOption(qiro::SOLVER_OPTIONS, "iis=0");
  testsupport::errorText([&] { infeasible.q.solve(); });
  EXPECT_EQ(read(infeasible.q, "Iis"),
            "ValueError: print Iis: the last solve computed no irreducible infeasible set");
}

// Integer values beyond 32 bits come back as solved, through the .nl file
// and through an MPS file.
TEST(SolveResult, IntegersBeyond32BitsAreRead) {
  InterfaceModel big("big.qmd", "var x integer >= 0 <= 3000000000; maximize o: x;");
  big.q.solve();
  EXPECT_EQ(big.q.getVariable("x").value(), 3000000000.0);
  EXPECT_EQ(testsupport::printed([&] { big.q.eval("print x;"); }), "3000000000\n");
  big.q.write(big.dir.path().string(), "mps");
  big.q.getVariable("x").setValue(0);
  big.q.solve();
  EXPECT_EQ(big.q.getVariable("x").value(), 3000000000.0);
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

// The furniture model: its optimum is chairs = 10, tables = 15 (1050).
constexpr const char* kFurniture =
    "var chairs >= 0;\nvar tables >= 0;\nsubto machine: 2*chairs + 4*tables <= 80;\n"
    "subto workshop: 3*chairs + 2*tables <= 60;\nmaximize profit: 30*chairs + 50*tables;\n";

// A run nobody types, with the model m.qmd (model, then "solve;" and
// after, for -m; the model alone for a script): "-m" the model file given
// by -m, "-f" a script of -f and "pipe" the same script as piped input,
// which load the model, solve and run the lines of after.
ProgramRun runWay(const std::string& way, const SolverDir& solvers, const std::string& model,
                  const std::string& after) {
  if (way == "-m") {
    std::ofstream("m.qmd") << model << "solve;\n" << after;
    return runQiro("-m m.qmd -s " + solvers.path() + "pelmora");
  }
  std::ofstream("m.qmd") << model;
  std::ofstream("script") << "option solver_path " << solvers.path()
                          << ";\noption solver pelmora;\nmodel m.qmd;\nsolve;\n"
                          << after;
  return runQiro(way == "-f" ? "-f script" : "<script");
}

const char* const kWays[] = {"-m", "-f", "pipe"};

// The refusal of a solved variable; a program is told what changes the
// model from its side, the shell and model files its command.
std::string solvedNameError(const std::string& name, bool program = false) {
  return "TypeError: variable `" + name +
         "` holds a solution: a constraint or objective stated after solve cannot use it (write `" +
         name + ".val` for its value; " +
         (program ? "load the model into a new model object to change it, or fix variables "
                    "through their handles and solve again)\n"
                  : "`reset model;` and load the model again to change the model)\n");
}

// After a solve the variables read as their values: a statement that
// builds the model and names one by itself is refused at that name, in
// model text, in a script and on piped input alike; everything else reads
// the values.
TEST(SolveResult, StatementsOverASolvedVariableAreRefusedAtTheName) {
  struct Case {
    const char* after;
    int column;  // of the name refused; 0: accepted
    const char* name;
    const char* out;  // printed by an accepted statement
  };
  const Case cases[] = {
      {"maximize profit2: 30*chairs + 80*tables;\n", 22, "chairs", ""},
      {"subto extra: chairs + tables <= 26;\n", 14, "chairs", ""},
      {"var z >= 0;\nsubto k: tables.val * z + 2 * tables <= 3;\n", 31, "tables", ""},
      {"var z >= 0;\nsos s: type1: z + 2*chairs;\n", 21, "chairs", ""},
      {"sos s: type1: chairs + 2*tables;\n", 15, "chairs", ""},
      {"for {i in 1 .. 2} { subto q: chairs <= i; }\nprint 1;\n", 30, "chairs", ""},
      {"set I := {1};\nvar v[I] >= 0;\nsubto r {i in I}: v[i] <= chairs;\n", 27, "chairs", ""},
      {"print chairs;\n", 0, "", "\n10\n"},
      {"param p := 2 * chairs;\nprint p;\n", 0, "", "\n20\n"},
      {"var w >= chairs;\nsubto u: w + 2 * tables.val <= 100;\nprint w.lb;\n", 0, "", "\n10\n"},
  };
  for (const char* way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way) + ": " + c.after);
      ProgramDir at;
      const bool refused = c.column > 0;
      const ProgramRun run = runWay(way, at.solvers, kFurniture, c.after);
      EXPECT_EQ(run.status, refused ? 1 : 0) << run.err;
      if (refused) {
        EXPECT_TRUE(contains(run.err, ", column " + std::to_string(c.column) + "\n")) << run.err;
        EXPECT_TRUE(contains(run.err, solvedNameError(c.name))) << run.err;
      } else {
        EXPECT_TRUE(contains(run.out, c.out)) << run.out;
        EXPECT_FALSE(contains(run.err, "Error")) << run.err;
      }
      // A model text that failed is not solved again by -m.
      if (std::string(way) == "-m" && refused) EXPECT_EQ(at.log.runs().size(), 1u);
    }
  }
}

// The same through the program interface's model text; the values stay
// readable, and a handle's fix changes the model the next solve solves.
TEST(SolveResult, ModelTextAfterASolveThroughTheInterface) {
  InterfaceModel furniture("furniture.qmd", kFurniture);
  qiro::QIRO& q = furniture.q;
  q.solve();
  const std::string failure =
      testsupport::errorText([&] { q.eval("maximize profit2: 30*chairs + 80*tables;"); });
  EXPECT_TRUE(contains(failure, "line 1, column 22")) << failure;
  EXPECT_TRUE(contains(failure + "\n", solvedNameError("chairs", true))) << failure;
  EXPECT_EQ(testsupport::printed([&] { q.eval("print chairs, \" \", profit.val;"); }), "10 1050\n");
  // A loop that solves, then states a constraint over what its text named
  // as a variable before that solve, is refused when the constraint runs.
  InterfaceModel loop("loop.qmd", kFurniture);
  testing::internal::CaptureStdout();
  const std::string inLoop = testsupport::errorText([&] {
    loop.q.eval("for {k in 1 .. 2} { solve; if k == 1 then { subto cut: chairs + tables <= 30; } }");
  });
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contains(inLoop + "\n", solvedNameError("chairs", true))) << inLoop;
  // Fixing through the handle and solving again changes the model.
  q.getVariable("chairs").fix(8);
  q.solve();
  EXPECT_NEAR(q.getObjective("profit").value(), 1040, 1e-6);
  EXPECT_NEAR(q.getVariable("tables").value(), 16, 1e-6);
}

// -m solves once when the model text ends by solving the same model with
// the same solver words; otherwise its own solve runs after the text.
TEST(SolveResult, TheModelTextsLastSolveIsNotRepeated) {
  struct Case {
    const char* text;  // after the model
    const char* words;  // -x
    std::size_t runs;
  };
  const Case cases[] = {
      {"solve;\n", "", 1},
      {"", "", 1},
      {"solve;\nprint \"between\";\n", "", 2},
      {"solve;\n", "log=0", 2},
      {"option solver_options \"log=0\";\nsolve;\n", "", 1},
      {"for {i in 1 .. 2} { solve; }\n", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " -x " + c.words);
    ProgramDir at;
    at.dir.file("m.qmd", std::string(kFurniture) + c.text);
    const ProgramRun run = runQiro("-m m.qmd -s " + at.solvers.path() + "pelmora" +
                                   (*c.words ? std::string(" -x ") + c.words : ""));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(at.log.runs().size(), c.runs);
    EXPECT_TRUE(contains(run.out, "Primal Solution:\nchairs = 1.000000000e+01\n")) << run.out;
  }
}

// A solve without a solution (unbounded or failed here, infeasible above)
// ends a run nobody types: the statements and commands after it do not run
// and no table is shown; a limit shows the point it reached and goes on.
TEST(SolveResult, ARunWithoutASolutionStopsAfterItsSolve) {
  struct Case {
    const char* what;
    std::string model;
    const char* result;
    bool stops;
  };
  const Case cases[] = {
      {"unbounded", kUnboundedLp, "Solve result: unbounded (300)\n", true},
      {"limit", std::string("option solver_options \"nosolve=1\";\n") + testsupport::kSmallLp,
       "Solve result: limit (400)\n", false},
      {"failed run", std::string("option solver_options \"fail=3\";\n") + testsupport::kSmallLp,
       "Warning: pelmoraampl failed (exit 3)\n", true},
  };
  for (const char* way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way) + ": " + c.what);
      ProgramDir at;
      const std::string display = std::string(way) == "-m" ? "" : "display;\n";
      const ProgramRun run = runWay(way, at.solvers, c.model, "print \"after\";\n" + display);
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(contains(run.err, c.result)) << run.err;
      EXPECT_EQ(contains(run.out, "after"), !c.stops) << run.out;
      EXPECT_EQ(contains(run.out, "Primal Solution:"), !c.stops) << run.out;
      EXPECT_FALSE(contains(run.out, "Completed.")) << run.out;
      // After a limit, -m solves again: its text went on past the solve.
      EXPECT_EQ(at.log.runs().size(), std::string(way) == "-m" && !c.stops ? 2u : 1u);
    }
  }
  // A typed display tells the result instead of the table; the values stay
  // readable. The interface's solve raises on the result.
  InterfaceModel unbounded("u.qmd", kUnboundedLp);
  qiro::QIRO& q = unbounded.q;
  testing::internal::CaptureStderr();
  EXPECT_EQ(testsupport::errorText([&] { q.solve(); }),
            "RuntimeError: solve result: unbounded (300)");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testsupport::printed([&] { q.display(""); }), "Solve result: unbounded (300)\n");
  EXPECT_EQ(q.getObjective("obj").exitcode(), 300);
}

// Refusals before any solver starts, each with its message and status 1.
TEST(SolveResult, WhatNoSolverCanSolveIsRefusedFirst) {
  struct Case {
    const char* what;
    const char* model;
    const char* args;  // the solver directory and the model file are added
    const char* err;   // a line of standard error
  };
  const Case cases[] = {
      {"special ordered set", "var x >= 0 <= 3;\nvar y >= 0 <= 3;\nsubto t: x + y >= 2;\n"
       "sos pair: type1: x + 2*y;\nminimize c: x + y;\n", "-m m.qmd -s DIR/pelmora",
       "UnsupportedOperationError: special ordered set pair cannot be written to a .nl file; "
       "`write mps;` before `solve;` solves it with the default solver\n"},
      {"no variables", "param p := 1;\n", "-m m.qmd -s DIR/pelmora",
       "RuntimeError: the model has no variables\n"},
      {"no model", "", "-f script", "RuntimeError: the model has no variables\n"},
      {"unknown solver", "var x >= 0;\nminimize c: x;\nsolve;\n", "-m m.qmd -s 'no such'",
       "ValueError: unsupported solver no such\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramDir at;
    at.dir.file("m.qmd", c.model);
    at.dir.file("script", "option solver_path " + at.solvers.path() + ";\nsolve;\n");
    std::string args = c.args;
    if (const auto where = args.find("DIR/"); where != std::string::npos)
      args.replace(where, 4, at.solvers.path());
    const ProgramRun run = runQiro(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, c.err)) << run.err;
    EXPECT_FALSE(contains(run.out, "Running")) << run.out;
    EXPECT_TRUE(at.log.runs().empty());
  }
}

// The shell's "option solver_options" gives the words to the next solve,
// as model text does.
TEST(SolveResult, TheShellsSolverOptionsReachTheSolver) {
  ProgramDir at;
  at.dir.file("m.qmd", testsupport::kSmallLp);
  at.dir.file("script", "option solver_path " + at.solvers.path() +
                         ";\nmodel m.qmd;\noption solver_options \"log=0 threads=1\";\nsolve;\n");
  for (const char* args : {"-f script", "<script"}) {
    SCOPED_TRACE(args);
    const ProgramRun run = runQiro(args);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(at.log.runs().size(), 1u);
    const std::vector<std::string> argv = at.log.runs()[0];
    EXPECT_EQ(std::vector<std::string>(argv.end() - 2, argv.end()),
              (std::vector<std::string>{"log=0", "threads=1"}));
    std::filesystem::remove(at.log.path());
  }
}

}  // namespace
