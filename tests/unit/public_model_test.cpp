// The model object of the public interface: model names, display, handle
// lookups, the entity lists, options, the banner and the shell entry, and
// handles that outlive their model.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <memory>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qiro/dataframe.h"
#include "qiro/qiro.h"
#include "qiro/shell.h"

#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using qiro::QIRO;
using testsupport::failure;
using testsupport::printed;

// Each case writes a small model to a fresh directory and checks the file's name: the model name
// loses its directory and its ".qmd", a format given with or without a leading dot gives the same
// extension, and a model built without a name is filed as qiro_default_name.
TEST(PublicModel, ModelNameComesFromTheConstructor) {
  struct Case {
    const char* name;  // nullptr: the constructor without a name
    const char* format;
    const char* file;
  } cases[] = {
      {nullptr, "lp", "qiro_default_name.lp"},
      {"models/diet.qmd", "nl", "diet.nl"},
      {"plain", ".mps", "plain.mps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TempDir dir;
    // Both constructors are chosen at run time, so the model is held through one unique_ptr for
    // the rest of the loop body.
    const auto model = c.name ? std::make_unique<QIRO>(c.name) : std::make_unique<QIRO>();
    model->eval("var x >= 0 <= 1; subto c: x <= 1; minimize o: x;");
    model->write(dir.path().string(), c.format);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / c.file));
    // The directory is new for each case, so the first entry found should be the one file that
    // write made.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), c.file);
  }
}

