/*
 * Checks the parser that turns workspace text into statement trees, mostly by installing a
 * statement observer that prints each tree instead of running it. Capturing wraps a Workspace with
 * such an observer and a helper that returns the ParserException an eval raises, so tests can
 * compare its code, message and formatted what() text. Other tests use parseLogged to interleave
 * scanned tokens with run trees, showing that each statement runs before the next token is read.
 * They also show that a failing statement or chunk keeps the earlier trees and leaves no pending
 * declaration keyword or newline mode behind. The last tests cover queued chunks in
 * Workspace::eval and running without an observer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"
#include "support/TokenDump.h"
#include "support/TreePrinter.h"

namespace {

using testsupport::parseLogged;
using testsupport::printTree;
using Lines = std::vector<std::string>;

// A workspace that records the trees of its statements instead of running
// them.
struct Capturing {
  // The observer is installed at construction, so every statement of every later eval on ws is
  // appended to trees as printed text.
  Capturing() {
    ws.parser().setStatementObserver(
        [this](const core::CodeNodePtr& root) { trees.push_back(printTree(root)); }, true);
  }
  void declare(const char* name, int type) {
    // Puts the name straight into the symbol table with the given type code, so the scanner
    // classifies it without any declaring statement being parsed first.
    ws.symbols().addSymbol(name, type, core::makeSetPseudo(), 1, nullptr);
  }
  // The exception eval raises.
  core::ParserException evalError(const std::string& text) {
    // Only a ParserException is caught; any other exception type leaves the test. If eval
    // succeeds, the test is marked failed and a NoError exception with empty fields is returned,
    // so callers can still read its code and message.
    try {
      ws.eval(text);
    } catch (const core::ParserException& e) {
      return e;
    }
    ADD_FAILURE() << "no error for " << text;
    return core::ParserException(core::NoError, "", "", "", {});
  }

  // Each Capturing owns a workspace named m, so symbols declared for one case never reach the
  // next.
  core::Workspace ws{"m"};
  // One printed tree per statement handed to the observer, in the order the parser produced them.
  std::vector<std::string> trees;
};

TEST(Parser, SyntaxErrorsNameTheTokens) {
  struct Case {
    const char* text;
    const char* message;
    // Run first, in a workspace that runs its statements (declarations
    // make the symbols the scanner reads).
    const char* before = "";
  };
  const Case cases[] = {
      // A chunk needs a statement; too many tokens could begin one to list.
      {"  # c\n", "unexpected `end of file`"},
      {"import a as ;", "unexpected `;`, expected `name`"},
      {"import a, ;", "unexpected `;`, expected `name`"},
      {"from m import", "unexpected `end of file`, expected `name`"},
      {"a b", "unexpected `end of file`"},
      {"@c", "unexpected `end of file`, expected `EMBED_CODE_BLOCK`"},
      // A token that stands for a word is shown by the word and what it is.
      {"print 1 c;", "unexpected constraint `c`"},
      {"a b e d;", "unexpected name `d`, expected `;`"},
      // A reserved word where a name is declared says so.
      {"set T := 1..3; var inv[T];",
       "`inv` is a reserved word (a built-in function); choose another name"},
      {"param cost := 3; var cost;", "unexpected parameter `cost`, expected `name`"},
      {"print 1 c2;", "unexpected parameter `c2`", "param c2[i in 1..2] := i;"},
      {"print 1 S;", "unexpected set `S`", "set S := {1};"},
      {"print x y;", "unexpected variable `y`", "var x; var y;"},
      {"print 1 X;", "unexpected tensor variable `X`", "mode vector; var X(2);"},
      {"print 1 o;", "unexpected objective `o`", "var x; minimize o: x;"},
      {"print 1 e;", "unexpected named expression `e`", "var x; e = x + 1;"},
      {"b = 1 < 2; print 1 b;", "unexpected named condition `b`"},
      {"t = (1, 2); print 1 t;", "unexpected named value `t`"},
      {"def f(a) := a; print 1 f(1);", "unexpected function `f` (made by def)"},
      // An expected token that stands for a word is shown by its kind.
      {"print card(indexset(cost));", "unexpected parameter `cost`, expected a set",
       "param cost := 3;"},
      {"print 1 + sin;", "unexpected `;`, expected `(`"},
      {"print 1 sin;", "unexpected function name `sin` (a reserved word)"},
  };
  // Cases with a before text need real declarations, so they use a plain Workspace that runs
  // statements. The others use a fresh Capturing where c is pre-declared as a constraint, as the
  // first constraint case needs.
  for (const auto& c : cases) {
    if (*c.before) {
      core::Workspace ws{"m"};
      ws.eval(c.before);
      try {
        ws.eval(c.text);
        ADD_FAILURE() << "no error for " << c.text;
      } catch (const core::ParserException& e) {
        EXPECT_EQ(e.code(), core::SyntaxError) << c.text;
        EXPECT_EQ(e.message(), c.message) << c.text;
      }
      continue;
    }
    // A new Capturing per case keeps trees and scanner state from one case out of the next.
    Capturing s;
    s.declare("c", core::ConstraintType);
    const core::ParserException e = s.evalError(c.text);
    EXPECT_EQ(e.code(), core::SyntaxError) << c.text;
    EXPECT_EQ(e.message(), c.message) << c.text;
  }

  Capturing s;
  EXPECT_EQ(std::string(s.evalError("solve;\r\nimport a as ;  # c").what()),
            "*** File \"<stdin>\", line 2, column 13\n"
            "***   import a as ;  # c\n"
            "                  ^\n"
            "SyntaxError: unexpected `;`, expected `name`");
  // solve had already reached the observer before the second statement failed, so exactly one tree
  // is recorded.
  EXPECT_EQ(s.trees.size(), 1u);
}

TEST(Parser, EachStatementRunsBeforeTheNextIsScanned) {
  core::Workspace ws("m");
  Lines log;
  // Locations read line.column, with the end column one past the last character. The tokens of b
  // appear only after the run of a, so the statement ran before scanning went on.
  EXPECT_EQ(parseLogged(ws, "a; b;", log), 0);
  EXPECT_EQ(log, (Lines{
                     "token name \"a\" at 1.1-1.2",
                     "token ; at 1.2-1.3",
                     "run i_command uninitialized",
                     "  i_nop string \"a\"",
                     "token name \"b\" at 1.4-1.5",
                     "token ; at 1.5-1.6",
                     "run i_command uninitialized",
                     "  i_nop string \"b\"",
                     "token end of file at 1.6",
                 }));

  // Commands take the words of names, strings, symbols and defines.
  ws.symbols().addSymbol("v", core::VarType, core::makeSetPseudo(), 1, nullptr);
  // f is registered as a define so option's last word arrives as a define token and still becomes
  // an i_nop word.
  ws.parser().add("f", 3);
  log.clear();
  parseLogged(ws, "solve; display v; option \"solver\" f;", log);
  // Keeps the run lines and the indented tree lines under them, dropping the token lines.
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].starts_with("run ") || log[i].starts_with("  "))
      runs.push_back(log[i]);
  EXPECT_EQ(runs, (Lines{
                      "run i_command uninitialized",
                      "  i_nop string \"solve\"",
                      "run i_command uninitialized",
                      "  i_nop string \"display\"",
                      "  i_nop string \"v\"",
                      "run i_command uninitialized",
                      "  i_nop string \"option\"",
                      "  i_nop string \"solver\"",
                      "  i_nop string \"f\"",
                  }));
}

TEST(Parser, StatementsWithoutTreesRunNothing) {
  // Imports, an empty statement and an embedded code block all parse without error but hand no
  // tree to run.
  for (const char* text : {"import a, b as c from m;", "from m import a, b as c;",
                           "import a;", ";", "@code print(1) end"}) {
    core::Workspace ws("m");
    Lines log;
    EXPECT_EQ(parseLogged(ws, text, log), 0) << text;
    for (const auto& line : log) EXPECT_FALSE(line.starts_with("run")) << text;
  }
}

TEST(Parser, AnErrorKeepsTheStatementsBeforeIt) {
  struct Case {
    const char* text;
    int code;
    const char* message;
  };
  // Each case fails on its third statement, after solve and pwd: an uninitialised symbol, a
  // declaration clash and a character no rule accepts.
  const Case cases[] = {
      {"solve; pwd; U;", core::NameError, "symbol U not initialised"},
      {"solve; pwd; set S;", core::NameError, "name `S` already in use"},
      {"solve; pwd; $", core::SyntaxError, "invalid character $"},
  };
  for (const auto& c : cases) {
    Capturing s;
    // U as NoneType yields the not-initialised error, and S as a set makes `set S` a clash.
    s.declare("U", core::NoneType);
    s.declare("S", core::SetType);
    const core::ParserException e = s.evalError(c.text);
    EXPECT_EQ(e.code(), c.code) << c.text;
    EXPECT_EQ(e.message(), c.message) << c.text;
    EXPECT_EQ(s.trees, (Lines{"i_command uninitialized\n  i_nop string \"solve\"\n",
                              "i_command uninitialized\n  i_nop string \"pwd\"\n"}))
        << c.text;
  }
}

TEST(Parser, AFailedChunkLeavesNoScannerStateBehind) {
  Capturing s;
  s.declare("S", core::SetType);
  // "set" is remembered for the next name, but the chunk fails.
  EXPECT_EQ(s.evalError("set").message(),
            "unexpected `end of file`, expected `stage` or `scenario` or `name`");
  // The keyword set remembered for the next name has been cleared, even though the chunk failed.
  EXPECT_EQ(s.ws.parser().lastDeclKeyword(), 0);
  // Had set survived, S would be read as a newly declared name and clash. Instead S; parses as one
  // command.
  s.ws.eval("S;");
  EXPECT_EQ(s.trees, (Lines{"i_command uninitialized\n  i_nop string \"S\"\n"}));

  // A data section's newline mode does not outlive a failing parse.
  core::BaseParser& p = s.ws.parser();
  // This observer pushes a newline mode and then throws, so a statement is abandoned with a mode
  // still pushed.
  p.setStatementObserver(
      [&p](const core::CodeNodePtr&) {
        p.pushNewlineMode(3);
        throw core::Exception(core::ValueError, "abandoned");
      },
      true);
  testsupport::expectError([&] { s.ws.eval("solve;"); }, core::ValueError,
                           "ValueError: abandoned");
  // The mode pushed inside the failing statement was popped when the parse failed.
  EXPECT_TRUE(p.newlineModes().empty());
  s.trees.clear();
  // The recording observer is restored so the next eval is captured again.
  p.setStatementObserver(
      [&s](const core::CodeNodePtr& root) { s.trees.push_back(printTree(root)); }, true);
  // With no newline mode left, the line break is plain space, and solve\n; is one statement with
  // one tree.
  s.ws.eval("solve\n;");
  EXPECT_EQ(s.trees.size(), 1u);
}

TEST(Parser, TracesAtDebugLevelOne) {
  Capturing s;
  s.declare("U", core::NoneType);
  // At debug level 1 the parser writes its trace to stderr, including the exception it catches.
  // Each fragment below is only searched for, not matched in full.
  s.ws.setOption("debug_level", "1");
  testing::internal::CaptureStderr();
  const core::ParserException e = s.evalError("solve; U;");
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.code(), core::NameError);
  for (const char* text : {"Starting parse", "Reducing stack by rule",
                           "LAC: initial context established for",
                           "Next token is token name (<stdin>:1.1-1.6: solve)",
                           "Caught exception: NameError: symbol U not initialised"})
    EXPECT_NE(trace.find(text), std::string::npos) << text;

  // Back at level 0, a successful eval writes nothing to stderr.
  s.ws.setOption("debug_level", "0");
  testing::internal::CaptureStderr();
  s.ws.eval("solve;");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WorkspaceEval, RunsEveryPendingChunkInOrder) {
  Capturing s;
  // With nothing queued, empty text raises a Warning and records no statement.
  testsupport::expectError([&] { s.ws.eval(""); }, core::Warning, "Warning: empty statements");
  EXPECT_TRUE(s.ws.statements().empty());

  {
    // At verbosity 2, eval prints which source it parses.
    testsupport::VerboseGuard verbose(2);
    testing::internal::CaptureStdout();
    s.ws.eval("a;");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Parsing <stdin>\n");
  }

  // A failing chunk is passed over; the chunks after it wait for the next
  // eval, which runs them before its own text.
  s.ws.queueChunk("one.qmd", "b; $", 1);
  // Each chunk carries a file name and a first line number.
  s.ws.queueChunk("two.qmd", "c;", 4);
  // eval runs one.qmd, whose b; succeeds before $ fails, so the error names that file.
  // nextStatement is then 2, for a and b.
  EXPECT_EQ(s.evalError("").filename(), "one.qmd");
  EXPECT_EQ(s.ws.nextStatement(), 2u);
  s.ws.eval("d;");
  EXPECT_EQ(s.ws.nextStatement(), 4u);
  ASSERT_EQ(s.ws.statements().size(), 4u);
  EXPECT_EQ(s.ws.statements()[3]->filename(), "<stdin>");
  EXPECT_EQ(s.ws.statements()[3]->firstLine(), 1);
  std::string words;
  // Drops each tree's prefix up to the first quote, leaving the quoted words in run order.
  for (const auto& tree : s.trees) words += tree.substr(tree.find('"'));
  EXPECT_EQ(words, "\"a\"\n\"b\"\n\"c\"\n\"d\"\n");

  // Nothing left: empty text is a warning again.
  testsupport::expectError([&] { s.ws.eval(""); }, core::Warning, "Warning: empty statements");
}

TEST(WorkspaceEval, RunsStatementsForReal) {
  // Without an observer the statement runs: an unknown command raises its
  // error, positioned in the chunk.
  core::Workspace ws("m");
  try {
    ws.eval("hello;");
    FAIL() << "no error";
  } catch (const core::ParserException& e) {
    EXPECT_EQ(e.code(), core::CommandError);
    EXPECT_EQ(e.filename(), "<stdin>");
  }
  // The count moves past the failing statement as well.
  EXPECT_EQ(ws.nextStatement(), 1u);
}

}  // namespace
