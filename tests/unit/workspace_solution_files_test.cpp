// Solution files: the AMPL solution after an .nl model (files of the solver
// library's own writer and small hand-written ones), the default solver's
// text solution after an MPS model, and the "iis" suffix.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/model/Cons.h"
#include "Core/model/HugePages.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::errorText;
using testsupport::expectError;
using testsupport::ModelText;
using testsupport::TempDir;

// text with "SOL" replaced by path.
std::string withPath(std::string text, const std::string& path) {
  if (const auto at = text.find("SOL"); at != std::string::npos) text.replace(at, 3, path);
  return text;
}

struct Solution {
  TempDir dir;
  ModelText m;
  core::Workspace& ws = m.ws;
  core::ModelStore& store = ws.store();
  const std::string sol = dir / "m.sol";

  core::VarPtr var(const char* name) { return store.variables.at(name); }

  // Writes the model into the directory in the format of the word.
  void write(const char* format) { ws.write(dir.path().string(), format); }
  // Runs the test solver driver on m.nl, which writes m.sol.
  void solve(const std::string& flags = "") {
    const std::string command = std::string(QIRO_NLSOLVE) + " " + flags + " '" + (dir / "m.nl") +
                                "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void solution(const std::string& text) { dir.file("m.sol", text); }

  // The column names of m.mps, in the order of its COLUMNS section.
  std::vector<std::string> mpsColumns() const {
    std::vector<std::string> columns;
    std::ifstream in(dir / "m.mps");
    std::string line;
    bool inColumns = false;
    while (std::getline(in, line)) {
      if (line == "COLUMNS" || line == "RHS") inColumns = line == "COLUMNS";
      std::istringstream words(line);
      std::string name;
      if (inColumns && line[0] == ' ' && words >> name && name != "MARKER" &&
          (columns.empty() || columns.back() != name))
        columns.push_back(name);
    }
    return columns;
  }
  // A text solution of the default solver: a banner, the header lines given,
  // then the value lines of the columns from the last to the first (the
  // k-th column has the value k), the extra value lines and the rest.
  static std::string textSolution(const std::vector<std::string>& columns,
                                  const std::string& header, const std::string& extra = "",
                                  const std::string& rest = "CONSTRAINTS\n\n") {
    std::string text = "solver banner\n" + header + "VARIABLES\n";
    for (std::size_t k = columns.size(); k > 0; --k)
      text += "  " + columns[k - 1] + "  basic  " + std::to_string(k) + "\n";
    return text + extra + "\n" + rest;
  }

  // Everything a reader may change: values and iis of the variables, iis of
  // the constraints ("-" for none), the symbols' types and the solved flag.
  std::string state() const {
    std::ostringstream out;
    const auto iis = [](int32_t k) {
      return k == core::kNoIis ? std::string("-") : std::to_string(k);
    };
    // Values in their shortest exact form.
    for (const auto& [name, v] : store.variables)
      out << name << "=" << fmt::format("{}", v->val) << "/" << iis(v->iis()) << " ";
    for (const auto& [name, c] : store.constraints) out << name << "/" << iis(c->iis()) << " ";
    for (const char* name : {"a", "n", "x", "y", "@@"})
      if (const auto s = ws.symbols().find(name)) out << name << ":" << s->type() << " ";
    return out.str() + "solved " + std::to_string(store.solved());
  }
};

// ---- Files the solver library writes -------------------------------------------

TEST(SolutionFiles, ReadsTheSolverLibrarysSolutionOfALinearModel) {
  Solution s;
  s.m.run("var x >= 0 <= 10; var n integer >= 0 <= 10; var k >= 0 <= 1;"
          "subto c1: x + n <= 4.5; subto c2: x - n >= -1; maximize o: x + 2*n - k;");
  // Marking turns variables and variable matrices into solved variables and
  // leaves other types alone.
  s.ws.symbols().find("n")->setType(core::MatrixVarType);
  s.ws.symbols().find("k")->setType(core::NumberType);
  s.write("nl");
  s.solve();
  s.ws.readSolution();
  EXPECT_NEAR(s.var("x")->val, 2.5, 1e-9);
  EXPECT_EQ(s.var("n")->val, 2.0);
  EXPECT_NEAR(s.var("k")->val, 0.0, 1e-9);
  EXPECT_EQ(s.ws.symbols().find("x")->type(), core::VarSolvedType);
  EXPECT_EQ(s.ws.symbols().find("n")->type(), core::VarSolvedType);
  EXPECT_EQ(s.ws.symbols().find("k")->type(), core::NumberType);
  EXPECT_EQ(s.store.solved(), 1);
}

TEST(SolutionFiles, ReadsANonlinearSolutionAndLeavesAuxiliaryVariablesAlone) {
  Solution s;
  s.m.run("var x >= 1 <= 10; var y >= 2 <= 10; subto c: x / y >= 1; minimize o: x + y;");
  std::vector<core::VarPtr> aux;
  for (const auto& [name, v] : s.store.variables)
    if (v->isAuxiliary()) aux.push_back(v);
  ASSERT_FALSE(aux.empty());
  for (const auto& v : aux) v->val = -7;
  s.write("nl");
  s.solve();
  s.ws.readSolution();
  EXPECT_NEAR(s.var("x")->val, 2, 1e-6);
  EXPECT_NEAR(s.var("y")->val, 2, 1e-6);
  for (const auto& v : aux) EXPECT_EQ(v->val, -7) << v->name;
  // The built-in "@@" is no variable's symbol.
  EXPECT_EQ(s.ws.symbols().find("@@")->type(), core::VarType);
  EXPECT_EQ(s.ws.symbols().find("x")->type(), core::VarSolvedType);
}

// What a solution marks on a model (an irreducible infeasible set, duals)
// lives in blocks that its variables and constraints own, and these live in
// memory the model maps apart from the heap: the leak check of a sanitizer
// build sees the blocks reachable for as long as the model lives.
TEST(SolutionFiles, MarksOfALiveModelAreNotLeaks) {
#if !defined(QIRO_LEAK_CHECKED)
  GTEST_SKIP() << "no leak check in this build";
#else
  Solution s;
  s.m.run("var x >= 0 <= 5; subto lo: x >= 3; minimize o: x;");
  s.var("x")->setIis(5);
  s.store.constraints.at("lo_1")->setIis(5);
  s.store.constraints.at("lo_1")->setDual(2);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST(SolutionFiles, AnInfeasibleRunGivesNoSolutionOrAnIisSuffix) {
  Solution s;
  s.m.run("var x >= 0 <= 5; var y >= 0 <= 5; subto lo: x + y >= 3; subto hi: x + y <= 1;"
          "minimize o: x;");
  s.var("x")->val = 4;
  s.var("x")->setIis(5);
  s.store.constraints.at("lo_1")->setIis(5);
  s.write("nl");
  s.solve();
  EXPECT_EQ(s.state(), "x=4/5 y=0/- hi_1/- lo_1/5 x:6 y:6 @@:6 solved 0");
  expectError([&] { s.ws.readSolution(); }, core::Warning, "Warning: solution is not available");
  // The run computed no irreducible infeasible set: the codes of an earlier
  // one are gone.
  EXPECT_EQ(s.state(), "x=4/- y=0/- hi_1/- lo_1/- x:6 y:6 @@:6 solved 0");

  s.solve("--iis");
  s.ws.readSolution();
  // The driver's block is one for constraints: the variables have none.
  EXPECT_EQ(s.state(), "x=4/- y=0/- hi_1/1 lo_1/1 x:6 y:6 @@:6 solved 0");
}

// ---- Hand-written AMPL solutions -------------------------------------------------

// A model of a continuous a and x and an integer n, written as .nl: columns
// a 0, x 1, n 2 (integer columns last); rows c1 0, c2 1.
struct AmplCase : Solution {
  AmplCase() {
    m.run("var a; var x; var n integer; subto c1: a + x >= 1; subto c2: x + n <= 9;");
    write("nl");
    EXPECT_EQ(var("n")->index, 2);
  }
  // A solution with the option lines given, no duals and these primal lines,
  // then the rest.
  static std::string file(const std::string& options, const std::vector<std::string>& primal,
                          const std::string& rest = "objno 0 0\n") {
    std::string text = "test solver: done\n\nOptions\n" + options + "2\n0\n3\n" +
                       std::to_string(primal.size()) + "\n";
    for (const auto& line : primal) text += line + "\n";
    return text + rest;
  }
};

TEST(SolutionFiles, StoresTheAmplPrimalValuesByColumn) {
  const struct {
    const char* what;
    std::vector<std::string> primal;
    std::string values;
  } cases[] = {
      {"columns", {"1.5", "-2", "7"}, "a=1.5/- n=7/- x=-2/- "},
      {"integers beyond 32 bits", {"0", "0", "3000000000"}, "a=0/- n=3000000000/- x=0/- "},
      {"integer range ends", {"0", "0", "9007199254740992"}, "a=0/- n=9007199254740992/- x=0/- "},
      {"lowest integer", {"0", "0", "-9007199254740992"}, "a=0/- n=-9007199254740992/- x=0/- "},
      {"integer stored as read", {"1e300", "0", "2.5"}, "a=1e+300/- n=2.5/- x=0/- "},
      {"real line prefix", {" 4x", "5 6", "1"}, "a=4/- n=1/- x=5/- "},
  };
  for (const auto& c : cases) {
    AmplCase s;
    // The iis codes of an earlier run are gone.
    s.var("a")->setIis(3);
    s.solution(AmplCase::file("3\n1\n1\n0\n", c.primal));
    s.ws.readSolution();
    EXPECT_EQ(s.state(), c.values + "c1_1/- c2_1/- a:7 n:7 x:7 @@:6 solved 1") << c.what;
  }
}

TEST(SolutionFiles, AmplFilesThatLeaveTheModelAlone) {
  const struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"additional options", AmplCase::file("3\n1\n3\n0\n", {"1", "2", "3"}),
       "RuntimeError: additional options are not supported"},
      {"integer above the range", AmplCase::file("0\n", {"1", "2", "9007199254740994"}),
       "OverflowError: number exceed: the value 9007199254740994 of integer variable `n` is "
       "beyond 2^53 (9007199254740992) in magnitude"},
      {"integer below the range", AmplCase::file("0\n", {"1", "2", "-1e300"}),
       "OverflowError: number exceed: the value -1.0000000000000001e+300 of integer variable `n` "
       "is beyond 2^53 (9007199254740992) in magnitude"},
      {"fewer primal values than columns", AmplCase::file("0\n", {"1", "2"}),
       "IOReadError: solution file SOL has 2 primal value(s); variable n is column 2"},
      // Nothing of the announced values is read, so no room is made for them.
      {"more primal values than columns",
       "Options\n0\n2\n0\n3\n4000000000\n1\n2\n3\n4\n",
       "IOReadError: solution file SOL announces 0 dual and 4000000000 primal value(s) for a model "
       "of 2 row(s) and 3 column(s)"},
      {"more dual values than rows", "Options\n0\n2\n3\n3\n3\n1\n2\n3\n1\n2\n3\n",
       "IOReadError: solution file SOL announces 3 dual and 3 primal value(s) for a model of 2 "
       "row(s) and 3 column(s)"},
      // Counts are signed: a negative one is named, not read as a huge one.
      {"a negative primal count", "Options\n0\n2\n0\n3\n-5\n1\n2\n3\n",
       "IOReadError: solution file SOL line 6: a negative count -5"},
      {"a negative dual count", "Options\n0\n2\n-1\n3\n3\n1\n2\n3\n",
       "IOReadError: solution file SOL line 4: a negative count -1"},
      {"a count beyond the range", "Options\n0\n2\n0\n3\n18446744073709551611\n1\n2\n3\n",
       "IOReadError: solution file SOL line 6: number out of range in \"18446744073709551611\""},
      {"no Options line", "message\n3\n0\n0\n3\n1\n2\n3\n",
       "IOReadError: no \"Options\" line in solution file SOL"},
      {"no primal values, result 201", AmplCase::file("0\n", {}, "objno 0 201\n"),
       "Warning: solution is not available"},
      {"no primal values, no suffix", AmplCase::file("0\n", {}, "objno 0 200\n"),
       "Warning: solution is not available"},
      {"no primal values, only other suffixes",
       AmplCase::file("0\n", {}, "objno 0 200\nsuffix 0 1 8 0 0\nsstatus\n0 1\n"),
       "Warning: solution is not available"},
  };
  for (const auto& c : cases) {
    AmplCase s;
    s.var("a")->val = 9;
    s.solution(c.text);
    const std::string before = s.state();
    EXPECT_EQ(errorText([&] { s.ws.readSolution(); }), withPath(c.error, s.sol)) << c.what;
    EXPECT_EQ(s.state(), before) << c.what;
  }
}

