// Displaying symbols and the values of the variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

#include "support/ModelBuilder.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CwdGuard;
using testsupport::ModelBuilder;
using testsupport::N;
using testsupport::S;
using testsupport::T;
using testsupport::TempDir;
using testsupport::errorText;

// What f writes on standard output, and the error it raises ("no
// exception" when none).
struct Printed {
  std::string out;
  std::string error;
};
Printed printed(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  const std::string error = errorText(f);
  return {testing::internal::GetCapturedStdout(), error};
}

TEST(DisplaySymbol, OneSymbolAllSymbolsAndUnknownNames) {
  core::Workspace ws("m");
  EXPECT_EQ(printed([&] { ws.displaySymbol("_ncons"); }).out,
            "Name  : _ncons\n"
            "Type  : Numb\n"
            "Index : Pseudo: |0|{}\n"
            "Entries:\n"
            "    0\n");
  const Printed unknown = printed([&] { ws.displaySymbol("zz"); });
  EXPECT_EQ(unknown.error, "NameError: name `zz` is not defined");
  EXPECT_EQ(unknown.out, "");

  ws.eval("var b; var Z; var a_b;");
  const std::string all = printed([&] { ws.displaySymbol(""); }).out;
  std::vector<std::string> names;
  for (std::size_t at = all.find("Name  : "); at != std::string::npos;
       at = all.find("Name  : ", at + 1))
    names.push_back(all.substr(at + 8, all.find('\n', at) - at - 8));
  EXPECT_EQ(names, (std::vector<std::string>{"@@", "Z", "_con", "_ncons", "a_b", "b"}));
  // Every dump ends with its own line end, so each name starts a line.
  EXPECT_EQ(all.find("    0\nName  : a_b\n") != std::string::npos, true) << all;
  EXPECT_EQ(all.back(), '\n');
}

// A workspace in a fresh directory whose model the test makes through the
// store.
struct Solved {
  TempDir dir;
  CwdGuard cwd{dir.path()};
  ModelBuilder b;
  core::VarPtr var(const std::string& name, int vclass, double val) {
    core::VarPtr v = b.var(name, vclass, 0, 10);
    v->val = val;
    return v;
  }
  Printed display() {
    return printed([&] { b.ws.displaySolution(); });
  }
};

TEST(DisplaySolution, NeedsAWrittenModelFileAndVariables) {
  struct Case {
    const char* what;
    bool variable;        // whether the model has one
    const char* written;  // the format written first, "" for none
    const char* error;
  };
  const Case cases[] = {
      {"no write", true, "", "RuntimeError: solution is not available"},
      {"only the source copy", true, "qmd", "RuntimeError: solution is not available"},
      {"no variables", false, "lp", "no exception"},
  };
  for (const Case& c : cases) {
    Solved s;
    if (c.variable) s.var("x", 0, 1);
    if (*c.written) s.b.ws.write("", c.written);
    const Printed p = s.display();
    EXPECT_EQ(p.error, c.error) << c.what;
    EXPECT_EQ(p.out, "") << c.what;
  }
}

TEST(DisplaySolution, RowsSkipAuxiliaryVariables) {
  Solved s;
  s.var("x", 0, 2.5);
  s.var("n", 1, 3);
  s.var("@@aux_1", 4, 7);
  // The binary and continuous helpers of "!=" and conditions carry other
  // classes; their names tell them.
  s.var("@@x_ne_2", 2, 1);
  s.var("@@if_3", 0, 5);
  s.b.ws.write("", "lp");
  EXPECT_EQ(s.display().out, "Primal Solution:\nx = 2.500000000e+00\nn = 3\n");
}

TEST(DisplaySolution, IndexedNamesAndPadding) {
  Solved s;
  core::VarPtr y = s.var("y@@1_a", 0, -1);
  y->indexTuple = T({N(1), S("a")});
  const std::string longName(30, 'w');
  s.var(longName, 2, 1);
  s.var("b", 1, 1e6);
  s.b.ws.write("", "lp");
  // Every name is padded to the longest, so that the "=" signs align; an
  // integer variable's whole value is shown in all its digits.
  EXPECT_EQ(s.display().out, "Primal Solution:\n"
                             "y[1, \"a\"]" + std::string(30 - 9, ' ') + " = -1.000000000e+00\n" +
                             longName + " = 1\n"
                             "b" + std::string(29, ' ') + " = 1000000\n");
}

TEST(DisplaySolution, ColumnOrderAfterAnNlWriteWithAuxiliaryVariables) {
  Solved s;
  // Created in the order x, @@q, n, b, y: the auxiliary variable's index 1
  // is kept by the .nl write and equals a column.
  core::VarPtr x = s.var("x", 0, 1);
  s.var("@@q", 4, 0);
  core::VarPtr n = s.var("n", 1, 2);
  core::VarPtr bin = s.var("b", 2, 1);
  core::VarPtr y = s.var("y", 0, 4);
  s.b.le("c", ModelBuilder::lin({{1, x}, {1, n}, {1, bin}, {1, y}}), 10);
  s.b.ws.write("", "nl");
  ASSERT_EQ(s.b.store.variables.at("@@q")->index, 1);
  std::vector<std::pair<int, std::string>> columns;
  for (const auto& v : {x, n, bin, y}) columns.push_back({v->index, v->name});
  std::sort(columns.begin(), columns.end());
  std::string expected = "Primal Solution:\n";
  for (const auto& [index, name] : columns) {
    const core::Var& v = *s.b.store.variables.at(name);
    expected += name + " = " +
                (v.vclass == 0 ? (name == "x" ? "1.000000000e+00" : "4.000000000e+00")
                               : (name == "n" ? "2" : "1")) +
                "\n";
  }
  EXPECT_EQ(s.display().out, expected);
  // Binary and integer columns come after the continuous ones.
  EXPECT_EQ(columns.back().second, "n");
}

TEST(DisplaySolution, EveryVariableOnceAfterAnNlWriteOfQuotients) {
  Solved s;
  s.b.ws.eval(
      "var x >= 1 <= 4; var y >= 1 <= 4; subto c: x / y >= 2;"  // auxiliary variables first
      "var n integer >= 0 <= 3; var b binary; var z >= 0;"
      "subto d: n + b + z + x >= 2; minimize obj: x + y + z;");
  testing::internal::CaptureStderr();
  s.b.ws.write("", "nl");
  testing::internal::GetCapturedStderr();
  std::vector<std::pair<int, std::string>> columns;
  std::set<int> auxiliaryIndexes;
  for (const auto& [name, v] : s.b.store.variables) {
    if (v->isAuxiliary()) {
      auxiliaryIndexes.insert(v->index);
    } else {
      columns.push_back({v->index, name});
    }
  }
  // The case that matters: an auxiliary variable's old index is a column.
  ASSERT_TRUE(std::any_of(columns.begin(), columns.end(),
                          [&](const auto& c) { return auxiliaryIndexes.count(c.first) > 0; }));
  std::sort(columns.begin(), columns.end());
  std::string expected = "Primal Solution:\n";
  for (const auto& [index, name] : columns)
    expected += name + " = " + (name == "n" || name == "b" ? "0" : "0.000000000e+00") + "\n";
  EXPECT_EQ(columns.size(), 5u);
  EXPECT_EQ(s.display().out, expected);
}

TEST(PrintWorkingDirectory, PrintsTheCurrentDirectory) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  EXPECT_EQ(printed([] { core::printWorkingDirectory(); }).out,
            std::filesystem::current_path().string() + "\n");
}

}  // namespace
