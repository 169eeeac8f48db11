// In-model commands: statements of one to three words run by the workspace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"
#include "workspace/CommandInstr.h"
#include "workspace/Workspace.h"

#include "support/Golden.h"
#include "support/ModelText.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using testsupport::CwdGuard;
using testsupport::errorMessage;
using testsupport::errorText;
using testsupport::ModelText;
using testsupport::printed;
using testsupport::TempDir;
using testsupport::TreeBuilder;
namespace fs = std::filesystem;

// Runs the text in the model and returns only what it writes on standard output.
std::string captureStdout(ModelText& m, const std::string& text) {
  return printed([&] { m.run(text); });
}

// A model directory of its own as the current directory.
struct CommandTest : testing::Test {
  // Declared before cwd because members are initialized in declaration order and cwd needs dir's
  // path; each test starts in an empty directory of its own.
  TempDir dir;
  CwdGuard cwd{dir.path()};
  ModelText m;
  // The current directory as a string, compared with dir.path() after a command that might have
  // moved it.
  std::string here() const { return fs::current_path().string(); }
};

TEST_F(CommandTest, RefusedCommandsRaiseTheirErrorAndChangeNothing) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"hello;", "CommandError: unknown command `hello`"},
      // One edit from a statement word: the word it is near.
      {"Pwd;", "SyntaxError: unknown word `Pwd` at the start of a statement; did you mean `pwd`?"},
      {"foo bar;", "CommandError: unknown command `foo`"},
      {"Mode vector;",
       "SyntaxError: unknown word `Mode` at the start of a statement; did you mean `mode`?"},
      {"foo bar baz;", "CommandError: unknown command `foo`"},
      // The shell's own commands are refused, never passed over.
      {"exit;", "CommandError: `exit` is a command of the shell's prompt and scripts, not of "
                "model text"},
      {"reset;", "CommandError: `reset` is a command of the shell's prompt and scripts, not of "
                 "model text"},
      {"version;", "CommandError: `version` is a command of the shell's prompt and scripts, not "
                   "of model text"},
      {"options solver cbc;",
       "SyntaxError: unknown word `options` at the start of a statement; did you mean `option`?"},
      {"sovle;", "SyntaxError: unknown word `sovle` at the start of a statement; did you mean `solve`?"},
      {"wirte lp;",
       "SyntaxError: unknown word `wirte` at the start of a statement; did you mean `write`?"},
      {"option solver foo;", "ValueError: unsupported solver foo"},
      {"option Solver cbc;", "AttributeError: unrecognized parameter Solver"},
      // A numeric option takes a whole integer, written as a number or a text.
      {"option presolve uniform1;",
       "ValueError: bad value for presolve: uniform1 (it takes a whole number: 0 or -1 simplifies "
       "less, any other the default)"},
      {"option presolve 0.5;",
       "ValueError: bad value for presolve: 0.5 (it takes a whole number: 0 or -1 simplifies "
       "less, any other the default)"},
      {"option solver_output \"\";",
       "ValueError: bad value for solver_output:  (it takes a whole number: 1 shows the solver's "
       "output, 0 hides it)"},
      {"option debug_level \"99999999999\";",
       "ValueError: bad value for debug_level: 99999999999 (it takes a whole number)"},
      {"cd \"nope\";", "Warning: cannot change working directory to 'nope'"},
  };
  // After every refusal, the directory, solver name and parser mode are checked against their
  // starting values; the fixture is shared by the loop, so a case that acted despite its error
  // also shows up in every later case.
  for (const auto& c : cases) {
    EXPECT_EQ(m.failure(c.text), c.error) << c.text;
    EXPECT_EQ(here(), dir.path().string()) << c.text;
    EXPECT_EQ(m.ws.solverName(), "") << c.text;
    EXPECT_EQ(m.ws.parser().mode(), 0) << c.text;
  }
}

// `exit` stops the whole text, so the assignment after it never runs; the run that follows shows
// the model still takes statements.
TEST_F(CommandTest, ARefusedCommandEndsTheChunk) {
  EXPECT_EQ(m.failure("exit; x := 1;"),
            "CommandError: `exit` is a command of the shell's prompt and scripts, not of model "
            "text");
  EXPECT_FALSE(m.ws.parser().findNamedValue("x").value);
  m.run("x := 2;");
  EXPECT_EQ(m.number("x"), 2);
}

