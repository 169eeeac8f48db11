// Variable declarations run from model text: one variable, one per member
// of an index set, one per cell of a shape, several names in one statement,
// their bounds and the checks of their classes, vector mode, and variables
// restricted to the values of a set.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/NDVar.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/TensorModel.h"
#include "Core/data/VarDecl.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"

#include "qiro/verbose.h"

#include "support/ModelText.h"
#include "support/StoreText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using testsupport::MemoryBudget;
using testsupport::ModelText;

std::string boundText(double x) {
  if (x == DBL_MAX) return "inf";
  if (x == -DBL_MAX) return "-inf";
  return fmt::format("{}", x);
}

std::string tupleText(const core::TuplePtr& t) {
  if (!t) return "none";
  return t->size() == 0 ? "[]" : t->toString(1, true);
}

// The store's variables in name order, one line each: name, class, bounds,
// priority, start value and index tuple.
std::string variables(core::Workspace& ws) {
  std::string out;
  for (const auto& [name, v] : ws.store().variables) {
    out += fmt::format("{} c{} [{}, {}] p{} s{} {}\n", name, v->vclass, boundText(v->lb),
                       boundText(v->ub), v->priority(), v->init(), tupleText(v->indexTuple));
  }
  return out;
}

// A symbol's type and the index tuples of its entries, in entry order.
std::string symbolText(core::Workspace& ws, const char* name) {
  const core::SymbolPtr symbol = ws.symbols().find(name);
  if (!symbol) return "none";
  std::string out = fmt::format("type {}:", symbol->type());
  for (const core::EntryPtr& e : symbol->entries()) out += " " + tupleText(e->index());
  return out;
}

// A statement and the error it raises.
struct ErrorCase {
  const char* text;
  const char* error;
};

// Runs each text in a fresh workspace: it must fail with the error,
// positioned at line 1; then after (when given) looks at the workspace.
void expectFailures(const std::vector<ErrorCase>& cases,
                    const std::function<void(ModelText&, const char* text)>& after = nullptr) {
  for (const ErrorCase& c : cases) {
    ModelText m;
    const std::string text = testsupport::errorText([&] { m.run(c.text); });
    EXPECT_NE(text.find("*** File \"<stdin>\", line 1"), std::string::npos)
        << c.text << "\n" << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.error) << c.text;
    if (after) after(m, c.text);
  }
}

TEST(VarDeclarations, IndexedVariableWithConditionalBound) {
  ModelText m;
  m.run("set I := {1, 2, 3};"
        "var x[i in I] integer >= if i > 2 then 1 else -infinity end <= 10;");
  EXPECT_EQ(variables(m.ws),
            "x@@[1] c1 [-inf, 10] p0 s0 [1]\n"
            "x@@[2] c1 [-inf, 10] p0 s0 [2]\n"
            "x@@[3] c1 [1, 10] p0 s0 [3]\n");
  EXPECT_EQ(symbolText(m.ws, "x"), "type 6: [1] [2] [3]");
  // Every entry holds its own variable.
  const core::SymbolPtr x = m.ws.symbols().find("x");
  EXPECT_EQ(x->entries().at(2)->getVar(), m.ws.store().variables.at("x@@[3]"));
  EXPECT_EQ(x->indexSet()->count, 3);
}

