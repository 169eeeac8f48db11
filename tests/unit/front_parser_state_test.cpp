/*
 * Tests the parser state that a workspace owns: the factories for value leaves and parser-value
 * nodes, name kinds shared with the symbol table, and the newline-mode stack. Most tests exercise
 * onStatement, the hook through which each statement root passes. The hook hands the root to an
 * optional observer, runs it unless the observer only captures, then releases the tree and drops
 * the parser values and the deep tree flag. Release must happen even when the statement fails,
 * must work on million-node chains with a small stack, and must spare subtrees held elsewhere.
 * Pyomo output writing, the debug_level option and the tree printer's view of parser values are
 * covered too. The State helper gives the parser a current statement, which each new node records.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/data/ParamDecl.h"
#include "Core/build/ConsInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ControlInstr.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Define.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/StringStore.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"
#include "support/TreePrinter.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using testsupport::errorText;
using testsupport::expectError;
using testsupport::printTree;

// A workspace whose parser state is inside a chunk.
struct State {
  // Sets a chunk statement as current; the leaf factories stamp each new node with it, as the
  // first test checks.
  State() {
    ws.parser().currentStatement =
        std::make_shared<core::Stmt>(core::ChunkStmt, "<stdin>", "s;", 1);
  }
  core::BaseParser& p() { return ws.parser(); }
  // Builds a node with handler h that owns the given children, passing their count along with
  // them.
  CodeNodePtr node(CodeNode::Handler h, std::vector<CodeNodePtr> children = {}) {
    return CodeNode::make(&p(), h, children.size(), std::move(children));
  }

  core::Workspace ws{"m"};
};

// Statement instructions of the tests.
int runs = 0;
// Counts runs in the shared global runs, which each test resets before relying on it. setVoid
// gives the node a void result.
CodeNodePtr countsItsRun(CodeNodePtr node) {
  ++runs;
  node->setVoid();
  return node;
}
// Raises a ValueError through the node; the hook tests expect error text ending in "ValueError:
// bad statement".
CodeNodePtr fails(CodeNodePtr node) { node->fail(core::ValueError, "bad statement"); }
// Expects the flag to be clear when the statement starts, then sets it, so the test can see that
// onStatement clears it afterwards.
CodeNodePtr setsTheDeepTreeFlag(CodeNodePtr node) {
  EXPECT_FALSE(node->owner()->deepTreeFlag());
  node->owner()->setDeepTreeFlag(true);
  node->setVoid();
  return node;
}

// Returns everything f printed, with stdout before stderr.
std::string capturedOutput(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
}

TEST(ParserState, LeafFactoriesMakeValueLeavesInTheCurrentStatement) {
  State s;
  core::BaseParser& p = s.p();
  auto symbol = std::make_shared<core::Symbol>("S", core::SetType, core::makeSetPseudo(), 1,
                                               nullptr);
  auto define = std::make_shared<core::Define>("d", 1);
  auto list = p.makeStatementList();
  struct Case {
    CodeNodePtr leaf;
    std::string text;
  };
  // Bound codes 0, 1 and 2 print as 0, +inf and -inf. The checks below use indexes into this
  // array: 9 to 11 are the bound leaves and 13 is the statement-list leaf.
  const Case cases[] = {
      {p.makeNumberNode(2.5), "i_nop number 2.5\n"},
      {p.makeStringNode("a b"), "i_nop string \"a b\"\n"},
      {p.makeNameNode(core::internString("x")), "i_nop name x\n"},
      {p.makeSizeNode(3), "i_nop size 3\n"},
      {p.makeVarClassNode(2), "i_nop varclass 2\n"},
      {p.makeConTypeNode(4), "i_nop contype 4\n"},
      {p.makeBitsNode(5u), "i_nop bits 5\n"},
      {p.makeSymbolNode(symbol), "i_nop symbol S\n"},
      {p.makeDefNode(define), "i_nop def d\n"},
      {p.makeBoundNode(0), "i_nop bound 0\n"},
      {p.makeBoundNode(1), "i_nop bound +inf\n"},
      {p.makeBoundNode(2), "i_nop bound -inf\n"},
      {p.makeConstCallNode(p.makeConstExpr(nullptr)),
       "i_cexpr_eval uninitialized [hir]\n  expression\n    (empty)\n"},
      {p.makeHirNode(list), "(no handler) uninitialized [hir]\n  statements (0)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printTree(c.leaf), c.text);
    EXPECT_EQ(c.leaf->owner(), &p) << c.text;
    EXPECT_EQ(c.leaf->statement, p.currentStatement) << c.text;
    EXPECT_TRUE(c.leaf->children.empty()) << c.text;
  }
  // Bound 1 holds DBL_MAX and bound 2 holds -DBL_MAX, rather than infinities.
  EXPECT_EQ(cases[10].leaf->getBound().value, DBL_MAX);
  EXPECT_EQ(cases[11].leaf->getBound().value, -DBL_MAX);
  EXPECT_EQ(cases[9].leaf->getBound().value, 0.0);
  EXPECT_EQ(cases[13].leaf->hir, list);
  // A value leaf evaluates to itself and keeps its value.
  EXPECT_EQ(cases[0].leaf->eval(), cases[0].leaf);
  EXPECT_EQ(cases[0].leaf->getNumber(), 2.5);
}

// A name kind set through the parser can be read through the workspace symbols, and the reverse
// also holds. An unknown name has kind 0.
TEST(ParserState, NameKindsLiveInTheWorkspace) {
  State s;
  EXPECT_EQ(s.p().nameKind("a"), 0);
  s.p().setNameKind(core::internString("a"), 2);
  EXPECT_EQ(s.ws.symbols().nameKind("a"), 2);
  s.ws.symbols().setNameKind("b", 4);
  // The view covers only "b" of "bc", so the lookup goes by the view's length, not by a
  // terminating zero.
  EXPECT_EQ(s.p().nameKind(std::string_view("bc", 1)), 4);
  s.p().setNameKind("a", 8);
  EXPECT_EQ(s.p().nameKind("a"), 8);

  // A null node counts as an empty tuple just as an i_tuple_empty node does.
  EXPECT_TRUE(core::BaseParser::isEmptyTupleNode(nullptr));
  EXPECT_TRUE(core::BaseParser::isEmptyTupleNode(s.node(core::i_tuple_empty)));
  EXPECT_FALSE(core::BaseParser::isEmptyTupleNode(s.node(core::i_tuple_new)));
  EXPECT_FALSE(core::BaseParser::isEmptyTupleNode(s.p().makeNumberNode(0)));
  EXPECT_EQ(s.p().findBuiltin("", "read_csv"), core::builtinReadCsv);
}

// Newline modes form a stack and only the top decides: 3 and 5 make newlines tokens, 1 does not.
// Popping an empty stack does nothing. After pushing 3, 1 and 5 and popping twice, only 3 remains.
TEST(ParserState, ScannerStateBetweenChunks) {
  State s;
  core::BaseParser& p = s.p();
  EXPECT_EQ(p.lastDeclKeyword(), 0);
  EXPECT_FALSE(p.newlinesAreTokens());
  p.popNewlineMode();  // nothing to pop
  p.pushNewlineMode(3);
  EXPECT_TRUE(p.newlinesAreTokens());
  p.pushNewlineMode(1);
  EXPECT_FALSE(p.newlinesAreTokens());
  p.pushNewlineMode(5);
  EXPECT_TRUE(p.newlinesAreTokens());
  p.popNewlineMode();
  p.popNewlineMode();
  EXPECT_EQ(p.newlineModes(), (std::deque<uint16_t>{3}));
  EXPECT_EQ(p.mode(), 0);
  EXPECT_EQ(p.debugLevel(), 0);
  EXPECT_TRUE(p.settings().empty());
}

// Without a debug level or settings, the hook prints nothing, runs the root once and then empties
// its children. With no settings, writePyomoOutput writes nothing either.
TEST(StatementHook, WithoutSettingsItOnlyRunsTheStatement) {
  State s;
  runs = 0;
  CodeNodePtr root = s.node(countsItsRun, {s.p().makeNumberNode(1)});
  EXPECT_EQ(capturedOutput([&] { s.p().onStatement(root); }), "");
  EXPECT_EQ(runs, 1);
  // The tree is let go once it has run.
  EXPECT_TRUE(root->children.empty());
  EXPECT_EQ(capturedOutput([&] { s.p().writePyomoOutput(); }), "");

  // The debug level dumps every tree before it runs.
  s.p().setDebugLevel(1);
  // At debug level 1 the root is dumped before it runs; this childless node dumps as "unknown(0)".
  EXPECT_EQ(capturedOutput([&] { s.p().onStatement(s.node(countsItsRun)); }), "unknown(0)\n");
  EXPECT_EQ(runs, 2);
}

// The observer receives each root before the statement is run, in call order.
TEST(StatementHook, TheObserverSeesEveryRootInOrder) {
  State s;
  runs = 0;
  std::vector<CodeNodePtr> seen;
  s.p().setStatementObserver([&](const CodeNodePtr& root) { seen.push_back(root); });
  const CodeNodePtr first = s.node(countsItsRun);
  const CodeNodePtr second = s.node(countsItsRun);
  s.p().onStatement(first);
  s.p().onStatement(second);
  EXPECT_EQ(seen, (std::vector<CodeNodePtr>{first, second}));
  EXPECT_EQ(runs, 2);

  // Capturing only: nothing runs and the trees stay whole.
  s.p().setStatementObserver([&](const CodeNodePtr& root) { seen.push_back(root); }, true);
  const CodeNodePtr third = s.node(fails, {s.p().makeNumberNode(1)});
  s.p().onStatement(third);
  EXPECT_EQ(seen.back(), third);
  EXPECT_EQ(third->children.size(), 1u);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(s.p().hirValues().empty());

  // A null observer restores plain running, and seen stops growing.
  s.p().setStatementObserver(nullptr);
  s.p().onStatement(s.node(countsItsRun));
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(seen.size(), 3u);
}

// Even when the statement throws, the hook empties the root's children. The argument list, held
// only by the tree, is freed, so the weak pointer expires. Parser values are dropped and the deep
// tree flag set beforehand is cleared.
TEST(StatementHook, AFailingStatementIsLetGoToo) {
  State s;
  auto list = s.p().makeArgumentList();
  CodeNodePtr root = s.node(fails, {s.p().makeHirNode(list)});
  std::weak_ptr<core::HIRNode> value = list;
  list.reset();
  s.p().setDeepTreeFlag(true);
  EXPECT_TRUE(errorText([&] { s.p().onStatement(root); }).ends_with("ValueError: bad statement"));
  EXPECT_TRUE(root->children.empty());
  EXPECT_TRUE(value.expired());
  EXPECT_TRUE(s.p().hirValues().empty());
  EXPECT_FALSE(s.p().deepTreeFlag());

  // The flag a statement sets is cleared after it.
  s.p().onStatement(s.node(setsTheDeepTreeFlag));
  EXPECT_FALSE(s.p().deepTreeFlag());
}

// Depth of the chains below; they are released on stacks of 256 << 10 bytes (256 KiB), so the
// release must not recurse once per level.
constexpr int kChain = 1000000;

TEST(StatementHook, DeepTreesAreReleasedWithoutRecursion) {
  State s;
  // A left chain of additions, and an entry list inside a block's statement
  // list; each released on a small stack.
  const auto leftChain = [&](CodeNode::Handler h, const CodeNodePtr& item) {
    CodeNodePtr top = s.node(h, {item, item});
    for (int i = 1; i < kChain; ++i) top = s.node(h, {top, item});
    return top;
  };
  {
    CodeNodePtr root = s.node(countsItsRun, {leftChain(core::i_nop, s.p().makeNumberNode(1))});
    testsupport::runWithStack(256 << 10, [&] { s.p().onStatement(std::move(root)); });
  }
  {
    // The second chain sits inside a statement list inside a parser-value node, so release has to
    // go through the parser values too.
    auto statements = s.p().makeStatementList();
    statements->push_back(
        s.node(countsItsRun, {leftChain(core::i_entry_list_add, s.p().makeNumberNode(2))}));
    CodeNodePtr root = s.node(countsItsRun, {s.p().makeHirNode(std::move(statements))});
    testsupport::runWithStack(256 << 10, [&] { s.p().onStatement(std::move(root)); });
  }
  {
    CodeNodePtr root = leftChain(core::i_nop, s.p().makeNumberNode(3));
    // releaseCodeTree is also called directly, without the hook.
    testsupport::runWithStack(256 << 10, [&] { core::releaseCodeTree(std::move(root)); });
  }
}

// A define body and a named value also appear in the statement. After the release their printed
// trees must be unchanged. The local handles are reset first, so the define and the named-value
// store hold the only other references.
TEST(StatementHook, SharedSubtreesSurviveTheRelease) {
  State s;
  core::BaseParser& p = s.p();
  // A define body and a named value that are also part of the statement.
  CodeNodePtr body =
      s.node(core::i_nop, {p.makeNumberNode(1), s.node(core::i_nop, {p.makeNumberNode(2)})});
  CodeNodePtr value = s.node(core::i_nop, {p.makeNumberNode(3)});
  std::shared_ptr<core::Define> define = p.add(core::internString("d"), 1);
  define->setBody(body);
  p.assignNamedValue("v", value);
  const std::string bodyText = printTree(body);
  const std::string valueText = printTree(value);
  body.reset();
  value.reset();
  CodeNodePtr root =
      s.node(countsItsRun, {s.node(core::i_nop, {define->body(), p.makeNumberNode(4)}),
                            p.findNamedValue("v").value});
  p.onStatement(std::move(root));
  EXPECT_EQ(printTree(define->body()), bodyText);
  EXPECT_EQ(printTree(p.findNamedValue("v").value), valueText);
}

// Each of the 100000 statements makes a statement list, an argument list and a call. The observer
// sees those three held while the statement runs, and all of them are dropped afterwards. Values
// do not pile up, and the first list is freed.
TEST(StatementHook, ParserValuesLastUntilTheirStatementHasRun) {
  State s;
  core::BaseParser& p = s.p();
  std::weak_ptr<core::HIRNode> firstList;
  std::size_t heldWhileRunning = 0;
  p.setStatementObserver([&](const CodeNodePtr&) { heldWhileRunning = p.hirValues().size(); });
  for (int i = 0; i < 100000; ++i) {
    auto list = p.makeStatementList();
    list->push_back(p.makeNumberNode(i));
    auto call = p.makeFunctionCall("sin", p.makeArgumentList());
    if (i == 0) firstList = list;
    p.onStatement(s.node(countsItsRun, {p.makeHirNode(list), p.makeConstCallNode(call)}));
  }
  EXPECT_EQ(heldWhileRunning, 3u);
  EXPECT_TRUE(p.hirValues().empty());
  EXPECT_TRUE(firstList.expired());
}

// Nothing is written until pygen is "on", even with an output path set. Once it is on, the file is
// replaced by a script of just header and footer, and the old text is gone. An output path in a
// missing directory raises IOWriteError naming that path. The pid keeps the directory apart from
// other test processes.
TEST(PyomoOutput, WrittenOnlyWhenSwitchedOn) {
  State s;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qiro-pyomo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "model.py";
  s.p().settings()["output"] = file.string();
  s.p().writePyomoOutput();
  EXPECT_FALSE(fs::exists(file));

  s.p().settings()["pygen"] = "on";
  std::ofstream(file) << "old text";
  s.p().writePyomoOutput();
  // Replaced by the script, which holds no statement yet.
  EXPECT_EQ(fs::file_size(file),
            core::PyomoGen::header().size() + s.p().pyomoGen().footer().size());

  const std::string missing = (dir / "missing" / "model.py").string();
  s.p().settings()["output"] = missing;
  expectError([&] { s.p().writePyomoOutput(); }, core::IOWriteError,
              "IOWriteError: failed to open " + missing);
  fs::remove_all(dir);
}

// Both "debug_level" and "debuglevel" set the level, and surrounding spaces are accepted. Text
// that is not a number, or is out of range, throws and leaves the level unchanged.
TEST(WorkspaceOptions, DebugLevelReachesTheParserState) {
  core::Workspace ws("m");
  ws.setOption("debug_level", "1");
  EXPECT_EQ(ws.parser().debugLevel(), 1);
  ws.setOption("debuglevel", " 0 ");
  EXPECT_EQ(ws.parser().debugLevel(), 0);
  EXPECT_THROW(ws.setOption("debug_level", "abc"), core::Exception);
  EXPECT_THROW(ws.setOption("debug_level", "99999999999"), core::Exception);
  EXPECT_EQ(ws.parser().debugLevel(), 0);
}

// A null entry in a statement list prints as (empty) and still counts in the size, 2 here. A
// positional argument prints with the name p_#.
TEST(TreePrinter, ShowsTheParserValuesOfNodes) {
  State s;
  core::BaseParser& p = s.p();
  auto args = p.makeArgumentList();
  args->push_back(p.makePositionalArg(p.makeNumberNode(1)));
  args->push_back(p.makeNamedArg("mu", p.makeStringNode("a")));
  auto statements = p.makeStatementList();
  CodeNodePtr call = p.makeConstCallNode(p.makeFunctionCall("sin", args));
  statements->push_back(s.node(core::i_assign, {p.makeNameNode("x"), call}));
  statements->push_back(nullptr);
  EXPECT_EQ(printTree(s.node(core::i_block, {p.makeHirNode(statements)})),
            "i_block uninitialized\n"
            "  (no handler) uninitialized [hir]\n"
            "    statements (2)\n"
            "      i_assign uninitialized\n"
            "        i_nop name x\n"
            "        i_cexpr_eval uninitialized [hir]\n"
            "          call sin\n"
            "            arguments (2)\n"
            "              argument p_#\n"
            "                i_nop number 1\n"
            "              argument mu\n"
            "                i_nop string \"a\"\n"
            "      (empty)\n");

  // Table rows print their literals in order, with strings quoted. An identifier whose only part
  // set is its name prints its other two parts as (empty).
  auto table = p.makeTableList();
  for (double key : {1.0, 2.0}) {
    auto row = p.makeLiteralRow();
    row->emplace_back(std::in_place_index<core::NumberLiteral>, key);
    row->emplace_back(std::in_place_index<core::StringLiteral>, "a");
    table->push_back(row);
  }
  auto names = p.makeNameList();
  names->push_back(p.makeIdentifier());
  names->back()->name = p.makeNameNode("y");
  CodeNodePtr declaration =
      s.node(core::i_newsym_parm_table, {p.makeHirNode(table), p.makeHirNode(names)});
  EXPECT_EQ(printTree(declaration),
            "i_newsym_parm_table uninitialized\n"
            "  (no handler) uninitialized [hir]\n"
            "    table (2)\n"
            "      row 1 \"a\"\n"
            "      row 2 \"a\"\n"
            "  (no handler) uninitialized [hir]\n"
            "    names (1)\n"
            "      identifier\n"
            "        i_nop name y\n"
            "        (empty)\n"
            "        (empty)\n");
}

}  // namespace
