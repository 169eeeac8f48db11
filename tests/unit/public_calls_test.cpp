// Every call of the public model object and handles does what it says and
// tells a failure in the library's own words: the members that once
// changed nothing (drop, restore, setDual, Objective::restore, isLogical,
// getIndexingSets), what a solve and a write say when they cannot do their
// work, and the quiet of a model whose solver output is off. One table of
// cases, each a call and what it gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qiro/qiro.h"

#include "support/FakeSolver.h"
#include "support/SolvedModel.h"
#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::failure;

// The furniture model that most cases solve: its best profit is 1050, at chairs = 10 and tables =
// 15, where both rows are tight (20 + 60 = 80 and 30 + 30 = 60); with machine dropped, only
// workshop binds, so tables = 30 and the profit is 1500.
constexpr const char* kFurniture =
    "var chairs >= 0;\nvar tables >= 0;\nsubto machine: 2*chairs + 4*tables <= 80;\n"
    "subto workshop: 3*chairs + 2*tables <= 60;\nmaximize profit: 30*chairs + 50*tables;\n";

// A model of the furniture text in a directory of its own, solved by the
// test build of the default solver, with the solver output off.
struct Furniture : testsupport::SolvedModel {
  // Cases that pass their own text get the same directory and quiet solver, but the model comes
  // from that text in place of the furniture rows.
  explicit Furniture(const std::string& text = kFurniture) : SolvedModel("furniture.qmd", text) {}
};

// One row of the table: the label printed when the check fails, a call run only when the test
// reaches it, and the exact text that call must return.
struct Case {
  const char* what;
  std::function<std::string()> call;
  std::string expected;
};

// The drop and restore of rows: the solve and the files written leave a
// dropped row out until it is put back.
std::vector<Case> droppedRows() {
  // Each case builds its own Furniture inside its lambda, so no drop, option or solve carries over
  // from one case to the next.
  return {
      {"a dropped row is out of the next solve, a restored one back in",
       [] {
         Furniture f;
         qiro::Constraint machine = f.q.getConstraint("machine");
         std::string seen = f.solved();
         machine.drop();
         // Without machine the profit rises from 1050 to 1500, so the second number shows the row
         // really left the solve.
         seen += " " + f.solved();
         machine.drop();  // twice is once
         seen += " " + f.solved();
         machine.restore();
         // Restoring brings back the first answer, 1050, so drop and restore are inverses and a
         // second drop does not need a second restore.
         return seen + " " + f.solved();
       },
       "1050 1500 1500 1050"},
      {"the same after an MPS write, solved through MPS",
       [] {
         Furniture f;
         f.q.getConstraint("machine").drop();
         f.q.write(f.dir.path().string(), "mps");
         const std::string mps = testsupport::fileText(f.dir.path().string() + "/furniture.mps");
         // The solve result and the MPS text are checked together: the file must not name the
         // dropped row.
         return f.solved() + (mps.find("machine") == std::string::npos ? " no row" : " row");
       },
       "1500 no row"},
      {"an LP file leaves the dropped row out",
       [] {
         Furniture f;
         f.q.getConstraints().front().drop();  // machine, by name order
         f.q.write(f.dir.path().string(), "lp");
         const std::string lp = testsupport::fileText(f.dir.path().string() + "/furniture.lp");
         // Both names are looked up, so the file is shown to hold workshop while leaving machine
         // out, not merely to be empty.
         return std::string(lp.find("machine") == std::string::npos ? "no row" : "row") +
                (lp.find("workshop") == std::string::npos ? " no row" : " row");
       },
       "no row row"},
      {"dropping a symbol drops every instance it holds",
       [] {
         Furniture f("var x{1 .. 3} >= 0 <= 10;\nvar y >= 0 <= 0;\n"
                     "subto cap {i in 1 .. 3}: x[i] + y <= i;\n"
                     "maximize profit: sum {i in 1 .. 3} x[i];\n");
         // With every cap row, x[i] <= i and the sum is 1 + 2 + 3 = 6; dropping the symbol frees
         // each x to its bound of 10, giving 30.
         std::string seen = f.solved();
         f.q.getConstraint("cap").drop();
         seen += " " + f.solved();
         // The expected 22 is 10 + 2 + 10: only the instance that bounds x[2] by 2 comes back, and
         // x[1] and x[3] stay at 10.
         f.q.getConstraint("cap").get(uint64_t{1}).restore();
         return seen + " " + f.solved();
       },
       "6 30 22"},
  };
}