// The solve result and the duals. Rows are numbered as the .nl file has
// them, nonlinear rows first: here c2 is row 0 and c1 row 1.
TEST(SolutionFiles, AmplResultMessageAndDualsByRow) {
  Solution s;
  s.m.run("var a; var x; subto c1: a + x >= 1; subto c2: x * a <= 9; minimize o: a;");
  s.write("nl");
  ASSERT_EQ(s.store.constraints.at("c2_1")->nlRow, 0);
  const auto dual = [&](const char* name) { return s.store.constraints.at(name)->dual(); };
  const core::Obj& o = *s.store.objectives.at("o");
  const auto result = [&] {
    return std::to_string(o.exitCode()) + " " + o.getStringSuffix(5) + " [" +
           o.getStringSuffix(3) + "]";
  };
  EXPECT_EQ(result(), "-1 solver status [solver message]");
  s.solution("\nsolver: first\n  second line\n\nOptions\n0\n2\n2\n2\n2\n5\n-6.5\n1\n2\n"
             "objno 0 302\nsuffix 4 2 8 0 0\nsstatus\n0 1\n1 1\n");
  s.ws.readSolution();
  EXPECT_EQ(result(), "302 unbounded [solver: first\n  second line]");
  EXPECT_EQ(s.store.solveResult()->code, 302);
  EXPECT_EQ(dual("c2_1"), 5);
  EXPECT_EQ(dual("c1_1"), -6.5);
  EXPECT_EQ(s.var("a")->val, 1);

  // Fewer duals than rows, and no "objno" line: the rest have none, and
  // the result is unknown, no longer the one of the run before.
  s.solution("Options\n0\n2\n1\n2\n2\n4\n1\n2\n");
  s.ws.readSolution();
  EXPECT_EQ(dual("c2_1"), 4);
  EXPECT_EQ(errorText([&] { s.store.constraints.at("c1_1")->dualValue(); }),
            "ValueError: constraint `c1_1` has no dual value: the last solve gave none for it");
  EXPECT_EQ(result(), "-1 unknown []");

  // Without values the result is kept before the warning.
  s.solution("stopped\nOptions\n0\n2\n0\n2\n0\nobjno 0 450\n");
  EXPECT_EQ(errorText([&] { s.ws.readSolution(); }), "Warning: solution is not available");
  EXPECT_EQ(result(), "450 limit [stopped]");
  EXPECT_EQ(s.var("a")->val, 1);
}