TEST(VarDeclarations, PropertiesAndTheirDefaults) {
  ModelText m;
  m.run("var a; var b binary; var c binary <= 0; var d implicit binary; var e implicit integer;"
        "var f integer >= 1 <= infinity; var g >= 0, priority 3 := 4;"
        "var h priority 1 >= 5 <= 6 startval 2 real; var k <= 1 <= 2 >= -3 >= -4;"
        "set P := {<1, \"a\">}; var q[<i, j> in P] = i * 2 priority i;");
  EXPECT_EQ(variables(m.ws),
            "a c0 [-inf, inf] p0 s0 []\n"
            "b c2 [0, 1] p0 s0 []\n"
            "c c2 [0, 0] p0 s0 []\n"
            "d c3 [-inf, inf] p0 s0 []\n"
            "e c3 [-inf, inf] p0 s0 []\n"
            "f c1 [1, inf] p0 s0 []\n"
            "g c0 [0, inf] p3 s4 []\n"
            "h c0 [5, 6] p1 s2 []\n"
            "k c0 [-4, 2] p0 s0 []\n"
            "q@@[1, a] c0 [-inf, inf] p1 s2 [1, \"a\"]\n");
  EXPECT_EQ(symbolText(m.ws, "a"), "type 6: []");
}

TEST(VarDeclarations, BoundChecksArePositionedAtTheStatement) {
  expectFailures({
      {"var b binary <= 2;", "BoundError: binary var bounds out of range. (0, 2)"},
      {"var b binary >= -infinity;",
       "ValueError: binary var cannot assigned with floating-point value"},
      {"var b binary >= 0.5;", "ValueError: binary var cannot assigned with floating-point value"},
      {"var b binary >= 1 <= 0;", "BoundError: var bounds conflicted. (1, 0)"},
      {"var b binary >= -1;", "BoundError: binary var bounds out of range. (-1, 1)"},
      {"var y integer >= 0.5;",
       "ValueError: integer var cannot assigned with floating-point value"},
      {"var y integer <= 2.5;",
       "ValueError: integer var cannot assigned with floating-point value"},
      {"var z >= 3 <= 1;", "BoundError: var bounds conflicted. (3, 1)"},
      {"var z >= 0.5 <= 0.25;", "BoundError: var bounds conflicted. (0.5, 0.25)"},
      // A single fractional bound of a shaped variable is not rounded.
      {"var k(2) integer >= 0.5;",
       "ValueError: integer var cannot assigned with floating-point value"},
      // Bounds from a list are rounded inward, then checked.
      {"var k(2) integer >= [0.5, 0.2] <= [0.7, 3];", "BoundError: var bounds conflicted. (1, 0)"},
      {"var k(2) binary >= [0.5, 0] <= [2, 1];",
       "BoundError: binary var bounds out of range. (1, 2)"},
      // Several names round every bound, then check.
      {"var u, w integer >= 0.5 <= 0.7;", "BoundError: var bounds conflicted. (1, 0)"},
      {"var u, w binary >= -infinity;",
       "ValueError: binary var cannot assigned with floating-point value"},
      // The model store is not reached with a refused variable: a bound
      // list checks each cell before its variable.
      {"var k(3) >= [1, 2, 3] <= [5, 1, 5];", "BoundError: var bounds conflicted. (2, 1)"},
      // What the model store refuses is positioned too.
      {"var p priority 1e10;", "ValueError: priority 10000000000 is out of range"},
  });
  // The cells before the refused one stay.
  ModelText m;
  EXPECT_NE(m.failure("var k(3) >= [1, 2, 3] <= [5, 1, 5];"), "no exception");
  EXPECT_EQ(variables(m.ws), "k@@0 c0 [1, 5] p0 s0 [0, 0]\n");
}

TEST(VarDeclarations, FractionalPriorityIsTruncatedWithAWarningWhenVerbose) {
  for (int level : {0, 1}) {
    testsupport::VerboseGuard guard(level);
    ModelText m;
    const std::string warned = m.warnings("var p priority 2.5;");
    EXPECT_EQ(variables(m.ws), "p c0 [-inf, inf] p2 s0 []\n");
    EXPECT_EQ(warned.find("Warning: variable priority has to be integral") != std::string::npos,
              level > 0)
        << warned;
  }
}

