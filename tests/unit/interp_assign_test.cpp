// Constant expressions run from model text: assignments store the evaluated
// nodes as named values, which later statements read back.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/build/ConsInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ControlInstr.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"
#include "support/TreePrinter.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using testsupport::errorMessage;
using testsupport::errorText;

// A workspace that runs model text and reads the named values back.
using Model = testsupport::ModelText;

TEST(Assignments, ArithmeticGroupsAsWritten) {
  Model m;
  m.run("a = -2^2; b = 2^3^2; c = 2^-1; d = 10-3-2; e = 12/3/2; f = 1+2*3;\n"
        "p = pi; q = PI;");
  const struct {
    const char* name;
    double value;
  } expected[] = {{"a", -4}, {"b", 512}, {"c", 0.5}, {"d", 5},
                  {"e", 2},  {"f", 7},   {"p", 3.141592653589793}, {"q", 3.141592653589793}};
  for (const auto& e : expected) EXPECT_EQ(m.number(e.name), e.value) << e.name;
}

TEST(Assignments, LaterStatementsReadEarlierValues) {
  Model m;
  m.run("x = 5; y = x + 1; g = x ++; h = x --;");
  EXPECT_EQ(m.ws.parser().nameKind("x"), 4);
  EXPECT_EQ(m.number("y"), 6);
  EXPECT_EQ(m.number("g"), 6);
  EXPECT_EQ(m.number("h"), 4);
  EXPECT_EQ(m.number("x"), 5);  // ++ and -- assign nothing

  // A list of assignments runs in order through one block.
  m.run("i = 1, j = i + 1;");
  EXPECT_EQ(m.number("i"), 1);
  EXPECT_EQ(m.number("j"), 2);

  // A new value replaces the old one; "let" reassigns whatever a name was.
  m.run("x = x * 10; let y := \"now text\";");
  EXPECT_EQ(m.number("x"), 50);
  EXPECT_EQ(m.text("y"), "now text");
  // A value read through another name is shared; the old value lives on
  // under the name that still holds it.
  m.run("k = x; x = 1;");
  EXPECT_EQ(m.number("k"), 50);
  EXPECT_EQ(m.number("x"), 1);
}

TEST(Assignments, StringsAndOperandErrors) {
  Model m;
  m.run("s = \"ab\";");
  const struct {
    const char* expression;
    const char* result;  // the string value, or the error
  } cases[] = {
      {"s + \"cd\"", "abcd"},
      {"s * 3", "ababab"},
      {"s * 2.9", "abab"},
      {"s * 0", ""},
      {"s * -1", ""},
      {"s * 1e9", "ValueError: string repetition too long"},
      {"s + 1", "TypeError: unsupported operand type(s) for +: 'string' and 'number'"},
      {"s ++", "TypeError: unsupported operand type(s) for +: 'string' and 'number'"},
      {"s - s", "TypeError: unsupported operand type(s) for -: 'string' and 'string'"},
      {"1 - s", "TypeError: unsupported operand type(s) for -: 'number' and 'string'"},
      {"-\"ab\"", "TypeError: unsupported operand type(s) for -: 'string'"},
      {"1/0", "ZeroDivisionError: Error: Division by zero"},
      {"1/-0", "ZeroDivisionError: Error: Division by zero"},
      {"3 * s", "TypeError: unsupported operand type(s) for *: 'number' and 'string'"},
      {"s * s", "TypeError: unsupported operand type(s) for *: 'string' and 'string'"},
      {"s / 2", "ArithmeticError: tensor division is not defined in this version, if you need "
                "element-wise division, please use operator './'"},
  };
  for (const auto& c : cases) {
    const std::string statement = std::string("r = ") + c.expression + ";";
    if (std::string(c.result).find("Error") == std::string::npos) {
      m.run(statement);
      EXPECT_EQ(m.text("r"), c.result) << c.expression;
    } else {
      EXPECT_EQ(m.failure(statement), c.result) << c.expression;
    }
  }
  // The exponent is read as a number first, whatever the base; a string
  // exponent ends as the statement's type error.
  for (const char* statement : {"r = 2 ^ \"a\";", "r = s ^ \"a\";"})
    EXPECT_EQ(m.failure(statement),
              "TypeError: an operand of this statement has an unsupported type")
        << statement;
  EXPECT_EQ(m.failure("r = s ^ 2;"),
            "TypeError: Error:'^' operator or pow() function with unsupported data type");
}