TEST(SolutionFiles, LinesWithoutNumbersFailWithTheLineRead) {
  const std::string huge = "99999999999999999999999";
  const std::string words = "suffix 0 2 4 0 0\niis\n";
  const struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"primal value", AmplCase::file("0\n", {"1", "abc", "3"}),
       "line 10: no number in \"abc\""},
      {"file ends early", AmplCase::file("0\n", {"1", "2", "3"}).substr(0, 40),
       "ends after line 10 where a number is expected"},
      {"option value", AmplCase::file("2\n1\nx\n", {"1", "2", "3"}),
       "line 6: no number in \"x\""},
      {"count", "Options\n0\n2\n0\n?\n", "line 5: no number in \"?\""},
      {"count out of range", "Options\n0\n2\n0\n" + huge + "\n",
       "line 5: number out of range in \"" + huge + "\""},
      {"option count out of range", "Options\n" + huge + "\n",
       "line 2: number out of range in \"" + huge + "\""},
      {"a long line is shown cut", "Options\n" + std::string(50, 'w') + "\n",
       "line 2: no number in \"" + std::string(40, 'w') + "...\""},
      {"suffix word", AmplCase::file("0\n", {}, "suffix 0 z 4 0 0\n"),
       "line 9: no number in \"z\""},
      {"iis pair out of range", AmplCase::file("0\n", {}, words + "0 " + huge + "\n"),
       "line 11: number out of range in \"" + huge + "\""},
      {"iis pairs end early", AmplCase::file("0\n", {}, words + "0 1\n"),
       "ends after line 11 where a number is expected"},
  };
  for (const auto& c : cases) {
    AmplCase s;
    s.solution(c.text);
    const std::string before = s.state();
    EXPECT_EQ(errorText([&] { s.ws.readSolution(); }),
              "IOReadError: solution file " + s.sol + " " + c.error)
        << c.what;
    EXPECT_EQ(s.state(), before) << c.what;
  }
}