TEST(VarDeclarations, ShapedVariables) {
  ModelText m;
  m.run("var m(2,3) >= [[1,2,3],[4,5,6]];"
        "var k(2) integer >= [0.5, 1.5] <= [3.7, 4.2];"
        "var v(3);"
        "var w(0);"
        "var r(2) real >= [0.5, 1.5];");
  EXPECT_EQ(variables(m.ws),
            "k@@0 c1 [1, 3] p0 s0 [0, 0]\n"
            "k@@1 c1 [2, 4] p0 s0 [1, 0]\n"
            "m@@0 c0 [1, inf] p0 s0 [0, 0]\n"
            "m@@1 c0 [2, inf] p0 s0 [0, 1]\n"
            "m@@2 c0 [3, inf] p0 s0 [0, 2]\n"
            "m@@3 c0 [4, inf] p0 s0 [1, 0]\n"
            "m@@4 c0 [5, inf] p0 s0 [1, 1]\n"
            "m@@5 c0 [6, inf] p0 s0 [1, 2]\n"
            "r@@0 c0 [0.5, inf] p0 s0 [0, 0]\n"
            "r@@1 c0 [1.5, inf] p0 s0 [1, 0]\n"
            "v@@0 c0 [-inf, inf] p0 s0 [0, 0]\n"
            "v@@1 c0 [-inf, inf] p0 s0 [1, 0]\n"
            "v@@2 c0 [-inf, inf] p0 s0 [2, 0]\n");
  EXPECT_EQ(symbolText(m.ws, "m"), "type 6: [0, 0] [0, 1] [0, 2] [1, 0] [1, 1] [1, 2]");
  EXPECT_EQ(m.ws.symbols().find("m")->textSuffix(7), "(2, 3)");
  EXPECT_EQ(symbolText(m.ws, "w"), "type 6:");
  EXPECT_EQ(m.ws.symbols().find("w")->textSuffix(7), "(0, 1)");
  // A column vector's element is found by its row alone.
  EXPECT_TRUE(m.ws.symbols().find("v")->getEntry(*core::Tuple::fromInts({2})));
}


TEST(VarDeclarations, ShapeErrorsComeBeforeAnythingIsMade) {
  expectFailures({
      {"var w2(70000, 70000);", "ShapeError: shape (70000,70000) holds more than 2147483647 cells"},
      {"var w3(3, -1);", "ShapeError: invalid variable shape (3,-1)"},
      {"var w3(-2.5);", "ShapeError: invalid variable shape (-2.5)"},
      {"var a, w3(2, 3), c(-1);", "ShapeError: invalid variable shape (-1)"},
      {"var a(2), w2(70000, 70000, 0), c(70000, 70000);",
       "ShapeError: shape (70000,70000) holds more than 2147483647 cells"},
  }, [](ModelText& m, const char* text) {
    EXPECT_EQ(m.ws.symbols().symbols().size(), 3u) << text;  // the built-in ones
    EXPECT_EQ(variables(m.ws), "") << text;
  });
  // A zero extent makes no cell, however large the others.
  ModelText m;
  m.run("var z(70000, 70000, 0);");
  EXPECT_EQ(symbolText(m.ws, "z"), "type 6:");
}

