// Control statements run from model text: conditionals, forall and while
// loops with break and continue, block and stage groups, and function
// definitions, which run nothing.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Core/front/BaseParser.h"

#include "support/ModelText.h"

namespace {

using testsupport::ModelText;

TEST(Statements, LoopsAndConditionals) {
  ModelText m;
  const struct {
    const char* text;
    const char* name;
    double value;
  } cases[] = {
      {"s = 0; forall {i in 1..5 with i != 2} s = s + i;", "s", 13},
      {"s = 0; forall {i in 1..4} { if i mod 2 == 0 then continue; s = s + i; }", "s", 4},
      {"s = 0; forall {i in 1..4} do { if i == 3 then break; s = s + i; }", "s", 3},
      {"k = 0; s = 0; while k < 5 { k = k + 1; if k == 2 then continue; s = s + k; }", "s", 13},
      {"k = 0; while 1 == 1 { k = k + 1; if k >= 4 then { break; } }", "k", 4},
      {"k = 7; while k < 5 do k = 1/0;", "k", 7},
      // A break in a while ends only the while.
      {"c = 0; forall {i in 1..3} { k = 0; while 1 == 1 { k = k + 1; if k >= 2 then break; } "
       "c = c + k; }",
       "c", 6},
      // Empty statements are empty entries of the list.
      {"s = 0; forall {i in 1..1} { s = s + 1; ; s = s + 1; }", "s", 2},
      // The else belongs to the inner if.
      {"s = 0; if 1 == 1 then if 1 == 2 then s = 1 else s = 2;", "s", 2},
      {"s = 0; if 1 == 2 then s = 1;", "s", 0},
      {"s = 0; if 1 == 2 then s = 1 elif 1 == 3 then s = 2 elif 2 == 2 : s = 3 else s = 4;",
       "s", 3},
      {"s = 0; if 1 == 2 { s = 1; } else do { s = 5; }", "s", 5},
      // A forall run again after a break starts anew.
      {"n = 0; k = 0; while k < 2 { k = k + 1; "
       "forall {i in 1..3 with i > 1 or k == 1} { if k == 1 then break; n = n + 1; } }",
       "n", 2},
      // The statements of a group run once each; its index set never runs.
      {"s = 0; block b {i in 1..3} : { s = s + 1; s = s + 10; }", "s", 11},
      {"s = 0; block b {i in 1..undefined} : { s = s + 1; }", "s", 1},
      {"s = 0; stages {i in 1..2} : { s = s + 1; }", "s", 1},
      {"s = 0; stages {i in 1..2} using () do { s = s + 1; } s = s + 1;", "s", 2},
  };
  for (const auto& c : cases) {
    m.run(c.text);
    EXPECT_EQ(m.number(c.name), c.value) << c.text;
    EXPECT_EQ(m.ws.parser().depth(), 0u) << c.text;
  }
}

TEST(Statements, ControlOutsideLoopsAndFunctions) {
  ModelText m;
  const std::string breakOutside =
      "SyntaxError: `break` outside a loop (it ends a forall or while loop)";
  const std::string continueOutside =
      "SyntaxError: `continue` outside a loop (it goes on with the next round of a forall or "
      "while loop)";
  for (const auto& [text, error] : {std::pair{"break;", breakOutside},
                                    {"continue;", continueOutside},
                                    {"if 1 == 1 then break;", breakOutside},
                                    {"if 1 == 2 then ; else continue;", continueOutside}})
    EXPECT_EQ(m.failure(text), error) << text;
  // A function definition runs nothing, but its assignments name their kinds.
  m.run("function f(a, b) { q = 1/0; r = {1}; }");
  EXPECT_EQ(m.ws.parser().nameKind("q"), 4);
  EXPECT_EQ(m.ws.parser().nameKind("r"), 2);
  EXPECT_FALSE(m.ws.parser().findNamedValue("q").value);
  m.run("function g() q = 2;");
  EXPECT_FALSE(m.ws.parser().findNamedValue("q").value);
}

}  // namespace