TEST_F(CommandTest, PwdAndCd) {
  dir.mkdir("sub");
  EXPECT_EQ(captureStdout(m, "pwd;"), dir.path().string() + "\n");
  m.run("cd \"sub\";");
  EXPECT_EQ(here(), dir / "sub");
  EXPECT_EQ(captureStdout(m, "pwd;"), dir / "sub" + "\n");
  // A regular file is no directory to enter.
  dir.file("plain");
  // cd paths are relative to the current directory: from sub, '../plain' names the file made at
  // the top, and the failed cd stays in sub.
  EXPECT_EQ(m.failure("cd \"../plain\";"), "Warning: cannot change working directory to '../plain'");
  EXPECT_EQ(here(), dir / "sub");
  m.run("cd \"..\";");
  EXPECT_EQ(here(), dir.path().string());
}

TEST_F(CommandTest, HelpPrintsTheShellManual) {
  // The help text is compared whole with a stored golden file, so any change to the manual must
  // update that file.
  EXPECT_EQ(captureStdout(m, "help;"), testsupport::goldenText("shell_help.txt"));
}

TEST_F(CommandTest, ModeSwitchesOnlyForItsTwoWords) {
  const struct {
    const char* text;
    int mode;
  } steps[] = {
      {"mode vector;", 1}, {"mode matrix;", 1}, {"mode Scalar;", 1},
      {"mode scalar;", 0}, {"mode matrix;", 0}, {"mode \"vector\";", 1},
  };
  // Only the exact words vector and scalar switch the mode, quoted or not; any other word keeps
  // the mode it had. Traced: vector gives 1, matrix and Scalar keep 1, scalar gives 0, matrix
  // keeps 0, and quoted vector gives 1.
  for (const auto& s : steps) {
    m.run(s.text);
    EXPECT_EQ(m.ws.parser().mode(), s.mode) << s.text;
  }
}

TEST_F(CommandTest, OptionSetsWorkspaceOptions) {
  const std::string solvers = dir.mkdir("solvers");
  // The solver name is stored in lower case ("IPOPT" becomes ipopt), a solver path gains a
  // trailing slash, and a model name holding a directory and extension is split into modelDir out
  // and modelName diet.
  m.run("option solver cbc;");
  EXPECT_EQ(m.ws.solverName(), "cbc");
  m.run("option solver \"IPOPT\";");
  EXPECT_EQ(m.ws.solverName(), "ipopt");
  m.run("option solver_path \"" + solvers + "\";");
  EXPECT_EQ(m.ws.solverPaths(), std::vector<std::string>{solvers + "/"});
  m.run("option model_name \"out/diet.qmd\";");
  EXPECT_EQ(m.ws.modelName(), "diet");
  EXPECT_EQ(m.ws.modelDir(), "out");
}

TEST_F(CommandTest, WriteTakesAFormatOrAFileName) {
  m.run("var x >= 1 <= 3; minimize o: x;");
  // A format word writes the model file, which a solve then uses.
  const struct {
    const char* text;
    const char* file;
    int format;
  } cases[] = {
      {"write mps;", "m.mps", 2},
      {"write \".lp\";", "m.lp", 0},
      {"write nl;", "m.nl", 5},
      {"write \"flat\";", "m.flat", 7},
  };
  // Each format word, bare or quoted, with or without a leading dot, writes m. plus its extension,
  // records that file and the format's code, and keeps the solution file at m.sol.
  for (const auto& c : cases) {
    m.run(c.text);
    EXPECT_TRUE(fs::exists(dir / c.file)) << c.text;
    EXPECT_EQ(m.ws.modelFile(), c.file) << c.text;
    EXPECT_EQ(m.ws.solutionFile(), "m.sol") << c.text;
    EXPECT_EQ(m.ws.writtenFormat(), c.format) << c.text;
  }
  // A file name writes that file in the format of its extension, and
  // records nothing.
  const auto text = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  };
  dir.mkdir("out");
  m.run("write \"plan.lp\"; write \"out/a.b.mps\";");
  EXPECT_EQ(text(dir / "plan.lp"), text(dir / "m.lp"));
  EXPECT_EQ(text(dir / "out/a.b.mps"), text(dir / "m.mps"));
  // Writes by file name leave the recorded model file and format from the last format word, flat.
  EXPECT_EQ(m.ws.modelFile(), "m.flat");
  EXPECT_EQ(m.ws.writtenFormat(), 7);

  // The extension must name a format in lower case: NL is refused, and no file is made.
  EXPECT_EQ(m.failure("write \"m.NL\";"),
            "ValueError: cannot write m.NL: its extension names no format; the formats are lp, "
            "mps, nl, flat and qmd");
  EXPECT_EQ(m.failure("write xyz;"),
            "ValueError: unknown format `xyz`: the formats are lp, mps, nl, flat and qmd, or a file "
            "name with one of these extensions");
  EXPECT_FALSE(fs::exists(dir / "m.NL"));
  EXPECT_EQ(m.ws.modelFile(), "m.flat");
}