TEST(VarDeclarations, BoundListsOfTheWrongShape) {
  struct Case {
    const char* text;
    const char* error;
    const char* symbols;  // symbols of the statement left behind
  };
  const std::vector<Case> cases = {
      {"var m2(2, 3) >= [1, 2, 3, 4, 5];",
       "ShapeError: variable shape size is not equal to the lower bound size", "m2"},
      {"var m2(2) <= [1, 2, 3];",
       "ShapeError: variable shape size is not equal to the upper bound size", "m2"},
      {"var m(2, 3), n(2, 3) >= [1, 2, 3, 4, 5];",
       "ShapeError: variable's shape is not match to the lower bound's shape", "n"},
      {"var m(2), n(2) <= [1];",
       "ShapeError: variable's shape is not match to upper bound's shape", "n"},
      // A list needs a shaped variable in scalar mode.
      {"var s >= [1, 2];", "TypeError: bound list needs a shaped variable", "s"},
      {"set I := {1, 2}; var s[I] <= [1, 2];",
       "TypeError: bound list needs a shaped variable", "s"},
      {"var s(2) >= if 1 > 0 then [1, 2] else -infinity end;",
       "TypeError: bound list needs a shaped variable", "s"},
      {"var a(2), b >= [1, 2];", "TypeError: bound list needs a shaped variable", ""},
      // A list chosen by a plain conditional expression is a list bound.
      {"var s(2) >= if 1 > 0 then [1, 2] else [3] end;", "no exception", "s"},
  };
  for (const Case& c : cases) {
    ModelText m;
    EXPECT_EQ(m.failure(c.text), c.error) << c.text;
    std::string made;
    for (const char* name : {"m", "m2", "n", "s", "a", "b"})
      if (m.ws.symbols().find(name)) made += name;
    EXPECT_EQ(made, c.symbols) << c.text;
    if (std::string(c.error) != "no exception") {
      EXPECT_EQ(variables(m.ws), "") << c.text;
    }
  }
}

TEST(VarDeclarations, BoundValuesOfOtherKinds) {
  ModelText m;
  EXPECT_EQ(m.failure("var s >= \"a\";"), "TypeError: unsupported type on variable bounds");
  EXPECT_EQ(m.failure("var u(2) >= [1, \"a\"];"),
            "TypeError: an operand of this statement has an unsupported type");
  EXPECT_EQ(m.failure("var v(\"a\");"),
            "TypeError: an operand of this statement has an unsupported type");
  EXPECT_EQ(m.failure("var w priority \"a\";"),
            "TypeError: an operand of this statement has an unsupported type");
  // A named list and a conditional choosing between lists bound the cells.
  m.run("A = [[1, 2, 3], [4, 5, 6]]; var p(2, 3) >= A <= if 1 > 2 then A else A end;");
  EXPECT_EQ(variables(m.ws).substr(0, 32), "p@@0 c0 [1, 1] p0 s0 [0, 0]\np@@1");
}

// The bound property evaluated alone, over values the language cannot
// write yet.
TEST(VarDeclarations, BoundProperty) {
  testsupport::TreeBuilder t;
  const auto boundsOf = [&t](core::CodeNodePtr value) {
    const core::CodeNodePtr bound = t.node(core::i_bound_new, {std::move(value)})->eval();
    std::string out;
    for (const core::Bound& b : std::get<core::NdBoundKind>(bound->value).bounds)
      out += fmt::format("{}{} ", b.kind, b.value == 0 ? "" : fmt::format(":{}", b.value));
    return out;
  };
  // A numeric matrix gives its cells in the order the language sees them,
  // so a transposed one bounds the cells of the transpose.
  auto values = std::make_shared<std::vector<double>>(std::vector<double>{1, 2, 3, 4, 5, 6});
  auto matrix = std::make_shared<core::NumericMatrix>(std::vector<uint64_t>{2, 3}, values);
  core::CodeNodePtr leaf = t.node(core::i_nop);
  leaf->setNumericMatrix(matrix);
  EXPECT_EQ(boundsOf(leaf), "0:1 0:2 0:3 0:4 0:5 0:6 ");
  matrix->transposed = true;
  EXPECT_EQ(boundsOf(leaf), "0:1 0:4 0:2 0:5 0:3 0:6 ");
  // A list of tuples holds no numbers.
  auto tuples = std::make_shared<core::List>();
  tuples->add(core::List::Tuples, core::Tuple::fromInts({1}));
  core::CodeNodePtr list = t.node(core::i_nop);
  list->setList(tuples);
  testsupport::expectError([&] { boundsOf(list); }, core::TypeError,
                           "TypeError: bound value should be numeric number");
  // An empty list bounds nothing.
  list->setList(std::make_shared<core::List>());
  EXPECT_EQ(boundsOf(list), "");
}