TEST(Assignments, NumericMatricesScaleAndRefuseAZeroDivisor) {
  Model m;
  m.run("A = identity(2, 2); B = A * 3; C = 2 * A; D = A / 4; E = -A;");
  const auto values = [&](const char* name) {
    return *std::get<core::NumericMatrixKind>(m.value(name)->value)->values;
  };
  EXPECT_EQ(values("B"), (std::vector<double>{3, 0, 0, 3}));
  EXPECT_EQ(values("C"), (std::vector<double>{2, 0, 0, 2}));
  EXPECT_EQ(values("D"), (std::vector<double>{0.25, 0, 0, 0.25}));
  EXPECT_EQ(values("E"), (std::vector<double>{-1, -0.0, -0.0, -1}));
  EXPECT_EQ(values("A"), (std::vector<double>{1, 0, 0, 1}));  // the operand is not changed
  EXPECT_EQ(m.failure("F = A / 0;"), "ZeroDivisionError: Error: Division by zero");
  EXPECT_FALSE(m.ws.parser().findNamedValue("F").value);
}

TEST(Assignments, ChainsEvaluateFromTheLeftWithoutRecursion) {
  // Chains of 150 and of mixed operators equal the pairwise results.
  std::string sum = "1", difference = "1000", mixed = "0";
  double pairwiseSum = 1, pairwiseDifference = 1000, pairwiseMixed = 0;
  for (int i = 2; i <= 150; ++i) {
    sum += " + " + std::to_string(i) + ".5";
    pairwiseSum += i + 0.5;
    difference += " - " + std::to_string(i) + ".25";
    pairwiseDifference -= i + 0.25;
    mixed += (i % 2 ? " + " : " - ") + std::to_string(i);
    pairwiseMixed += i % 2 ? i : -i;
  }
  Model m;
  m.run("s = " + sum + "; d = " + difference + "; x = " + mixed + ";");
  EXPECT_EQ(m.number("s"), pairwiseSum);
  EXPECT_EQ(m.number("d"), pairwiseDifference);
  EXPECT_EQ(m.number("x"), pairwiseMixed);

  // 200,000 constants in one chain and a list of 10,000 items are parsed,
  // run, kept as named values and released on a small stack.
  std::string chain = "1", items = "1";
  double chainValue = 1;
  for (int i = 1; i < 200000; ++i) {
    chain += i % 3 ? " + 1" : " - 1";
    chainValue += i % 3 ? 1 : -1;
  }
  for (int i = 2; i <= 10000; ++i) items += ", " + std::to_string(i);
  testsupport::runWithStack(256 << 10, [&] {
    Model big;
    big.run("c = " + chain + "; l = [" + items + "]; c = c + 1; l = 0;");
    EXPECT_EQ(big.number("c"), chainValue + 1);
    big.run("l = [" + items + "];");
    const core::ListPtr list = std::get<core::ListKind>(big.value("l")->value);
    ASSERT_EQ(list->size(), 1u);  // one row
    const core::ListPtr row = list->subList(0);
    ASSERT_EQ(row->size(), 10000u);
    EXPECT_EQ(std::get<core::List::Elems>((*row)[0])->getNumber(), 1);
    EXPECT_EQ(std::get<core::List::Elems>((*row)[9999])->getNumber(), 10000);
  });
}

TEST(Assignments, NamedMatricesAndListsBySubscriptAndAttribute) {
  Model m;
  m.run("A = identity(3, 3); l = [5, 6, 7]; a = A[1, 1]; b = A[0, 1]; r = A.row; c = A.col;"
        "e = l[2]; w = l;");
  EXPECT_EQ(m.number("a"), 1);
  EXPECT_EQ(m.number("b"), 0);
  EXPECT_EQ(m.number("r"), 3);
  EXPECT_EQ(m.number("c"), 3);
  EXPECT_EQ(m.number("e"), 7);
  EXPECT_EQ(m.value("w"), m.value("l"));  // no subscript: the value itself
  // The accessors' errors keep their kind and message, at the statement.
  EXPECT_EQ(errorText([&] { m.run("x = A[3, 0];"); }),
            "*** File \"<stdin>\", line 1, column 12\n"
            "***   x = A[3, 0];\n"
            "                 ^\n"
            "IndexError: matrix/vector index out-of-bound.");
  EXPECT_EQ(errorMessage([&] { m.run("x = A.shape;"); }), "RuntimeError: unsupported attribute.");
  EXPECT_EQ(errorMessage([&] { m.run("x = l.row;"); }), "RuntimeError: unsupported operation");
}