TEST(SolutionFiles, CrlfLineEndsReadTheSame) {
  std::string text = AmplCase::file("3\n1\n1\n0\n", {"1.5", "-2", "7"});
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  AmplCase lf, cr;
  lf.solution(text);
  cr.solution(crlf);
  lf.ws.readSolution();
  cr.ws.readSolution();
  EXPECT_EQ(cr.state(), lf.state());
  EXPECT_EQ(cr.var("x")->val, -2);
}

TEST(SolutionFiles, IisSuffixBlocks) {
  const std::string sstatus = "suffix 4 2 8 0 0\nsstatus\nobjno 0 201\nobjno 0 201\n";
  const struct {
    const char* what;
    std::string suffixes;
    std::string state;
    std::string stderrText;
  } cases[] = {
      {"variables, after an sstatus block, table skipped",
       sstatus + "suffix 0 2 4 20 2\niis\n0 non\n1 in\n2 1\n0 3\n",
       "a=9/3 n=0/1 x=0/0 c1_1/- c2_1/- ", ""},
      {"constraints, a later line wins",
       "suffix 1 3 4 0 0\n  iis \n1 4\n0 2\n1 6\n", "a=9/- n=0/- x=0/- c1_1/2 c2_1/6 ", ""},
      {"indexes far from the model's",
       "suffix 1 3 4 0 0\niis\n2000000000 3\n-1 7\n1 4\n", "a=9/- n=0/- x=0/- c1_1/0 c2_1/4 ", ""},
      {"real values", "suffix 4 2 4 0 0\niis\n1 1.0\n2 2.5\n", "a=9/0 n=0/2 x=0/1 c1_1/- c2_1/- ",
       "Warning: use 'float' as value of iis type (it should be int).\n"},
      {"objective suffix named iis is skipped, then a variable block",
       "suffix 2 1 4 0 0\niis\n0 8\nsuffix 0 1 4 0 0\niis\n1 8\n",
       "a=9/0 n=0/0 x=0/8 c1_1/- c2_1/- ",
       ""},
  };
  // The codes of an earlier run (5) are gone: a kind no block names has none.
  for (const auto& c : cases) {
    AmplCase s;
    s.var("a")->val = 9;
    for (const auto& [name, v] : s.store.variables) v->setIis(5);
    for (const auto& [name, k] : s.store.constraints) k->setIis(5);
    s.solution(AmplCase::file("0\n", {}, "objno 0 200\n" + c.suffixes));
    testing::internal::CaptureStderr();
    s.ws.readSolution();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText) << c.what;
    EXPECT_EQ(s.state(), c.state + "a:6 n:6 x:6 @@:6 solved 0") << c.what;
  }
  // A caller that reports for itself, with solver output off, hears nothing.
  AmplCase s;
  s.ws.setCallerReports(true);
  s.ws.setOption("solver_output", "0");
  s.solution(AmplCase::file("0\n", {}, "objno 0 200\nsuffix 4 2 4 0 0\niis\n1 1.0\n2 2.5\n"));
  testing::internal::CaptureStderr();
  s.ws.readSolution();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.var("n")->iis(), 2);
}