TEST(VarDeclarations, VectorModeMakesTensorVariables) {
  ModelText m;
  m.ws.parser().setMode(1);
  m.run("var t(3) >= 0; var x integer <= 4;");
  const core::NDVarPtr t = m.ws.store().tensorModel.findVar("t");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->shape->dims, (std::vector<uint64_t>{3, 1}));
  EXPECT_EQ(t->getLowerBound(), 0);
  EXPECT_EQ(t->getUpperBound(), DBL_MAX);
  EXPECT_EQ(symbolText(m.ws, "t"), "type 9:");
  // Only the shaped variable goes to the tensor model.
  EXPECT_EQ(variables(m.ws), "x c1 [-inf, 4] p0 s0 []\n");
  EXPECT_EQ(m.failure("var u(2) >= [1, 2];"), "TypeError: bound list needs a shaped variable");
  EXPECT_FALSE(m.ws.store().tensorModel.findVar("u"));
  EXPECT_EQ(m.failure("var b(2) binary <= 3;"),
            "BoundError: binary var bounds out of range. (0, 3)");
  // Several names make scalar variables in vector mode too.
  m.run("var p(2), q;");
  EXPECT_FALSE(m.ws.store().tensorModel.findVar("p"));
  EXPECT_EQ(symbolText(m.ws, "p"), "type 6: [0, 0] [1, 0]");
}

TEST(VarDeclarations, SeveralNames) {
  ModelText m;
  m.run("set I := {1, 2, 3};"
        "var a, b, c;"
        "var k2(2), q(2) integer >= [0.5, 1.5];"
        "var u, s[I] <= 4;"
        "var t, z(0) binary;");
  EXPECT_EQ(variables(m.ws),
            "a c0 [-inf, inf] p0 s0 []\n"
            "b c0 [-inf, inf] p0 s0 []\n"
            "c c0 [-inf, inf] p0 s0 []\n"
            "k2@@0 c1 [1, inf] p0 s0 [0, 0]\n"
            "k2@@1 c1 [2, inf] p0 s0 [1, 0]\n"
            "q@@0 c1 [1, inf] p0 s0 [0, 0]\n"
            "q@@1 c1 [2, inf] p0 s0 [1, 0]\n"
            "s@@[1] c0 [-inf, 4] p0 s0 [1]\n"
            "s@@[2] c0 [-inf, 4] p0 s0 [2]\n"
            "s@@[3] c0 [-inf, 4] p0 s0 [3]\n"
            "t c2 [0, 1] p0 s0 []\n"
            "u c0 [-inf, 4] p0 s0 []\n");
  EXPECT_EQ(symbolText(m.ws, "s"), "type 6: [1] [2] [3]");
  EXPECT_EQ(symbolText(m.ws, "z"), "type 6:");
  // The names after the first come first, the first name last: variables
  // are numbered in the order they are made.
  const auto index = [&m](const char* name) { return m.ws.store().variables.at(name)->index; };
  EXPECT_LT(index("b"), index("c"));
  EXPECT_LT(index("c"), index("a"));
  EXPECT_LT(index("q@@1"), index("k2@@0"));
  EXPECT_LT(index("s@@[3]"), index("u"));

  // A shaped name gets what the single form gives it.
  ModelText single, several;
  single.run("var m(2, 3) >= [[1, 2, 3], [4, 5, 6]];");
  several.run("var m(2, 3), n(2, 3) >= [[1, 2, 3], [4, 5, 6]];");
  const std::string m6 = variables(single.ws);
  std::string n6 = m6;
  for (std::size_t at = 0; (at = n6.find("m@@", at)) != std::string::npos;) n6[at] = 'n';
  EXPECT_EQ(variables(several.ws), m6 + n6);
  EXPECT_LT(several.ws.store().variables.at("n@@5")->index,
            several.ws.store().variables.at("m@@0")->index);
}