std::vector<Case> truthfulMembers() {
  return {
      {"setDual stores the value dual() reads",
       [] {
         Furniture f;
         qiro::Constraint machine = f.q.getConstraint("machine");
         // Before a solve, reading the dual says there is none.
         const std::string before = failure([&] { machine.dual(); });
         // setDual returns the handle, so calls chain; the later value wins, and to_string prints
         // 3.25 with six decimals as 3.250000.
         machine.setDual(2.5).setDual(3.25);
         return before + " " + std::to_string(machine.dual());
       },
       "ValueError: constraint `machine` has no dual value: no solve has given it one yet "
       "3.250000"},
      {"setDual refuses NaN",
       [] { return failure([] { Furniture().q.getConstraint("machine").setDual(std::nan("")); }); },
       "ValueError: setDual: NaN is no dual value; give a finite number"},
      {"setDual refuses an infinity",
       [] { return failure([] { Furniture().q.getConstraint("machine").setDual(-HUGE_VAL); }); },
       "ValueError: setDual: an infinite value is no dual value; give a finite number"},
      {"isLogical: a plain row is not, the rows of a condition on variables are",
       [] {
         Furniture f("var b binary;\nvar y >= 0 <= 10;\nsubto plain: y + b >= 1;\n"
                     "subto cond: if b == 1 then y <= 2 end;\nmaximize profit: y;\n");
         std::string plain;
         int logical = 0;
         // A logical row named with the cond_ prefix adds 1, and any other logical row adds 100,
         // so the expected 7 means seven logical rows, all from cond, and no others.
         for (const qiro::Constraint& c : f.q.getConstraints()) {
           if (c.isLogical())
             logical += c.name().starts_with("cond_") ? 1 : 100;
           else
             plain += c.name() + " ";
         }
         return plain + std::to_string(logical) + " logical";
       },
       "plain_1 7 logical"},
      {"isLogical of a symbol handle answers for its instances",
       [] {
         Furniture f("var x{1 .. 2} >= 0;\nsubto c {i in 1 .. 2}: x[i] + x[3 - i] <= 3;\n");
         // to_string of a bool gives "0" for false: the symbol c is a plain row, so it answers for
         // its instances as not logical.
         return std::to_string(f.q.getConstraint("c").isLogical());
       },
       "0"},
      {"Objective::restore says there is nothing to restore",
       [] { return failure([] { Furniture().q.getObjective("profit").restore(); }); },
       "NotImplementedError: Objective::restore: an objective cannot be dropped, so there is "
       "nothing to restore"},
      {"getIndexingSets of a scalar objective is empty",
       [] { return "[" + Furniture().q.getObjective("profit").getIndexingSets() + "]"; }, "[]"},
      {"getIndexingSets needs the objective's symbol",
       [] { return failure([] { Furniture().q.getObjectives().front().getIndexingSets(); }); },
       "ValueError: object must be a symbol entity"},
      {"a key the symbol does not have is named with the symbol",
       [] {
         Furniture f("var x{1 .. 3};\nvar z{{\"a\", \"b\"}, 1 .. 2};\n");
         // Both keys are out of range, 7 for x over 1 .. 3 and "c" for z over {"a", "b"}, so each
         // error must print the symbol and the key as written.
         return failure([&] { f.q.getVariable("x").get(qiro::Tuple(std::vector<int>{7})); }) +
                " | " + failure([&] {
                  f.q.getVariable("z").get(
                      qiro::Tuple(std::vector<qiro::Tuple::Value>{std::string("c"), 1}));
                });
       },
       "IndexError: x has no instance with the index [7] | "
       "IndexError: z has no instance with the index [\"c\", 1]"},
      {"handles are iterators of the standard library",
       [] {
         Furniture f("var x{1 .. 3};\n");
         const qiro::Variable x = f.q.getVariable("x");
         using Traits = std::iterator_traits<qiro::Variable::iterator>;
         // The static_asserts are checked when the file compiles; a wrong iterator category or
         // value type stops the build instead of failing the case.
         static_assert(std::is_same_v<Traits::iterator_category, std::input_iterator_tag>);
         static_assert(std::is_same_v<Traits::value_type, qiro::Variable>);
         // std::distance walks from begin to end, so 3 is the number of instances of x over 1 ..
         // 3.
         return std::to_string(std::distance(x.begin(), x.end()));
       },
       "3"},
  };
}

