// User-defined functions run from model text: declarations, calls with
// their argument binding, recursion and the refusals.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/DefineInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Define.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using Model = testsupport::ModelText;

// Defines are declared and called in one run, and the assigned names are then read back as numbers
// or text.
TEST(Defines, CallsBindTheirArguments) {
  Model m;
  m.run("def f(a, b) := a mod b;\n"
        "def fact(n) := if n <= 1 then 1 else n * fact(n - 1) end;\n"
        "def fib(n) := if n <= 1 then n else fib(n - 1) + fib(n - 2) end;\n"
        "def shout(s) := s + \"!\";\n"
        "def plusk(i) := i + k;\n"
        "param cost{i in 1..3} := i * 10;\n"
        "def price(i, n) := cost[i] * n;\n"
        "x = f(7, 3); y = f(1, 5) + f(2, 5); z = f(f(17, 10), 4);\n"
        "p = fact(5); q = fib(10); r = fact(3) + fib(6) * fact(2);\n"
        "t = shout(\"hi\");\n"
        // The parameter i hides the loop's i; the body reads the loop's k.
        "u = sum{i in 1..2, k in 10..10} plusk(i * 100);\n"
        "v = sum{i in 1..3} f(7, i) * i;\n"
        "w = price(2, 3) + sum{j in 1..3} price(j, 1);\n");
  // Traced: f(7,3)=1; y=1+2=3; z=f(7,4)=3; r=6+8*2=22. u=(100+10)+(200+10)=320, using the loop's
  // k=10. w=cost[2]*3 + (10+20+30) = 60+60.
  const struct {
    const char* name;
    double value;
  } expected[] = {{"x", 1},  {"y", 3},   {"z", 3},   {"p", 120},
                  {"q", 55}, {"r", 22},  {"u", 320}, {"v", 1 * 0 + 2 * 1 + 3 * 1},
                  {"w", 60 + 60}};
  for (const auto& e : expected) EXPECT_EQ(m.number(e.name), e.value) << e.name;
  EXPECT_EQ(m.text("t"), "hi!");
}

TEST(Defines, KindsFollowTheBody) {
  Model m;
  m.run("var x;\n"
        "def evens(n) := {i in 1..n | i mod 2 == 0};\n"
        "def upto(n) := {1..n};\n"
        "def positive(a) := a > 0;\n"
        "def line(a) := a * x + 1;\n"
        "def twice(a) := 2 * a;\n"
        "s = evens(6); w = upto(3); b = positive(3); c = positive(-1); e = line(2); d = twice(4);");
  EXPECT_EQ(m.set("s"), "List: |1|{2, 4, 6}");
  EXPECT_EQ(m.set("w"), "Range: |1|{1, 2, 3}");
  EXPECT_TRUE(m.truth("b"));
  EXPECT_FALSE(m.truth("c"));
  const CodeNodePtr term = m.value("e");
  ASSERT_EQ(term->kind(), core::TermKind);
  EXPECT_EQ(term->getTerm()->toString(), "2*x +1");
  EXPECT_EQ(m.number("d"), 8);
  const struct {
    const char* name;
    int kind;
  } kinds[] = {{"twice", 1}, {"positive", 2}, {"evens", 3}, {"upto", 3}, {"line", 4}};
  for (const auto& k : kinds)
    EXPECT_EQ(m.ws.parser().DefineManager::find(k.name)->kind(), k.kind) << k.name;
}