TEST(VarDeclarations, WhatAFailingStatementLeaves) {
  // The symbol comes before its members: the members made before a failing
  // one stay, and so do the names handled before a failing name.
  ModelText m;
  m.run("set I := {1, 2, 3};");
  EXPECT_EQ(m.failure("var x[i in I] >= i - 1 <= 1;"), "BoundError: var bounds conflicted. (2, 1)");
  EXPECT_EQ(symbolText(m.ws, "x"), "type 6: [1] [2]");
  EXPECT_EQ(m.failure("var q(2), p(3) >= [1, 2, 3];"),
            "ShapeError: variable's shape is not match to the lower bound's shape");
  EXPECT_EQ(symbolText(m.ws, "p"), "type 6: [0, 0] [1, 0] [2, 0]");
  EXPECT_EQ(symbolText(m.ws, "q"), "type 6:");
  // An index set without members makes the symbol alone.
  m.run("set S2; var y[S2]; var e[i in I with i > 5];");
  EXPECT_EQ(symbolText(m.ws, "y"), "type 6:");
  EXPECT_EQ(symbolText(m.ws, "e"), "type 6:");
  EXPECT_EQ(variables(m.ws),
            "p@@0 c0 [1, inf] p0 s0 [0, 0]\n"
            "p@@1 c0 [2, inf] p0 s0 [1, 0]\n"
            "p@@2 c0 [3, inf] p0 s0 [2, 0]\n"
            "x@@[1] c0 [0, 1] p0 s0 [1]\n"
            "x@@[2] c0 [1, 1] p0 s0 [2]\n");
}

TEST(VarDeclarations, AMemoryBudgetRefusesWhatExceedsIt) {
  constexpr uint64_t kMB = uint64_t{1} << 20;
  {
    const MemoryBudget budget(8 * kMB);
    ASSERT_EQ(core::memoryRoom(), 8 * kMB);
    ASSERT_EQ(core::memoryBudget(), 8 * kMB);
    // 30000 variables of about 280 bytes: 9 MB, each way of counting them;
    // less than a machine-sized declaration, but more than the budget.
    const char* error =
        "MemoryError: the 30000 variables of x would take about 9 MB, more than the 8 MB of memory "
        "left";
    expectFailures(
        {
            {"var x(30000);", error},
            {"var x(100, 300);", error},
            {"set I := 1 .. 30000; var x[I] >= 0;", error},
            // A tensor variable's cells become variables when it is written.
            {"mode vector; var x(100, 300); subto c: x <= 1; write lp;", error},
            {"var x(100000000);",
             "MemoryError: the 100000000 variables of x would take about 26703 MB, more than the 8 "
             "MB of memory left"},
        },
        [](ModelText& m, const char* text) { EXPECT_EQ(variables(m.ws), "") << text; });
    // What fits is made as before.
    ModelText m;
    m.run("var y(3); var z(29000);");
    EXPECT_EQ(symbolText(m.ws, "y"), "type 6: [0, 0] [1, 0] [2, 0]");
    EXPECT_EQ(m.ws.symbols().find("z")->entries().size(), 29000u);
  }
  // Without the budget the room is the machine's and the limits' again.
  EXPECT_EQ(core::memoryBudget(), std::nullopt);
  const std::optional<uint64_t> room = core::memoryRoom();
  EXPECT_TRUE(!room || *room != 8 * kMB);
}