TEST(SolutionFiles, MissingFilesAndFormatsWithoutSolution) {
  {
    core::Workspace ws("m");
    expectError([&] { ws.readSolution(); }, core::RuntimeError,
                "RuntimeError: solution file is not available");
  }
  {
    AmplCase s;
    expectError([&] { s.ws.readSolution(); }, core::IOReadError,
                "IOReadError: can not open the file '" + s.sol + "'");
  }
  // After an LP or flat file nothing is read, whatever lies beside it.
  for (const char* format : {"lp", "flat"}) {
    AmplCase s;
    s.write(format);
    s.solution(AmplCase::file("0\n", {"1", "2", "3"}));
    const std::string before = s.state();
    s.ws.readSolution();
    EXPECT_EQ(s.state(), before) << format;
  }
}

// ---- The default solver's text solution ------------------------------------------

// A model of x, an integer n and y over {1,2} x {1,2}, written as MPS for the
// default solver; columns holds the column names of the file in its order.
struct TextCase : Solution {
  TextCase() {
    m.run("set I := {1, 2}; var x; var n integer >= 0 <= 9; var y[i in I, j in I];");
    ws.setOption("solver", "pelmora");
    write("mps");
    columns = mpsColumns();
    EXPECT_EQ(columns.size(), 6u);
  }
  std::string file(const std::string& header, const std::string& extra = "",
                   const std::string& rest = "CONSTRAINTS\nc1 0 1\n\n") const {
    return textSolution(columns, header, extra, rest);
  }
  std::vector<std::string> columns;
};