TEST(Defines, KindIsSetBeforeTheDeclarationRuns) {
  Model m;
  std::vector<int> seen;
  // The observer sees each statement root before it runs. For i_newdef roots, child 0 holds the
  // Define, whose kind is already set at that point.
  m.ws.parser().setStatementObserver([&](const CodeNodePtr& root) {
    if (root->handler() == core::i_newdef)
      seen.push_back(std::get<core::DefKind>(root->children[0]->value)->kind());
  });
  m.run("var x; def a(n) := n; def b(n) := n == 1; def c(n) := {n}; def d(n) := n * x;");
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Defines, RefusedCalls) {
  Model m;
  // bad calls inner with two arguments, so its error names inner, not bad.
  m.run("def f(a, b) := a mod b; def inner(a) := a; def bad(a) := inner(a, 1);");
  const struct {
    const char* statement;
    const char* error;
  } cases[] = {
      {"def f(a) := a;", "NameError: name `f` already in use"},
      {"x = f(1, 2, 3);", "RuntimeError: wrong number of arguments (3instead of 2) for call of define 'f'"},
      {"x = f(1);", "RuntimeError: wrong number of arguments (1instead of 2) for call of define 'f'"},
      // Arguments are checked before their number.
      {"x = f(1, k, 3);", "RuntimeError: uninitialised local parameter 'k' in call of define 'f'"},
      {"forall {i in 1..2} x = f(i, j);",
       "RuntimeError: uninitialised local parameter 'j' in call of define 'f'"},
      {"x = bad(1);", "RuntimeError: wrong number of arguments (2instead of 1) for call of define 'inner'"},
  };
  // Each failure must also bring the evaluation depth back to 0.
  for (const auto& c : cases) {
    EXPECT_EQ(m.failure(c.statement), c.error) << c.statement;
    // A failed call leaves no binding behind.
    EXPECT_EQ(m.ws.parser().depth(), 0u) << c.statement;
  }
  // A call node that fails keeps what it held before.
  m.run("y = 5;");
  // The call fails at i=1 before any assignment, so y keeps 5.
  EXPECT_EQ(m.failure("forall {i in 1..3} y = bad(i);"),
            "RuntimeError: wrong number of arguments (2instead of 1) for call of define 'inner'");
  EXPECT_EQ(m.number("y"), 5);
  EXPECT_EQ(m.ws.parser().depth(), 0u);
}

// An argument of a kind that cannot be bound, in a call built by hand: the
// grammar passes only constant expressions.
TEST(Defines, ArgumentsOfOtherKindsAreRefused) {
  Model m;
  m.run("var x; def f(a) := a;");
  core::BaseParser& parser = m.ws.parser();
  // Builds an i_define_deref node by hand. Child 0 is the define node for f, and child 1 is a leaf
  // holding a one-element tuple with the argument.
  const auto call = [&](core::ElemPtr argument) {
    CodeNodePtr args = CodeNode::make(&parser, core::i_nop);
    args->value.emplace<core::TupleKind>(core::Tuple::fromElems({std::move(argument)}));
    return CodeNode::make(&parser, core::i_define_deref, 2,
                          {parser.makeDefNode(parser.DefineManager::find("f")), args});
  };
  const struct {
    core::ElemPtr argument;
    const char* error;
  } cases[] = {
      {std::make_shared<core::Elem>(true),
       "TypeError: unsupported argument type 'bool' in call of define 'f'"},
      {std::make_shared<core::Elem>(std::make_shared<core::Term>(2.0)),
       "TypeError: unsupported argument type 'term' in call of define 'f'"},
      {std::make_shared<core::Elem>(m.ws.symbols().find("x")),
       "TypeError: unsupported argument type 'symbol' in call of define 'f'"},
  };
  // Arguments of bool, term and symbol type each raise a TypeError naming that type, and the depth
  // returns to 0.
  for (const auto& c : cases)
    EXPECT_EQ(testsupport::errorMessage([&] { call(c.argument)->eval(); }), c.error);
  EXPECT_EQ(parser.depth(), 0u);
}

TEST(Defines, ADefineWhoseDeclarationNeverRanHasNoBody) {
  Model m;
  // The declaration sits in a branch that never runs, so q is known but has no stored body.
  m.run("if 1 == 2 then { def q(a) := a; }");
  EXPECT_EQ(m.failure("x = q(1);"), "RuntimeError: define 'q' has no body");
}