// A failed run names the solver's own reason and how it ended; the
// solver's words are those of the test build, which names itself by path.
std::vector<Case> solvesThatFail() {
  return {
      {"an unknown solver word",
       [] {
         Furniture f;
         // The option text goes to the solver, which rejects the word; the expected exception and
         // the objective's message carry the same solver text.
         f.q.setOption(qiro::SOLVER_OPTIONS, "timelimit=3");
         const std::string raised = f.solved();
         return raised + " | " + f.q.getObjective("profit").message();
       },
       "RuntimeError: solve result: failure (500): pelmoraampl: unknown keyword \"timelimit\" "
       "(exit 1) | pelmoraampl: unknown keyword \"timelimit\" (exit 1)"},
      {"a limit without a point is no error",
       [] {
         testsupport::TempDir dir;
         testsupport::CwdGuard cwd(dir.path());
         // The fake solver runs this shell text, which writes a fixed solution file to the path in
         // $sol instead of solving.
         testsupport::FakeSolver solver(
             "printf 'stopped\\n\\nOptions\\n3\\n1\\n1\\n0\\n2\\n0\\n2\\n0\\nobjno 0 410\\n' "
             "> \"$sol\"\n");
         qiro::QIRO q(dir.path().string() + "/m.qmd");
         q.eval(testsupport::kSmallLp);
         q.setOption(qiro::SOLVER_PATH, solver.path());
         q.setOption(qiro::SOLVER_OUTPUT, 0);
         // The expected result starts with "no exception", so a solve that ends at a limit must
         // not throw; the exit code, result and message are read from the objective instead.
         const std::string raised = failure([&] { q.solve(); });
         const qiro::Objective o = q.getObjective("obj");
         return raised + " " + std::to_string(o.exitcode()) + " " + o.result() + " " + o.message();
       },
       "no exception 410 limit stopped"},
      {"a solver directory that does not exist is an error naming it",
       [] {
         Furniture f;
         // The directory is checked when the option is set, so the error comes from setOption, not
         // from a later solve.
         return failure([&] { f.q.setOption(qiro::SOLVER_PATH, "/nonexistent/solvers"); });
       },
       "FileNotFoundError: solver directory /nonexistent/solvers does not exist"},
      {"a solver directory that is a file",
       [] {
         Furniture f;
         const std::string file = f.dir.file("plain", "x");
         std::string raised = failure([&] { f.q.setOption(qiro::SOLVER_PATH, file); });
         // The temporary path differs from run to run, so it is swapped for FILE to keep the
         // expected text fixed.
         return raised.replace(raised.find(file), file.size(), "FILE");
       },
       "NotDirectoryError: solver directory FILE is not a directory"},
      {"a variable that holds a solution: what works from a program",
       [] {
         Furniture f;
         f.q.solve();
         const std::string text = failure([&] { f.q.eval("subto more: chairs <= 3;"); });
         // Only the last line of the message is compared; if there were no newline, rfind gives
         // npos, npos + 1 wraps to 0, and the whole text is kept.
         return text.substr(text.rfind('\n') + 1);
       },
       "TypeError: variable `chairs` holds a solution: a constraint or objective stated after "
       "solve cannot use it (write `chairs.val` for its value; load the model into a new model "
       "object to change it, or fix variables through their handles and solve again)"},
  };
}

std::vector<Case> writesThatFail() {
  return {
      {"a directory where nothing can be made",
       [] { return failure([] { Furniture().q.write("/proc", "nl"); }); },
       "IOWriteError: cannot write '/proc/furniture.nl': " + std::string(std::strerror(ENOENT))},
      {"a model name too long for a file",
       [] {
         testsupport::TempDir dir;
         // A 300-character model name gives a file name longer than common file systems allow, so
         // the write fails with ENAMETOOLONG rather than ENOENT.
         qiro::QIRO q(std::string(300, 'm'));
         q.eval(kFurniture);
         std::string raised = failure([&] { q.write(dir.path().string(), "lp"); });
         const std::string file = dir.path().string() + "/" + std::string(300, 'm') + ".lp";
         return raised.replace(raised.find(file), file.size(), "FILE");
       },
       "IOWriteError: cannot write 'FILE': " + std::string(std::strerror(ENAMETOOLONG))},
      {"the flat form of a model without shaped variables",
       [] { return failure([] { Furniture().q.write("", "flat"); }); },
       "ValueError: the flat form holds what vector mode builds (`mode vector;` and shaped "
       "variables such as `var m(2, 3)`, their constraints and objective), and this model has "
       "none: write nl, mps or lp"},
      {"the flat form of a model in vector mode",
       [] {
         Furniture f("mode vector;\nvar m(2, 3) >= 0;\nsubto c: m <= 1;\n");
         f.q.write(f.dir.path().string(), "flat");
         // exists returns a bool, printed as "1" when the vector-mode model wrote furniture.flat.
         return std::to_string(std::filesystem::exists(f.dir.path() / "furniture.flat"));
       },
       "1"},
  };
}

// With the solver output off, nothing reaches standard output or error:
// not the zero objective a model without rows is given, not a solve.
std::vector<Case> quietModels() {
  return {
      {"a model of bounds alone, solved",
       [] {
         Furniture f("var x >= 1 <= 2;\nsubto one: x <= 5;\n");
         // Capture of standard error must begin before the solve and end after it, or output from
         // the solve would escape the check.
         testing::internal::CaptureStderr();
         const std::string out = testsupport::printed([&] { f.q.solve(); });
         const std::string err = testing::internal::GetCapturedStderr();
         // Both captured streams must be empty, while the value read for x shows the solve still
         // ran.
         return "[" + out + "][" + err + "] " + std::to_string(f.q.getVariable("x").value());
       },
       "[][] 1.000000"},
  };
}

TEST(PublicCalls, EachCallDoesWhatItSays) {
  std::vector<Case> cases;
  // All groups are joined into one list, so every case runs under this single test.
  for (const auto& group : {droppedRows(), truthfulMembers(), solvesThatFail(), writesThatFail(),
                            quietModels()})
    cases.insert(cases.end(), group.begin(), group.end());
  // EXPECT_EQ does not stop the loop, so each failing case is reported with its label.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

}  // namespace
