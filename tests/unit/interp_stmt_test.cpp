/*
 * Tests statement execution, statement printing, source locations, the positioned text of parser
 * exceptions, and how code nodes report, dump, limit their depth and print as trees. Each test
 * builds a Chunk, whose workspace parser holds a current chunk statement, and makes nodes from
 * small handler functions defined here that set a result, fail, warn or print. Nodes run through
 * Stmt::execute or eval. Their stdout or stderr is captured with gtest's capture helpers and
 * compared with exact text. Handlers share state only through the node's owner workspace, such as
 * its message limiter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/build/ConsInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ControlInstr.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"
#include "support/TreePrinter.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using core::SourceLocation;
using core::Stmt;
using testsupport::errorText;
using testsupport::expectError;
using testsupport::N;
using testsupport::T;
using testsupport::VerboseGuard;
using testsupport::X;

// A workspace whose parser state is inside a chunk of this text.
struct Chunk {
  // The body runs after ws is built, so it can install the statement; errors from this chunk's
  // nodes then name "<stdin>" and its line, as the tests below expect.
  explicit Chunk(const std::string& text, int firstLine = 1) {
    ws.parser().currentStatement =
        std::make_shared<Stmt>(core::ChunkStmt, "<stdin>", text, firstLine);
  }
  core::BaseParser* parser() { return &ws.parser(); }
  Stmt& stmt() { return *ws.parser().currentStatement; }
  CodeNodePtr node(CodeNode::Handler h, std::vector<CodeNodePtr> children = {}) {
    // std::move only casts, so size() reads the real count whichever argument is evaluated first;
    // the vector is emptied only inside make.
    return CodeNode::make(parser(), h, children.size(), std::move(children));
  }
  CodeNodePtr number(double x) {
    // A number literal is an i_nop node whose value is set directly; no handler computes it.
    auto n = node(core::i_nop);
    n->setNumber(x);
    return n;
  }

  // Built before the constructor body runs, which is why the body may use parser().
  core::Workspace ws{"m"};
};

// Test instructions.
CodeNodePtr leavesVoid(CodeNodePtr node) {
  // A void result is what Stmt::execute accepts from a root.
  node->setVoid();
  return node;
}
CodeNodePtr leavesNumber(CodeNodePtr node) {
  // A number left on a root makes execute fail with StmtError.
  node->setNumber(1);
  return node;
}
// Asks the limiter for message 164 three times, printing what it allows.
CodeNodePtr warnsThrice(CodeNodePtr node) {
  for (int i = 0; i < 3; ++i) {
    // Three calls per statement: at verbose 1 and 2 the limiter lets the first through and then
    // prints a summary of the 2 it held back; at 3 it lets all three through.
    if (node->owner()->workspace()->allowMessage(164)) std::cerr << "Warning: test 164\n";
  }
  node->setVoid();
  return node;
}
// Evaluates its one child, if any.
CodeNodePtr evaluatesChild(CodeNodePtr node) {
  if (!node->children.empty()) node->evalChild(0);
  node->setVoid();
  return node;
}
// The tests expect fail to throw, so the error text carries the chunk's position followed by
// "ValueError: bad value".
CodeNodePtr failsAtItsStatement(CodeNodePtr node) { node->fail(core::ValueError, "bad value"); }
CodeNodePtr failsAfterChild(CodeNodePtr node) {
  // The child runs before the failure, so its warnings are already on stderr when the statement
  // fails.
  node->evalChild(0);
  node->fail(core::ValueError, "bad value");
}
CodeNodePtr saysItRan(CodeNodePtr node) {
  std::cout << "ran" << std::endl;
  node->setVoid();
  return node;
}

// Exceptions must be caught inside f; if one escaped, GetCapturedStderr would not run and
// capturing would stay on.
std::string capturedStderr(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

std::string capturedStdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(Stmt, ExecuteRunsARootThatEndsVoid) {
  Chunk c("x;");
  // A null root is refused with the FatalError code, not with an exception.
  EXPECT_EQ(Stmt::execute(nullptr, false), core::FatalError);
  EXPECT_EQ(Stmt::execute(c.node(leavesVoid), false), 0);
  // An i_nop root with no value set also returns 0.
  EXPECT_EQ(Stmt::execute(c.node(core::i_nop), false), 0);
  expectError([&] { Stmt::execute(c.node(leavesNumber), false); }, core::StmtError,
              "StmtError: execute must return void element");
  // Handler failures pass unchanged.
  const std::string text = errorText([&] { Stmt::execute(c.node(failsAtItsStatement), false); });
  EXPECT_TRUE(text.starts_with("*** File \"<stdin>\", line 1, column 1\n")) << text;
  EXPECT_TRUE(text.ends_with("\nValueError: bad value")) << text;
}

TEST(Stmt, EveryStatementStartsWithFreshMessageCounts) {
  const std::string warning = "Warning: test 164\n";
  const std::string summary = "Warning:  164 suppressed 2 further message(s)\n";
  struct Case {
    int verbose;
    std::string printed;
  };
  // Verbose 0 prints nothing, 1 and 2 print the first warning and then the summary, and 3 prints
  // every warning unsummarised.
  const Case cases[] = {
      {0, ""},
      {1, warning + summary},
      {2, warning + summary},
      {3, warning + warning + warning},
  };
  // Each execute starts with fresh counts, so the second run of the same chunk prints exactly what
  // the first did.
  for (const auto& k : cases) {
    VerboseGuard v(k.verbose);
    Chunk c("x;");
    // The next statement prints its first warning again.
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(capturedStderr([&] { Stmt::execute(c.node(warnsThrice), false); }), k.printed)
          << k.verbose << " run " << run;
  }

  // A statement that fails after its warnings prints no summary.
  VerboseGuard v(1);
  Chunk c("x;");
  // At verbose 1 only the first warning appears: the fail throws before any summary would be
  // written.
  auto failing = c.node(failsAfterChild, {c.node(warnsThrice)});
  EXPECT_EQ(capturedStderr([&] { EXPECT_THROW(Stmt::execute(failing, false), core::Exception); }),
            warning);
}

TEST(Stmt, PrintWritesFileKindAndText) {
  struct Case {
    int32_t kind;
    std::string line;
  };
  // The kind name is padded to 7 columns and followed by one space. Kind 10 prints as Chunk, as
  // ChunkStmt does, and 12 falls to Unknown.
  const Case cases[] = {
      {core::SetStmt, "<stdin> Set     [set A := {1};]\n"},
      {core::SOSStmt, "<stdin> SOS     [set A := {1};]\n"},
      {10, "<stdin> Chunk   [set A := {1};]\n"},
      {core::ChunkStmt, "<stdin> Chunk   [set A := {1};]\n"},
      {12, "<stdin> Unknown [set A := {1};]\n"},
  };
  for (const auto& k : cases) {
    std::ostringstream out;
    Stmt(k.kind, "<stdin>", "set A := {1};", 1).print(out);
    EXPECT_TRUE(out.good());
    // Writing 42 right after print checks that print leaves no width or fill on the stream: "42"
    // follows unpadded.
    out << 42;  // the stream keeps its own formatting
    EXPECT_EQ(out.str(), k.line + "42");
  }
}

TEST(Stmt, TheLocationStartsAtTheFirstLineAndFollowsTheScanner) {
  Stmt chunk(core::ChunkStmt, "model.qmd", "a\nb", 7);
  SourceLocation& at = chunk.location();
  // The location points at the statement's own filename string, so it is valid only while that
  // statement lives.
  EXPECT_EQ(at.begin.filename, &chunk.filename());
  EXPECT_EQ(at.begin.line, 7);
  EXPECT_EQ(at.end.column, 1);
  // columns(3) moves only the end: begin 7.1, end 7.4.
  at.columns(3);
  std::ostringstream one;
  one << at;
  EXPECT_EQ(one.str(), "model.qmd:7.1-7.4");
  // step moves begin to end (7.4); lines(1) then moves end to 8.1, and columns(-5) is clamped
  // there, giving 7.4-8.1. After another step begin equals end and prints as the single point 8.1.
  at.step();
  at.lines(1);
  at.columns(-5);  // never below column 1
  std::ostringstream two;
  two << at;
  EXPECT_EQ(two.str(), "model.qmd:7.4-8.1");
  at.step();
  std::ostringstream three;
  three << at;
  EXPECT_EQ(three.str(), "model.qmd:8.1");
}

// The positioned text of an error at (line, begin column, end column).
std::string positioned(const std::string& text, int firstLine, int line, int begin, int end,
                       const std::string& file = "<stdin>") {
  // Builds a throwaway chunk and a location from (line, begin) to column end, and returns the
  // exception's formatted text.
  Stmt chunk(core::ChunkStmt, file, text, firstLine);
  SourceLocation at(&chunk.filename(), line, begin);
  at.end.column = end;
  return core::ParserException(core::NameError, "name 'yy' is not defined", chunk, at).what();
}

TEST(ParserException, ShowsFileLineSourceAndCarets) {
  const std::string error = "NameError: name 'yy' is not defined";
  const std::string longLine(5000, 'x');
  struct Case {
    const char* what;
    std::string text;
    int firstLine, line, begin, end;
    std::string expected;
  };
  // The caret line holds 6 spaces plus begin-1 more, then end-begin carets; for begin 12 and end
  // 13 that is 17 spaces and one caret. Lines outside the chunk show no source and no caret, and
  // end before begin shows no caret. Lone \r and \r\n both end lines. A long line is cut to 1000
  // characters plus "...", and a caret beyond the cut is left out, leaving 1009 blanks, as wide as
  // the shown line plus the 6-column indent.
  const Case cases[] = {
      {"one-character token", "a;\nprint x + yy;", 1, 2, 12, 13,
       "*** File \"<stdin>\", line 2, column 12\n***   print x + yy;\n" + std::string(17, ' ') +
           "^\n" + error},
      {"three characters", "print abc;", 1, 1, 7, 10,
       "*** File \"<stdin>\", line 1, column 7\n***   print abc;\n" + std::string(12, ' ') +
           "^^^\n" + error},
      {"chunk from line 7", "a;\nb;\n", 7, 8, 1, 2,
       "*** File \"<stdin>\", line 8, column 1\n***   b;\n      ^\n" + error},
      {"past the text", "a;\nb;", 7, 10, 1, 2,
       "*** File \"<stdin>\", line 10, column 1\n***   \n      \n" + error},
      {"before the text", "a;", 7, 6, 1, 2,
       "*** File \"<stdin>\", line 6, column 1\n***   \n      \n" + error},
      {"no line feed", "whole", 1, 1, 2, 4,
       "*** File \"<stdin>\", line 1, column 2\n***   whole\n       ^^\n" + error},
      {"end before begin", "a;\nb;", 1, 2, 2, 1,
       "*** File \"<stdin>\", line 2, column 2\n***   b;\n       \n" + error},
      {"carriage returns", "a;\r\nbb;\rc;", 1, 3, 1, 2,
       "*** File \"<stdin>\", line 3, column 1\n***   c;\n      ^\n" + error},
      {"long line", "a;\n" + longLine + "\n", 1, 2, 4990, 4991,
       "*** File \"<stdin>\", line 2, column 4990\n***   " + longLine.substr(0, 1000) + "...\n" +
           std::string(1009, ' ') + "\n" + error},
  };
  for (const auto& k : cases)
    EXPECT_EQ(positioned(k.text, k.firstLine, k.line, k.begin, k.end), k.expected) << k.what;
}

TEST(ParserException, CarriesItsOwnCopyOfThePlace) {
  std::unique_ptr<core::ParserException> copy;
  {
    auto chunk = std::make_shared<Stmt>(core::ChunkStmt, "a.qmd", "x;", 3);
    chunk->location().columns(1);
    // Without an explicit location the exception takes the statement's current one, here 3.1-3.2
    // after columns(1).
    core::ParserException e(core::SyntaxError, "unexpected `;`", *chunk);
    // The chunk is destroyed at the closing brace, so the checks below read only the copy's own
    // source, filename and location.
    copy = std::make_unique<core::ParserException>(e);
  }
  EXPECT_EQ(copy->code(), core::SyntaxError);
  EXPECT_EQ(copy->message(), "unexpected `;`");
  EXPECT_EQ(copy->source(), "x;");
  // The copied location points at the copy's own filename, not at the destroyed statement's.
  EXPECT_EQ(copy->location().begin.filename, &copy->filename());
  std::ostringstream at;
  at << copy->location();
  EXPECT_EQ(at.str(), "a.qmd:3.1-3.2");
  EXPECT_EQ(std::string(copy->what()),
            "*** File \"a.qmd\", line 3, column 1\n***   x;\n      ^\nSyntaxError: unexpected `;`");
}

TEST(CodeNode, ReportPrintsAPositionedWarningAndBindingsWhenVerbose) {
  Chunk c("a;\nprint x;");
  c.stmt().location() = SourceLocation(&c.stmt().filename(), 2, 7);
  c.stmt().location().end.column = 8;
  // Binds i to 3 in a frame; only verbose 3 prints the bindings, followed by "Frame Bottom".
  c.parser()->pushFrame(*T({X("i")}), *T({N(3)}));
  auto node = c.node(core::i_nop);
  const std::string position = "*** File \"<stdin>\", line 2, column 7\n***   print x;\n" +
                               std::string(12, ' ') + "^\n";
  // At levels 0 and 2 the empty message falls back to the code's name, so "UnknownError" appears
  // twice.
  for (int level : {0, 2}) {
    VerboseGuard v(level);
    EXPECT_EQ(capturedStderr([&] { node->report(""); }),
              position + "UnknownError: UnknownError\n");
  }
  VerboseGuard v(3);
  EXPECT_EQ(capturedStderr([&] { node->report("look"); }),
            position + "UnknownError: look\ni = 3\nFrame Bottom\n");
}

TEST(CodeNode, DumpNamesInstructionsAndOwnerCounts) {
  Chunk c("x;");
  auto ifNode = c.node(core::i_control_if,
                       {c.node(core::i_nop), c.node(core::i_nop), c.node(core::i_nop)});
  // Each line is name(child count); children carry a bracketed owner count and indent 2 more per
  // level.
  EXPECT_EQ(capturedStdout([&] { ifNode->dump(0); }),
            "i_control_if(3)\n[1]  i_nop(0)\n[1]  i_nop(0)\n[1]  i_nop(0)\n");

  // Empty child pointers count but print nothing; handlers without a name,
  // the ones the dump leaves unnamed and a missing handler print "unknown";
  // a shared node shows its owners.
  auto shared = c.number(1);
  auto assign = c.node(core::i_assign, {shared, nullptr});
  auto root = c.node(saysItRan, {assign, c.node(nullptr), shared});
  // The owner counts match the holders: shared is held by the local, by assign and by root (3),
  // and assign by the local and by root (2). dump(1) indents the root by 2 spaces. Assign's null
  // child counts toward its (2) but prints nothing.
  EXPECT_EQ(capturedStdout([&] { root->dump(1); }),
            "  unknown(3)\n"
            "[2]    unknown(2)\n"
            "[3]      i_nop(0)\n"
            "[1]    unknown(0)\n"
            "[3]    i_nop(0)\n");

  // With the dump flag the tree is printed before the statement runs.
  EXPECT_EQ(capturedStdout([&] { Stmt::execute(c.node(saysItRan), true); }), "unknown(0)\nran\n");
  EXPECT_EQ(capturedStdout([&] { Stmt::execute(c.node(saysItRan), false); }), "ran\n");
}

TEST(CodeNode, EvaluationDepthIsLimited) {
  Chunk c("deep;");
  // A chain of nodes, each evaluating the next.
  const auto chain = [&](int length) {
    CodeNodePtr top = c.node(evaluatesChild);
    for (int i = 1; i < length; ++i) top = c.node(evaluatesChild, {top});
    return top;
  };
  const CodeNodePtr atLimit = chain(CodeNode::kMaxEvalDepth);
  // make is called directly to wrap atLimit in one more evaluating node, so this chain is
  // kMaxEvalDepth + 1 deep.
  const CodeNodePtr beyond = CodeNode::make(c.parser(), evaluatesChild, 1, {atLimit});
  // The nested evaluations run through runWithStack with 2 << 20, that is 2097152.
  testsupport::runWithStack(2 << 20, [&] {
    EXPECT_EQ(atLimit->eval()->kind(), core::VoidKind);
    const std::string text = errorText([&] { beyond->eval(); });
    EXPECT_TRUE(text.starts_with("*** File \"<stdin>\", line 1, column 1\n")) << text;
    EXPECT_TRUE(text.ends_with("\nRecursionError: maximum evaluation depth exceeded")) << text;
    // The failure left the depth as it found it.
    EXPECT_EQ(atLimit->eval()->kind(), core::VoidKind);
  });
}

TEST(TreePrinter, ShowsNamesValuesAndMarks) {
  Chunk c("x;");
  auto text = c.node(core::i_nop);
  text->setString("a b");
  auto name = c.node(core::i_nop);
  name->setName("x");
  name->setVariableRef(true);
  auto tuple = c.node(core::i_nop);
  tuple->value.emplace<core::TupleKind>(T({N(1), testsupport::S("s")}));
  auto bound = c.node(core::i_nop);
  bound->setBound(testsupport::kPlusInf);
  // Each line shows the handler name, the value kind and value, then marks in brackets. A null
  // child prints "(empty)" and a null handler "(no handler)". A node whose value was never set
  // shows "uninitialized".
  auto root = c.node(core::i_assign, {c.node(core::i_control_if, {c.number(2.5), text, nullptr}),
                                      name, tuple, bound, c.node(nullptr)});
  root->assignedKind = 3;
  root->children[0]->rowJoin = 1;
  root->children[0]->rowMark = 1;
  root->children[0]->matrixLiteral = 1;
  root->setVoid();
  EXPECT_EQ(testsupport::printTree(root),
            "i_assign void [assigned 3]\n"
            "  i_control_if uninitialized [rowjoin] [rowmark] [matrix]\n"
            "    i_nop number 2.5\n"
            "    i_nop string \"a b\"\n"
            "    (empty)\n"
            "  i_nop name x [varref]\n"
            "  i_nop tuple [1, \"s\"]\n"
            "  i_nop bound +inf\n"
            "  (no handler) uninitialized\n");
}

}  // namespace