TEST_F(CommandTest, DisplayPrintsSymbolsAndTheSolutionTable) {
  m.run("var x >= 1 <= 3; minimize o: x;");
  // Before any write there is no solution, so a bare display fails; a display with a name checks
  // the name first.
  EXPECT_EQ(m.failure("display;"), "RuntimeError: solution is not available");
  EXPECT_EQ(m.failure("display y;"), "NameError: name `y` is not defined");

  const std::string x = captureStdout(m, "display x;");
  EXPECT_TRUE(x.starts_with("Name  : x\n")) << x;
  EXPECT_EQ(x, printed([&] { m.ws.displaySymbol("x"); }));
  // An empty quoted name prints every symbol, the same text displaySymbol gives for an empty name.
  const std::string all = captureStdout(m, "display \"\";");
  EXPECT_NE(all.find("Name  : _ncons\n"), std::string::npos) << all;
  EXPECT_EQ(all, printed([&] { m.ws.displaySymbol(""); }));

  // Once an nl file is written, the bare display prints the solution table.
  m.run("write nl;");
  const std::string table = captureStdout(m, "display;");
  EXPECT_TRUE(table.starts_with("Primal Solution:\nx = ")) << table;
  EXPECT_EQ(table, printed([&] { m.ws.displaySolution(); }));
}

// A command node built by hand, one string leaf per word.
struct HandBuilt {
  // Wraps the given nodes as children of one i_command node, bypassing the parser's grammar, so
  // that lengths and kinds the grammar would not form can be tried.
  core::CodeNodePtr command(const std::vector<core::CodeNodePtr>& words) {
    return t.node(core::i_command, words);
  }
  // A string leaf made through the TreeBuilder's parser, one per word.
  core::CodeNodePtr word(const std::string& text) { return t.p().makeStringNode(text); }
  core::CodeNodePtr command(const std::vector<std::string>& words) {
    std::vector<core::CodeNodePtr> leaves;
    for (const std::string& w : words) leaves.push_back(word(w));
    return command(leaves);
  }
  TreeBuilder t;
};

TEST_F(CommandTest, CloseFlushesAndForgetsAnOutputFile) {
  m.run("print 1 : \"out.txt\"; close \"out.txt\";");
  EXPECT_TRUE(m.ws.outputFiles().empty());
  std::stringstream text;
  text << std::ifstream("out.txt").rdbuf();
  EXPECT_EQ(text.str(), "1\n");
  // A later print opens the file anew, from its start.
  m.run("print 2 : \"out.txt\"; print 3 : \"kept.txt\"; close \"unknown.txt\";");
  EXPECT_EQ(m.ws.outputFiles().size(), 2u);
  m.run("close \"out.txt\";");
  std::stringstream again;
  again << std::ifstream("out.txt").rdbuf();
  // The second print opened the file anew, so it holds only 2, not 1 followed by 2.
  EXPECT_EQ(again.str(), "2\n");
  EXPECT_EQ(m.ws.outputFiles().count("kept.txt"), 1u);
}