TEST(Assignments, NamesWithoutValues) {
  Model m;
  // A registered kind without a stored value.
  m.ws.parser().setNameKind("q", 4);
  EXPECT_EQ(m.failure("a = q;"), "NameError: name 'q' is not defined");
  // A map assignment is refused when it is reduced and registers nothing.
  EXPECT_EQ(m.failure("m = {1: 2, 3: {4: 5}, 6: {}};"),
            "NotImplementedError: map assignment is not supported");
  EXPECT_EQ(m.ws.parser().nameKind("m"), 0);
  EXPECT_FALSE(m.ws.parser().findNamedValue("m").value);
  // A bare name that nothing binds is a value of kind name.
  m.run("n = undefined_thing;");
  EXPECT_EQ(m.value("n")->kind(), core::NameKind);
}

TEST(Assignments, KindsAndTheVariableReferenceMark) {
  Model m;
  m.run("a = 1, b = <1, 2>;");
  EXPECT_EQ(m.ws.parser().nameKind("a"), 4);
  EXPECT_EQ(m.ws.parser().nameKind("b"), 8);
  EXPECT_TRUE(m.value("a")->isVariableRef());
  EXPECT_EQ(m.value("b")->kind(), core::TupleKind);
  // Kinds are registered when the statement is parsed, before it runs.
  m.ws.parser().setStatementObserver([](const CodeNodePtr&) {}, true);
  m.run("c = (a == 1); S = {};");
  EXPECT_EQ(m.ws.parser().nameKind("c"), 1);
  EXPECT_EQ(m.ws.parser().nameKind("S"), 2);
  EXPECT_FALSE(m.ws.parser().findNamedValue("c").value);
}

// Rows keep the values they were built with: a new value of a parameter,
// set or named value that a constraint or objective read is warned about
// once, in one warning naming every such row and what it keeps.
TEST(Assignments, ANewValueOfWhatRowsWereBuiltFromIsWarnedAbout) {
  Model m;
  m.run("param cap := 100;\nvar x >= 0;\nvar y >= 0;\nsubto machine: 2*x + y <= cap;\n"
        "subto other: x <= cap;\nset I := {1, 2};\nparam w[I] := <1> 3, <2> 4;\n"
        "minimize cost: sum {i in I} w[i] * x + y;\nlet s := x + y;\nsubto d: s >= 1;\n"
        "param free := 7;\nparam lim := 30;\nvar chairs >= 0 <= lim;\nparam k := 2;\n"
        "def g(a) := a * k;\nsubto viaDefine: x + y <= g(3);\n");
  const auto kept = [](const char* name, const char* row, const char* with) {
    return std::string("Warning: `") + name + "` changes, but " + row + " was built with " + with +
           " and keeps it\n";
  };
  const std::string capKept =
      "Warning: `cap` changes, but constraint `machine` (<stdin>:4) and constraint `other` "
      "(<stdin>:5) were built from 100 and keep it\n";
  const struct {
    const char* text;
    std::string warned;
  } cases[] = {
      {"let cap := 50;", capKept},
      // The value the rows hold again: nothing changes.
      {"cap = 100;", ""},
      // A loop says it once.
      {"forall {c in {40, 70}} { let cap := c; }", capKept},
      // The parameter indexed over I, and the objective summing over I and
      // reading that parameter, each named once.
      {"let I := {1};",
       "Warning: `I` changes, but parameter `w` (<stdin>:7) and objective `cost` (<stdin>:8) were "
       "built from its earlier value and keep it\n"},
      {"let s := x - y;", kept("s", "constraint `d` (<stdin>:10)", "its earlier value")},
      {"let free := 8; let fresh := 1;", ""},
      // A variable's bounds keep their values as rows do.
      {"let lim := 10;", kept("lim", "variable `chairs` (<stdin>:13)", "30")},
      // So does a row built through a define.
      {"let k := 5;", kept("k", "constraint `viaDefine` (<stdin>:16)", "2")},
  };
  for (const auto& c : cases) EXPECT_EQ(m.warnings(c.text), c.warned) << c.text;
  // What the rows were built with stays.
  EXPECT_EQ(m.ws.store().constraints.at("machine_1")->ub, 100);
  EXPECT_EQ(m.ws.store().variables.at("chairs")->ub, 30);
}