TEST(PublicModel, DisplayShowsSymbolsAndTheSolution) {
  testsupport::TempDir dir;
  QIRO model;
  model.eval("var x >= 1 <= 3; minimize o: x;");
  // Before any write or solve, display with an empty name asks for the solution and is refused,
  // while a name the model lacks is a NameError.
  EXPECT_EQ(failure([&] { model.display(""); }), "RuntimeError: solution is not available");
  EXPECT_EQ(failure([&] { model.display("zz"); }), "NameError: name `zz` is not defined");
  const std::string dump = printed([&] { model.display("x"); });
  EXPECT_EQ(dump.rfind("Name  : x\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("Entries:"), std::string::npos) << dump;
  model.write(dir.path().string(), "nl");
  // Writing the nl file is enough for display("") to begin with the primal solution.
  EXPECT_EQ(printed([&] { model.display(""); }).rfind("Primal Solution:", 0), 0u);
}

// solve runs the chosen solver on a freshly written model and reads its
// solution back into the handles; solver_output 0 silences the run.
TEST(PublicModel, SolveReadsTheSolutionBack) {
  testsupport::TempDir dir;
  testsupport::SolverDir solvers;
  // The model name carries the temporary directory; the solve below leaves small.nl there.
  QIRO model(dir.path().string() + "/small.qmd");
  model.eval("var x >= 1 <= 3; var y >= 0 <= 4; subto c: x + y <= 5;"
             "maximize o: 2 * x + y;");
  // With no solver directory set, solve fails before running anything, naming the program
  // pelmoraampl that it looked for.
  EXPECT_EQ(failure([&] { model.solve(); }),
            "RuntimeError: cannot find the solver program pelmoraampl: no solver directory is set "
            "(option solver_path)");
  // The directory, the solver and its output switch are all set before the solve that reads the
  // solution back.
  model.setOption(qiro::SOLVER_PATH, solvers.path());
  model.setOption(qiro::SOLVER, "pelmora");
  model.setOption(qiro::SOLVER_OUTPUT, 0);
  const std::string quiet = printed([&] { model.solve(); });
  EXPECT_EQ(quiet.find("Running"), std::string::npos) << quiet;
  // The optimum puts x at its bound 3 and y at 5 - 3 = 2, so the objective is 2*3 + 2 = 8.
  EXPECT_NEAR(model.getObjective("o").value(), 8, 1e-9);
  EXPECT_NEAR(model.getVariable("x").value(), 3, 1e-9);
  EXPECT_NEAR(model.getVariable("y").value(), 2, 1e-9);
  EXPECT_EQ(printed([&] { model.display(""); }).rfind("Primal Solution:", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "small.nl"));

  model.setOption(qiro::SOLVER_OUTPUT, 1);
  const std::string loud = printed([&] { model.solve(); });
  // With output on, the solver's "Running " line reaches standard output.
  EXPECT_NE(loud.find("Running "), std::string::npos) << loud;
}

// Keys that print alike to six digits are keys of their own: the model
// solves, and its files name two columns.
TEST(PublicModel, KeysAlikeToSixDigitsAreVariablesOfTheirOwn) {
  testsupport::TempDir dir;
  testsupport::SolverDir solvers;
  // To six significant digits each pair prints alike: 1234.57 twice, 0.3 for both
  // 0.30000000000000004 and 0.3, and 1e+06 twice.
  const std::pair<double, double> pairs[] = {
      {1234.567, 1234.568}, {0.1 + 0.2, 0.3}, {1000000.1, 1000000.2}};
  for (const auto& [a, b] : pairs) {
    QIRO model(dir.path().string() + "/keys.qmd");
    qiro::DataFrame frame;
    // Two rows give the two keys the bounds 1 and 2, so the objective is 1 + 2 = 3 only while the
    // keys stay two variables.
    frame.addRow({a, 1.0}).addRow({b, 2.0});
    // Column 0 indexes the set K, and column 1 gives the bound p.
    frame.setHeaders({"K", "p"}).setUseColumns({0, 1}).setIndexColumns({0});
    model.setData(frame);
    model.eval("var x[k in K] >= 0 <= p[k]; maximize o: sum {k in K} x[k];");
    model.setOption(qiro::SOLVER_PATH, solvers.path());
    model.setOption(qiro::SOLVER, "pelmora");
    model.setOption(qiro::SOLVER_OUTPUT, 0);
    model.solve();
    EXPECT_NEAR(model.getObjective("o").value(), 3, 1e-9) << a;
    const qiro::Variable x = model.getVariable("x");
    using Keys = std::vector<qiro::Tuple::Value>;
    EXPECT_NEAR(x.get(qiro::Tuple(Keys{b})).value(), 2, 1e-9) << a;
    // Distinct names are what keep the two columns apart in the LP and MPS files checked next.
    EXPECT_NE(x.get(qiro::Tuple(Keys{a})).name(), x.get(qiro::Tuple(Keys{b})).name()) << a;
    for (const char* format : {"lp", "mps"}) {
      model.write(dir.path().string(), format);
      std::ifstream in(dir / (std::string("keys.") + format));
      std::set<std::string> columns;
      for (std::string line; std::getline(in, line);) {
        // "0 <= NAME <= 2" in LP, " UP BOUND     NAME  2" in MPS.
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        // In both formats the column's name is the third word of a bound line; a set of exactly
        // two names means two columns.
        if (second == "<=" || (first == "UP" && second == "BOUND")) columns.insert(third);
      }
      EXPECT_EQ(columns.size(), 2u) << a << " " << format;
    }
  }
}

// A row reads as written whichever side its constant is on: after a
// solve, 2 <= y + f answers as y + f >= 2 does (and -2 >= -y - f as
// -y - f <= -2), bounds, value and dual alike.
TEST(PublicModel, ARowsConstantMayStandOnEitherSide) {
  testsupport::TempDir dir;
  testsupport::SolverDir solvers;
  // Each spelling is paired with the form it should read as, and both are solved in models of
  // their own.
  const std::pair<const char*, const char*> spellings[] = {
      {"2 <= y + f", "y + f >= 2"}, {"-2 >= -y - f", "-y - f <= -2"}};
  for (const auto& [written, read] : spellings) {
    std::vector<std::vector<double>> seen;
    for (const char* text : {written, read}) {
      QIRO model(dir.path().string() + "/row.qmd");
      model.eval(std::string("var y >= 0 <= 4; var f >= 0; subto t: ") + text +
                 "; minimize o: y + 3*f;");
      model.setOption(qiro::SOLVER_PATH, solvers.path());
      model.setOption(qiro::SOLVER, "pelmora");
      model.setOption(qiro::SOLVER_OUTPUT, 0);
      model.solve();
      const qiro::Constraint t = model.getConstraint("t");
      // Lower bound, upper bound, body and dual are compared together and exactly between the two
      // spellings.
      seen.push_back({t.lb(), t.ub(), t.body(), t.dual()});
    }
    EXPECT_EQ(seen[0], seen[1]) << written;
    // Minimizing y + 3*f with y + f >= 2 gives y = 2 and f = 0, so the row binds and its dual is
    // not zero; a zero dual would let a lost dual pass the comparison.
    EXPECT_NE(seen[0][3], 0.0) << written;
  }
}

// Looking up a name of another kind is a TypeError naming the kind asked for, and an unknown name
// is a TypeError quoting the name.
TEST(PublicModel, LookupsRefuseUnknownNamesAndOtherKinds) {
  QIRO model;
  model.eval("var v; subto c: v >= 1; minimize o: v;");
  struct Case {
    std::function<void()> lookup;
    const char* error;
  } cases[] = {
      {[&] { model.getConstraint("v"); }, "TypeError: symbol type not Constraint"},
      {[&] { model.getObjective("c"); }, "TypeError: symbol type not Objective"},
      {[&] { model.getVariable("c"); }, "TypeError: symbol type not variable"},
      {[&] { model.getVariable("nope"); }, "TypeError: no symbol named \"nope\""},
      {[&] { model.getConstraint("nope"); }, "TypeError: no symbol named \"nope\""},
      {[&] { model.getObjective("cost"); }, "TypeError: no symbol named \"cost\""},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.lookup), c.error);
  // A lookup of the right kind gives a handle that reports the name it was found by.
  EXPECT_EQ(model.getConstraint("c").name(), "c");
  EXPECT_EQ(model.getObjective("o").name(), "o");
  EXPECT_EQ(model.getVariable("v").name(), "v");
}

// The auto parameter makes this a template, so it works on lists of variables, constraints or
// objectives alike, keeping their order.
std::vector<std::string> namesOf(const auto& handles) {
  std::vector<std::string> names;
  for (const auto& h : handles) names.push_back(h.name());
  return names;
}

// y is declared before x but listed after it: the lists follow name order, with rows named by
// family and position, so b_1 comes before c_1 and c_2.
TEST(PublicModel, EntityListsFollowTheStoresNameOrder) {
  QIRO model;
  EXPECT_TRUE(model.getVariables().empty());
  EXPECT_TRUE(model.getConstraints().empty());
  EXPECT_TRUE(model.getObjectives().empty());
  model.eval("var y; var x;");
  const std::vector<qiro::Variable> vars = model.getVariables();
  ASSERT_EQ(namesOf(vars), (std::vector<std::string>{"x", "y"}));
  // A variable without an index set counts as one instance.
  for (const qiro::Variable& v : vars) EXPECT_EQ(v.numInstances(), 1u);

  model.eval("set I := {1, 2}; subto c {i in I}: x + y >= i; subto b: x - y <= 4;"
             "minimize p: x; maximize a: y;");
  EXPECT_EQ(namesOf(model.getConstraints()), (std::vector<std::string>{"b_1", "c_1", "c_2"}));
  EXPECT_EQ(namesOf(model.getObjectives()), (std::vector<std::string>{"a", "p"}));
}

// The product of two sums makes the store add two auxiliary variables.
TEST(PublicModel, EntityListsHoldTheAuxiliaryVariables) {
  QIRO model;
  model.eval("set I := {1, 2}; var x[I] >= 0; var y[I] >= 0;"
             "subto c: (sum {i in I} x[i]) * (sum {i in I} y[i]) <= 4;");
  // The store files its auxiliary variables under "@@" names, which sort
  // before the model's own.
  std::vector<int> classes;
  for (const qiro::Variable& v : model.getVariables()) classes.push_back(v.integrality());
  const std::vector<std::string> names = namesOf(model.getVariables());
  EXPECT_EQ(classes, (std::vector<int>{qiro::var::AUXILIARY, qiro::var::AUXILIARY, 0, 0, 0, 0}));
  // The first two names are the auxiliary ones and are not checked, only their class.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
            (std::vector<std::string>{"x[1]", "x[2]", "y[1]", "y[2]"}));
}