TEST_F(CommandTest, IncludeRunsTheFileAtOnce) {
  dir.file("f.qmd", "y := 3;\nz := y + 1;\n");
  HandBuilt h;
  const core::CodeNodePtr node = h.command(std::vector<std::string>{"include", "f.qmd"});
  // include yields a void value and runs the file's statements during eval, so z reads 4 right
  // after.
  EXPECT_EQ(node->eval()->kind(), core::VoidKind);
  const auto number = [&h](const char* name) {
    const core::CodeNodePtr value = h.t.p().findNamedValue(name).value;
    return value ? std::get<core::NumberKind>(value->value) : -1.0;
  };
  EXPECT_EQ(number("z"), 4);
  // The workspace then holds one statement, and its next-statement counter is past it.
  ASSERT_EQ(h.t.ws.statements().size(), 1u);
  EXPECT_EQ(h.t.ws.nextStatement(), 1u);

  // A name from model text: a command runs only with pipe input on.
  const core::CodeNodePtr piped =
      h.command(std::vector<std::string>{"include", "#echo 'y := 5;'"});
  EXPECT_EQ(errorText([&] { piped->eval(); }),
            "IOReadError: pipe input is disabled: #echo 'y := 5;'");
  // The refused pipe include adds no statement.
  EXPECT_EQ(h.t.ws.statements().size(), 1u);
  h.t.ws.setPipeInput(true);
  piped->eval();
  EXPECT_EQ(number("y"), 5);

  // A missing file raises IOReadError; the rest of the message is left unchecked.
  EXPECT_TRUE(
      errorText([&] { h.command(std::vector<std::string>{"include", "nope"})->eval(); })
          .starts_with("IOReadError: "));
}

TEST_F(CommandTest, HandBuiltNodesOfEveryLength) {
  HandBuilt h;
  core::Workspace& ws = h.t.ws;
  // A known solver is set first, so each later check shows whether a command changed it.
  ws.setOption("solver", "highs");
  // Lengths the grammar cannot form do nothing.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, {"option", "solver", "cbc", "x"}}) {
    const core::CodeNodePtr node = h.command(words);
    EXPECT_EQ(node->eval()->kind(), core::VoidKind);
    EXPECT_EQ(ws.solverName(), "highs");
  }
  // Three words whose first is no command word raise CommandError naming that word, and the solver
  // stays as it was.
  EXPECT_EQ(errorMessage([&] { h.command(std::vector<std::string>{"set", "solver", "cbc"})->eval(); }),
            "CommandError: unknown command `set`");
  EXPECT_EQ(ws.solverName(), "highs");

  // Every word is evaluated before any is compared: a word that is no
  // string stops the command before it acts, whatever the other words.
  const std::vector<std::vector<core::CodeNodePtr>> notStrings = {
      {h.t.number(1)},
      {h.word("hello"), h.t.number(1)},
      {h.word("mode"), h.t.number(1)},
      {h.word("option"), h.t.number(1), h.word("cbc")},
      {h.word("option"), h.word("solver"), h.t.number(1)},
      {h.word("set"), h.word("solver"), h.t.number(1)},
  };
  for (const auto& words : notStrings) {
    const core::CodeNodePtr node = h.command(words);
    // The number word raises std::bad_variant_access; in the last case this comes before `set`
    // would be refused as unknown.
    EXPECT_THROW(node->eval(), std::bad_variant_access);
    EXPECT_EQ(ws.solverName(), "highs");
  }
  // The same three words as strings do set the solver.
  h.command(std::vector<std::string>{"option", "solver", "cbc"})->eval();
  EXPECT_EQ(ws.solverName(), "cbc");
}

TEST(CommandWords, FileExtension) {
  const struct {
    const char* text;
    const char* extension;
  } cases[] = {
      {"model.lp", "lp"}, {"nl", "nl"}, {"a.b.mps", "mps"}, {".nl", "nl"},
      {"m.", ""},         {"", ""},     {"dir.d/m", "d/m"},
  };
  // The extension is everything after the last dot anywhere in the text: no dot returns the whole
  // text ("nl"), a trailing dot returns empty, and a dot in a directory name gives "d/m".
  for (const auto& c : cases) EXPECT_EQ(core::fileExtension(c.text), c.extension) << c.text;
}

}  // namespace
