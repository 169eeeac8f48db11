// The shell's manual and its Tab completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "workspace/ShellHelp.h"

#include "support/Golden.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

// The known solvers in their listing order.
const Lines kSolvers = {"admm",  "xpress",  "minos",   "snopt", "loqo",   "lindoglobal",
                        "gurobi", "scip",   "gecode",  "knitro", "jacop", "pelmora",
                        "ipopt", "couenne", "cplex",   "bonmin", "highs", "copt",
                        "ilogcp", "baron",  "cbc",     "lgo"};

Lines lines(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(ShellHelp, PrintsTheManualFlushed) {
  const std::string expected = testsupport::goldenText("shell_help.txt");
  testing::internal::CaptureStdout();
  core::printHelp();
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, expected);
  // The text ends with the blank line of the exit block.
  EXPECT_TRUE(text.ends_with("  > exit;\n\n"));
}

// The solvers whose programs (for an .nl file: pelmoraampl, knitroampl, the
// others by their names) lie in a solver directory are named as installed,
// in the registry's order; the others as known. A directory of the name is
// no program.
TEST(ShellHelp, NamesTheSolversFoundInTheSolverDirectories) {
  testsupport::TempDir a, b;
  a.file("cbc");
  a.file("pelmoraampl");
  a.file("knitro");  // knitro runs as knitroampl
  b.mkdir("ipopt");
  b.file("knitroampl");
  testing::internal::CaptureStdout();
  core::printHelp({a.path().string() + "/", b.path().string() + "/"});
  const Lines all = lines(testing::internal::GetCapturedStdout());
  const auto start = std::find(all.begin(), all.end(), "option solver [arg];");
  ASSERT_NE(start, all.end());
  const Lines block(start, std::find(start, all.end(), ""));
  EXPECT_EQ(block, (Lines{"option solver [arg];", "  Specify solver for optimization.",
                          "  Default is [pelmora].", "  Installed (found in the solver directories):",
                          "  > option solver knitro;", "  > option solver pelmora;",
                          "  > option solver cbc;",
                          "  Known, not found: admm, xpress, minos, snopt, loqo, lindoglobal, gurobi, scip,",
                          "    gecode, jacop, ipopt, couenne, cplex, bonmin, highs, copt, ilogcp, baron,",
                          "    lgo."}));
}

// Candidates are the whole lines of the vocabulary that begin with what was
// typed, never a line that would replace it with something else.
TEST(ShellHelp, CompletionOffersTheLinesThatBeginWithTheTypedText) {
  Lines optionKeys = {"option model_name", "option solver", "option solver_path"};
  Lines withOptions = optionKeys;
  for (const std::string& s : kSolvers) withOptions.push_back("option " + s + "_options");
  Lines withSolvers = {"option solver", "option solver_path"};
  for (const std::string& s : kSolvers) withSolvers.push_back("option solver " + s);
  ASSERT_EQ(withOptions.size(), 25u);
  ASSERT_EQ(withSolvers.size(), 24u);

  const struct {
    const char* line;
    Lines candidates;
  } cases[] = {
      {"", {}},
      {"c", {"cd", "clear"}},
      {"cl", {"clear"}},
      {"clear mod", {}},
      {"d", {"display"}},
      {"dx", {}},
      {"e", {"exit"}},
      {"f", {"forall"}},
      {"h", {"help"}},
      {"m", {"model"}},
      {"o", {"option"}},
      {"opt", {"option"}},
      {"option", {"option"}},
      {"ozzzzzz", {}},
      {"option ", withOptions},
      {"option sol", {"option solver", "option solver_path"}},
      {"option solver", withSolvers},
      {"option solver c",
       {"option solver couenne", "option solver cplex", "option solver copt", "option solver cbc"}},
      {"option solver_path", {"option solver_path"}},
      {"option solverXYZ", {}},
      {"option c", {"option couenne_options", "option cplex_options", "option copt_options",
                    "option cbc_options"}},
      {"p", {"param", "print", "pwd"}},
      {"pr", {"print"}},
      {"r", {"reset"}},
      {"s", {"set", "solve"}},
      {"so", {"solve"}},
      {"solve", {"solve"}},
      {"v", {"version"}},
      {"w", {"write"}},
      {"x", {}},
      {"O", {}},
      {" c", {}},
  };
  for (const auto& c : cases) {
    Lines got;
    core::completeShellInput(c.line, got);
    EXPECT_EQ(got, c.candidates) << '"' << c.line << '"';
  }
}

TEST(ShellHelp, CompletionAppendsToWhatIsThere) {
  Lines got = {"kept"};
  core::completeShellInput("e", got);
  EXPECT_EQ(got, (Lines{"kept", "exit"}));
}

}  // namespace