// An unknown option, whether by name or by an enum value outside the known ones, is an
// AttributeError naming it; an unknown solver is a ValueError; solver output takes 0 and -1.
TEST(PublicModel, OptionsGoToTheirKeys) {
  testsupport::TempDir dir;
  QIRO model;
  EXPECT_EQ(failure([&] { model.setOption(qiro::DEBUG_FLAG, 1); }),
            "AttributeError: unrecognized parameter debug_flag");
  EXPECT_EQ(failure([&] { model.setOption(qiro::StrOption(7), "x"); }),
            "AttributeError: unrecognized parameter StrOption(7)");
  EXPECT_EQ(failure([&] { model.setOption(qiro::IntOption(99), 0); }),
            "AttributeError: unrecognized parameter IntOption(99)");
  EXPECT_EQ(failure([&] { model.setOption(qiro::SOLVER, "nosuch"); }),
            "ValueError: unsupported solver nosuch");
  EXPECT_EQ(failure([&] { model.setOption(qiro::SOLVER_OUTPUT, 0); }), "no exception");
  EXPECT_EQ(failure([&] { model.setOption(qiro::SOLVER_OUTPUT, -1); }), "no exception");
  // A model name set as an option after construction names the files, with its directory and
  // ".qmd" dropped as before.
  model.setOption(qiro::MODEL_NAME, "sub/renamed.qmd");
  model.eval("var x >= 0; minimize o: x;");
  model.write(dir.path().string(), "lp");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "renamed.lp"));
}