TEST(Defines, AFailedDeclarationFreesItsName) {
  Model m;
  // A syntax error in the declaration removes the name h, so h can be declared again.
  EXPECT_EQ(m.failure("def h(a) := a +;").substr(0, 12), "SyntaxError:");
  EXPECT_FALSE(m.ws.parser().DefineManager::find("h"));
  m.run("def h(a) := a; x = h(2);");
  EXPECT_EQ(m.number("x"), 2);

  // A statement holding a declaration that fails while running.
  EXPECT_EQ(m.failure("forall {i in 1..2} { def g(a) := a; x = h(1, 2); }"),
            "RuntimeError: wrong number of arguments (2instead of 1) for call of define 'h'");
  // g was declared in a statement that failed while running, so g is gone as well.
  EXPECT_FALSE(m.ws.parser().DefineManager::find("g"));
  m.run("def g(a) := a * 3; x = g(2);");
  EXPECT_EQ(m.number("x"), 6);

  // A declaration that ran stays when a later statement of its chunk fails.
  EXPECT_EQ(m.failure("def k(a) := a - 1; x = ;").substr(0, 12), "SyntaxError:");
  // k(3) = 3 - 1 = 2.
  m.run("x = k(3);");
  EXPECT_EQ(m.number("x"), 2);
}

TEST(Defines, RecursionBeyondTheDepthLimitIsRefused) {
  Model m;
  m.run("def g(n) := if n == 0 then 0 else g(n - 1) end; x = g(100);");
  EXPECT_EQ(m.number("x"), 0);
  // A 32 MiB stack lets the million-deep recursion reach the depth limit instead of overflowing.
  // The error unwinds the depth to 0, and g still works afterwards.
  testsupport::runWithStack(32 << 20, [&] {
    EXPECT_EQ(m.failure("x = g(1000000);"), "RecursionError: maximum evaluation depth exceeded");
  });
  EXPECT_EQ(m.ws.parser().depth(), 0u);
  m.run("x = g(5);");
  EXPECT_EQ(m.number("x"), 0);
}

// The limit holds before the stack ends, also on a thread with a small one.
TEST(Defines, EndlessRecursionOnASmallStackIsRefused) {
  // On a 512 KiB stack the endless recursion must hit the depth limit before the stack runs out.
  testsupport::runWithStack(512 << 10, [] {
    Model m;
    EXPECT_EQ(m.failure("def f(n) := f(n + 1); x = f(1);"),
              "RecursionError: maximum evaluation depth exceeded");
    EXPECT_EQ(m.ws.parser().depth(), 0u);
    m.run("def g(n) := n + 1; x = g(1);");
    EXPECT_EQ(m.number("x"), 2);
  });
}

// The copy a recursive call makes of a long body, and its release, need no
// stack of the body's depth.
TEST(Defines, RecursionCopiesLongBodiesWithoutRecursing) {
  // The body holds 20000 "+ n" terms. s(3) adds 20000*n for n=3, 2, 1 and s(0)=0, so x is 6*20000.
  std::string body = "s(n - 1)";
  for (int i = 0; i < 20000; ++i) body += " + n";
  testsupport::runWithStack(1 << 20, [&] {
    Model m;
    m.run("def s(n) := if n == 0 then 0 else " + body + " end; x = s(3);");
    EXPECT_EQ(m.number("x"), 6 * 20000);
  });
}

TEST(Defines, RecursiveDefinesAreReleasedWithTheWorkspace) {
  // Weak pointers watch the define and its body without keeping them alive. Both must expire once
  // the workspace is destroyed, even though fib calls itself.
  std::weak_ptr<core::Define> define;
  std::weak_ptr<CodeNode> body;
  {
    Model m;
    m.run("def fib(n) := if n <= 1 then n else fib(n - 1) + fib(n - 2) end; x = fib(4);");
    define = m.ws.parser().DefineManager::find("fib");
    body = define.lock()->body();
  }
  EXPECT_TRUE(define.expired());
  EXPECT_TRUE(body.expired());
}

}  // namespace