// A parameter or set declared from a name, what is built from it in turn,
// and what is built over such a set, keep the value they were computed with
// just as rows do: one warning names them all. A name given its value by
// `let` holds what the `let` computed and is not built from what it read.
TEST(Assignments, WhatIsComputedFromANameKeepsItsValue) {
  Model m;
  m.run("param k := 3;\nparam k2 := 2 * k;\nvar x >= 0;\nvar y >= 0;\nsubto c: x + y <= k2;\n"
        "param n := 3;\nset A := 1 .. n;\nvar z[A] >= 0 <= 1;\nmaximize o: sum {i in A} z[i];\n"
        "set B := {1, 2};\nvar v[B] >= 0;\nparam t := 2;\nparam q[i in 1 .. 2] := i * t;\n"
        "param s := 1;\n");
  const auto kept = [](const char* name, const char* thing, const char* with) {
    return std::string("Warning: `") + name + "` changes, but " + thing + " was built with " +
           with + " and keeps it\n";
  };
  const struct {
    const char* text;
    std::string warned;
  } cases[] = {
      {"let k := 5;",
       "Warning: `k` changes, but parameter `k2` (<stdin>:2) and constraint `c` (<stdin>:5) were "
       "built from 3 and keep it\n"},
      {"let n := 5;",
       "Warning: `n` changes, but set `A` (<stdin>:7), variable `z` (<stdin>:8) and objective `o` "
       "(<stdin>:9) were built from 3 and keep it\n"},
      // A given its value by let is built from nothing: n is not said again.
      {"let A := 1 .. 2;",
       "Warning: `A` changes, but variable `z` (<stdin>:8) and objective `o` (<stdin>:9) were "
       "built from its earlier value and keep it\n"},
      {"let n := 7;", ""},
      {"let B := {1};", kept("B", "variable `v` (<stdin>:11)", "its earlier value")},
      {"let t := 3;", kept("t", "parameter `q` (<stdin>:13)", "2")},
      {"let s := s + 1; let s := s + 1;", ""},
      // k2 computed again holds the new k: only its row keeps the old k2,
      // and a later k is not said of k2.
      {"let k2 := 2 * k;", kept("k2", "constraint `c` (<stdin>:5)", "6")},
      {"let k := 5;", ""},
      {"let k := 7;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(m.warnings(c.text), c.warned) << c.text;
}

TEST(Assignments, OneWarningNamesAllThatKeepsAnOldValueAndNoneForARunningTotal) {
  Model m;
  m.run("param a := 2;\nparam b := a + 1;\nparam c := a + 2;\nset S := 1 .. a;\n"
        "var x[S] >= 0 <= 1;\n");
  EXPECT_EQ(m.warnings("let a := 5;"),
            "Warning: `a` changes, but parameter `b` (<stdin>:2), parameter `c` (<stdin>:3), set "
            "`S` (<stdin>:4) and variable `x` (<stdin>:5) were built from 2 and keep it\n");
  // The total reads the counter that changes after it, round by round.
  EXPECT_EQ(m.warnings("param total := 0; param k := 1;\n"
                       "while k <= 3 do { let total := total + k; let k := k + 1; }"),
            "");
  EXPECT_EQ(m.number("total"), 6);
}

TEST(Block, RunsItsStatementsAndPassesControlValuesOn) {
  testsupport::TreeBuilder t;
  core::BaseParser& p = t.p();
  // A statement node that holds break once it has run.
  CodeNodePtr stop = p.makeNumberNode(0);
  stop->value = core::BreakValue();
  // The assignments show which statements ran.
  auto list = p.makeStatementList();
  list->push_back(t.node(core::i_assign, {p.makeStringNode("first"), t.number(1)}));
  list->push_back(nullptr);  // a statement without a tree
  list->push_back(stop);
  list->push_back(t.node(core::i_assign, {p.makeStringNode("never"), t.number(2)}));
  CodeNodePtr block = t.node(core::i_block, {p.makeHirNode(list)});
  EXPECT_EQ(block->eval()->kind(), core::BreakKind);
  EXPECT_TRUE(p.findNamedValue("first").value);
  EXPECT_FALSE(p.findNamedValue("never").value);

  // Without a statement list there is nothing to run.
  CodeNodePtr empty = t.node(core::i_block, {t.number(3)});
  EXPECT_EQ(empty->eval()->kind(), core::VoidKind);
}

}  // namespace