TEST(PublicModel, BannerIsTheLibrarysBanner) {
  EXPECT_EQ(QIRO::banner(), qiro_banner());
  EXPECT_EQ(QIRO::banner().rfind("Pelmora Vek 2.6.0 | (", 0), 0u);
}

// The shell's version switch prints the banner and returns to its caller:
// the calling process goes on.
TEST(PublicModel, StartCmdReturnsToItsCaller) {
  // startCmd runs in a forked child whose standard output goes into a pipe, so the test process
  // goes on whatever the call does.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child, standard output is pointed at the pipe's write end.
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    char program[] = "qiro";
    char version[] = "-v";
    char* argv[] = {program, version, nullptr};
    const int status = QIRO::startCmd(2, argv);
    std::printf("after\n");
    std::fflush(stdout);
    // _exit skips the test framework's teardown in the child, and it does not flush, hence the
    // fflush before it.
    _exit(status);
  }
  // The parent closes its write end so that read sees end of file once the child is done.
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // "after" following the banner shows startCmd returned to its caller instead of ending the
  // process.
  EXPECT_EQ(text, qiro_banner() + "\nafter\n");
}

// Handles share what they stand for with the model; they stay usable once
// the model object is gone.
TEST(PublicModel, HandlesOutliveTheirModel) {
  // The model is a local of the lambda and is destroyed when the lambda returns, leaving only
  // these handles.
  std::vector<qiro::Variable> vars;
  std::vector<qiro::Constraint> cons;
  qiro::Variable x = [&] {
    QIRO model;
    model.eval("set I := {1, 2}; var x[I] >= 0 <= 5; subto c {i in I}: x[i] + x[3 - i] >= i;"
               "minimize o: x[1];");
    vars = model.getVariables();
    cons = model.getConstraints();
    return model.getVariable("x");
  }();
  EXPECT_EQ(x.numInstances(), 2u);
  // Fixing through the family handle shows in the separate handle from getVariables: x[1] sorts
  // first and takes 3 as its lower bound.
  x.fix(3);
  EXPECT_EQ(vars.at(0).lb(), 3);
  // unfix gives back the declared bounds, so x[2] has its upper bound of 5 again.
  x.unfix();
  EXPECT_EQ(vars.at(1).ub(), 5);
  EXPECT_EQ(cons.at(1).name(), "c_2");
  // A lookup by index tuple still works after the model is gone.
  EXPECT_EQ(x.get(qiro::Tuple(std::vector<int>{2})).name(), "x[2]");
}

}  // namespace