TEST(SolutionFiles, StoresTheDefaultSolversValuesByColumnName) {
  const std::string separator = "--------------------------\n";
  const std::string primal = "PRIMAL OBJECTIVE : 12\n";
  const std::string dual = "DUAL OBJECTIVE   : 12\n";
  const std::string status = "PROBLEM STATUS   : OPTIMAL\n";
  const std::string headers[] = {
      separator,
      primal + dual + status + separator,
      primal + primal + dual + dual + status + status + separator,
      dual + status + separator,
      primal + "VARIABLES\n",  // the separator is not looked at
      "\n\nPROBLEM STATUS   : OPTIMAL\n\n",
  };
  for (const std::string& header : headers) {
    TextCase s;
    s.solution(s.file(header));
    s.ws.readSolution();
    // In name order: n, x, y@@[1, 1], ... take the values of their columns.
    std::string values;
    for (const auto& [name, v] : s.store.variables) values += std::to_string(int(v->val)) + " ";
    EXPECT_EQ(values, "1 2 3 4 5 6 ") << header;
    EXPECT_EQ(s.state().substr(s.state().find("n:")), "n:7 x:7 y:7 @@:6 solved 1") << header;
  }
}

TEST(SolutionFiles, CollidingColumnsAreFoundByTheNamesTheWriteGave) {
  Solution s;
  s.m.run("var y[i in {1, 2}, j in {1, 2}];");
  // MPS names lose their first "__": this one becomes the name of y@@[1, 2],
  // and the write gives the second holder a suffix.
  s.store.addVar("y_1____2", core::Var::Continuous, testsupport::kMinusInf,
                 testsupport::kPlusInf, 0, 0);
  s.ws.setOption("solver", "pelmora");
  s.write("mps");
  const std::vector<std::string> columns = s.mpsColumns();
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_NE(columns[1], columns[4]);
  EXPECT_EQ(columns[1], columns[4].substr(0, columns[1].size()));
  s.solution(Solution::textSolution(columns, "--\n"));
  s.ws.readSolution();
  EXPECT_EQ(s.var("y@@[1, 2]")->val, 2);
  EXPECT_EQ(s.var("y_1____2")->val, 5);
}

TEST(SolutionFiles, DefaultSolverFileCases) {
  const std::string constraints = "CONSTRAINTS\nc1 0 1\n\n";
  // COLk stands for the k-th column's name; the result is "read" or the
  // error's text, and the values of n and x when the file was read.
  const struct {
    const char* what;
    std::string header, extra, rest;
    std::string result;
    std::string values;
  } cases[] = {
      {"a repeated name keeps the last value", "--\n", "COL1 0 -4\n", constraints, "read",
       "-4 2"},
      {"a value line of blanks ends the section", "--\n", "  \t\nCOL1 0 -4\n", constraints,
       "read", "1 2"},
      {"no VARIABLES line", "--\nVARS\n", "", constraints,
       "IOReadError: no \"VARIABLES\" line in solution file SOL", ""},
      {"no CONSTRAINTS line", "--\n", "", "",
       "IOReadError: no \"CONSTRAINTS\" line in solution file SOL", ""},
      {"integer out of range", "--\n", "COL1 0 1e16\n", constraints,
       "OverflowError: number exceed: the value 10000000000000000 of integer variable `n` is "
       "beyond 2^53 (9007199254740992) in magnitude",
       ""},
      {"a value that is no number", "--\n", "COL2 0 z\n", constraints,
       "IOReadError: solution file SOL line 10: no number in \"z\"", ""},
  };
  for (const auto& c : cases) {
    TextCase s;
    std::string extra = c.extra;
    if (const auto at = extra.find("COL"); at != std::string::npos)
      extra.replace(at, 4, s.columns[extra[at + 3] - '1']);
    std::string text = s.file(c.header, extra, c.rest);
    if (c.header.find("VARS") != std::string::npos) text.replace(text.find("VARIABLES"), 9, "VARS");
    s.solution(text);
    const std::string before = s.state();
    std::string got = "read";
    try {
      s.ws.readSolution();
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, withPath(c.result, s.sol)) << c.what;
    if (got == "read")
      EXPECT_EQ(std::to_string(int(s.var("n")->val)) + " " + std::to_string(int(s.var("x")->val)),
                c.values)
          << c.what;
    else
      EXPECT_EQ(s.state(), before) << c.what;
  }
}