TEST(VarDeclarations, DeepPropertiesAreReleasedOnASmallStack) {
  // A bound of 200,000 terms, run, replaced by a later bound, and left on
  // the parser's stack by a syntax error.
  std::string chain = "1";
  for (int i = 1; i < 200000; ++i) chain += " + 1";
  testsupport::runWithStack(256 << 10, [&] {
    ModelText m;
    m.run("var x >= " + chain + "; var y >= " + chain + " >= 0;");
    EXPECT_EQ(variables(m.ws), "x c0 [200000, inf] p0 s0 []\ny c0 [0, inf] p0 s0 []\n");
    EXPECT_EQ(m.failure("var z >= " + chain + " <= ;"), "SyntaxError: unexpected `;`");
    EXPECT_EQ(m.failure("var u, w >= " + chain + " ] ;"), "SyntaxError: unexpected `]`");
  });
}


// The points (v, b0, b1, ...) with binaries in {0, 1} that satisfy every row
// of the store: for each assignment of the binaries the rows fix v, so the
// answer is the set of values v can take.
std::vector<double> feasibleValues(core::ModelStore& store, const core::VarPtr& v,
                                   const std::vector<core::VarPtr>& binaries) {
  std::vector<double> out;
  const std::size_t n = binaries.size();
  for (uint32_t bits = 0; bits < (1u << n); ++bits) {
    std::map<const core::Var*, double> x;
    for (std::size_t k = 0; k < n; ++k) x[binaries[k].get()] = (bits >> k) & 1u;
    // v from the row that holds it: coef_v v + rest = rhs.
    bool feasible = true;
    std::optional<double> value;
    for (const auto& [name, c] : store.constraints) {
      double rest = 0, coefV = 0;
      for (const core::Nonzero* r = c->nzHead; r; r = r->nextInCons) {
        if (r->var == v.get()) coefV += r->coef;
        else rest += r->coef * x.at(r->var);
      }
      if (coefV != 0) value = (c->lb - rest) / coefV;
      else feasible = feasible && rest == c->lb;
    }
    if (feasible && value) out.push_back(*value);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ValueSetVariables, BinariesAndTwoRowsPerVariable) {
  ModelText m;
  m.run("var v in {1, 3, 5};");
  EXPECT_EQ(variables(m.ws),
            "QIRO_aux_var_mulval_v@@0 c2 [0, 1] p0 s0 [0]\n"
            "QIRO_aux_var_mulval_v@@1 c2 [0, 1] p0 s0 [1]\n"
            "QIRO_aux_var_mulval_v@@2 c2 [0, 1] p0 s0 [2]\n"
            "v c0 [-inf, inf] p0 s0 []\n");
  EXPECT_EQ(symbolText(m.ws, "v"), "type 6: []");
  EXPECT_EQ(symbolText(m.ws, "QIRO_aux_var_mulval_v"), "type 6: [0] [1] [2]");
  EXPECT_EQ(testsupport::storeRows(m.ws.store()),
            "QIRO_aux_con_mulval_v_1: QIRO_aux_var_mulval_v[0] + QIRO_aux_var_mulval_v[1] + "
            "QIRO_aux_var_mulval_v[2] = 1\n"
            "QIRO_aux_con_mulval_v_2: -v + QIRO_aux_var_mulval_v[0] + 3 QIRO_aux_var_mulval_v[1] + "
            "5 QIRO_aux_var_mulval_v[2] = 0\n");
  // Enumerating the binaries: v takes exactly the values of the set.
  const auto& vars = m.ws.store().variables;
  EXPECT_EQ(feasibleValues(m.ws.store(), vars.at("v"),
                           {vars.at("QIRO_aux_var_mulval_v@@0"), vars.at("QIRO_aux_var_mulval_v@@1"),
                            vars.at("QIRO_aux_var_mulval_v@@2")}),
            (std::vector<double>{1, 3, 5}));
}

TEST(ValueSetVariables, IndexedVariableKeepsEveryMembersBinaries) {
  ModelText m;
  m.run("set I := {1, 2}; var y[I] in {2, 4}; set P := {<1, \"a\">}; var z[P] in {7};");
  EXPECT_EQ(variables(m.ws),
            "QIRO_aux_var_mulval_y@@[1, 0] c2 [0, 1] p0 s0 [1, 0]\n"
            "QIRO_aux_var_mulval_y@@[1, 1] c2 [0, 1] p0 s0 [1, 1]\n"
            "QIRO_aux_var_mulval_y@@[2, 0] c2 [0, 1] p0 s0 [2, 0]\n"
            "QIRO_aux_var_mulval_y@@[2, 1] c2 [0, 1] p0 s0 [2, 1]\n"
            "QIRO_aux_var_mulval_z@@[1, a, 0] c2 [0, 1] p0 s0 [1, \"a\", 0]\n"
            "y@@1 c0 [-inf, inf] p0 s0 [1]\n"
            "y@@2 c0 [-inf, inf] p0 s0 [2]\n"
            "z@@[1, a] c0 [-inf, inf] p0 s0 [1, \"a\"]\n");
  EXPECT_EQ(symbolText(m.ws, "y"), "type 6: [1] [2]");
  EXPECT_EQ(symbolText(m.ws, "QIRO_aux_var_mulval_y"), "type 6: [1, 0] [1, 1] [2, 0] [2, 1]");
  std::string rows;
  for (const auto& [name, c] : m.ws.store().constraints) rows += name + "\n";
  EXPECT_EQ(rows,
            "QIRO_aux_con_mulval_y@@1_1\nQIRO_aux_con_mulval_y@@1_2\n"
            "QIRO_aux_con_mulval_y@@2_1\nQIRO_aux_con_mulval_y@@2_2\n"
            "QIRO_aux_con_mulval_z@@[1, a]_1\nQIRO_aux_con_mulval_z@@[1, a]_2\n");
  // An index set without members makes the two symbols and nothing else.
  m.run("set E := {1} without {1}; var e[E] in {1, 2};");
  EXPECT_EQ(symbolText(m.ws, "e"), "type 6:");
  EXPECT_EQ(symbolText(m.ws, "QIRO_aux_var_mulval_e"), "type 6:");
}

TEST(ValueSetVariables, RefusedValueSetsMakeNothing) {
  // A set holds members of one type: a value set that is not numeric holds
  // no number at all.
  expectFailures({{"var w in {};", "ValueError: empty value set for variable w"},
                  {"var w in {\"a\"};", "TypeError: values of w must be numbers"},
                  {"var w[{1, 2}] in {\"a\", \"b\"};", "TypeError: values of w must be numbers"}},
                 [](ModelText& m, const char* text) {
                   EXPECT_EQ(symbolText(m.ws, "w"), "none") << text;
                   EXPECT_EQ(symbolText(m.ws, "QIRO_aux_var_mulval_w"), "none") << text;
                   EXPECT_TRUE(m.ws.store().variables.empty()) << text;
                   EXPECT_TRUE(m.ws.store().constraints.empty()) << text;
                 });
}

TEST(ValueSetVariables, TakenRowNameIsANameError) {
  ModelText m;
  m.run("var x; var y; subto QIRO_aux_con_mulval_v: x + y >= 0;");
  EXPECT_EQ(m.failure("var v in {1, 2};"), "NameError: duplicate auxiliary constraint name 'v'");
}

TEST(ValueSetVariables, IndexSetTextOnlyWhenVerbose) {
  const int saved = verbose;
  ModelText m;
  m.run("set I := {1, 2};");
  EXPECT_EQ(m.printed("var a[I] in {1, 2};"), "");
  verbose = 2;
  const std::string shown = m.printed("var b[I] in {1, 2};");
  verbose = saved;
  // After the parser's own verbose lines, the detailed text of the set.
  const std::string text = m.ws.symbols().find("b")->indexSet()->toString(1) + "\n";
  EXPECT_EQ(text, "List: |1|{1, 2}\n");
  ASSERT_GE(shown.size(), text.size()) << shown;
  EXPECT_EQ(shown.substr(shown.size() - text.size()), text);
}

}  // namespace