// The status line of the default solver's file gives the result; the file
// holds no duals.
TEST(SolutionFiles, DefaultSolverStatusIsTheResult) {
  const struct {
    const char* header;
    int code;  // -1: no status line
    const char* word;
  } cases[] = {
      {"PROBLEM STATUS   : OPTIMAL\n--\n", 0, "solved"},
      {"PROBLEM STATUS   : UNCERTAIN\n--\n", 100, "solved"},
      {"PROBLEM STATUS   :  Infeasible \n--\n", 200, "infeasible"},
      {"PROBLEM STATUS   : PRIMAL INFEASIBLE\n--\n", 200, "infeasible"},
      {"PROBLEM STATUS   : DUAL INFEASIBLE\n--\n", 300, "unbounded"},
      {"PROBLEM STATUS   : UNBOUNDED\n--\n", 300, "unbounded"},
      {"PROBLEM STATUS   : TIME LIMIT REACHED\n--\n", 400, "limit"},
      {"PROBLEM STATUS   : NOT SOLVED\n--\n", 500, "failure"},
      {"PROBLEM STATUS   : CHECK FAILED\n--\n", 510, "failure"},
      {"--\n", -1, "unknown"},
  };
  for (const auto& c : cases) {
    TextCase s;
    s.m.run("subto c: x + n >= 1;");
    s.store.constraints.at("c_1")->setDual(3);
    s.solution(s.file(c.header));
    s.ws.readSolution();
    const core::SolveResultPtr& r = s.store.solveResult();
    ASSERT_NE(r, nullptr) << c.header;
    EXPECT_EQ(r->code, c.code) << c.header;
    EXPECT_EQ(core::solveResultWord(r->code), std::string(c.word)) << c.header;
    EXPECT_EQ(errorText([&] { s.store.constraints.at("c_1")->dualValue(); }),
              "ValueError: constraint `c_1` has no dual value: the last solve went through an MPS "
              "file (`write mps;`), whose solution holds none")
        << c.header;
  }
}

TEST(SolutionFiles, EveryWrittenColumnNeedsAValue) {
  TextCase s;
  std::string text = s.file("--\n");
  const std::string dropped = "  " + s.columns[2] + "  basic  3\n";
  text.erase(text.find(dropped), dropped.size());
  s.solution(text);
  const std::string before = s.state();
  expectError([&] { s.ws.readSolution(); }, core::RuntimeError,
              "RuntimeError: solution file " + s.sol + " has no value for 1 variable(s), first " +
                  "y@@[1, 1]");
  EXPECT_EQ(s.state(), before);

  // A variable made after the write has no column either.
  s.solution(s.file("--\n"));
  s.m.run("var z;");
  expectError([&] { s.ws.readSolution(); }, core::RuntimeError,
              "RuntimeError: solution file " + s.sol + " has no value for 1 variable(s), first z");
}

TEST(SolutionFiles, DefaultSolverFileWithoutValuesTakesTheSuffixPath) {
  TextCase s;
  const std::string empty = "solver banner\nPROBLEM STATUS   : INFEASIBLE\n--\nVARIABLES\n\n"
                            "CONSTRAINTS\n\n";
  s.solution(empty + "objno 0 200\n");
  const std::string before = s.state();
  expectError([&] { s.ws.readSolution(); }, core::Warning, "Warning: solution is not available");
  EXPECT_EQ(s.state(), before);

  for (const auto& [name, v] : s.store.variables) v->setIis(5);
  s.solution(empty + "objno 0 200\nsuffix 0 1 4 0 0\niis\n" +
             std::to_string(s.var("x")->index) + " 1\n");
  s.ws.readSolution();
  for (const auto& [name, v] : s.store.variables) EXPECT_EQ(v->iis(), name == "x" ? 1 : 0) << name;
  EXPECT_EQ(s.store.solved(), 0);
}

TEST(SolutionFiles, OnlyTheDefaultSolversTextFileIsRead) {
  TextCase s;
  s.ws.setOption("solver", "cbc");
  // Refused before the file is opened: there is none.
  expectError([&] { s.ws.readSolution(); }, core::RuntimeError,
              "RuntimeError: only support pelmora .sol file yet");
}

}  // namespace
