// Set declarations run from model text: one set expression per member of an
// index set, sets given member by member, partitions, and the expansion of
// index sets that every declaration starts from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/values/Entry.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ModelText;

// A set symbol: its index set (detailed text), then each entry's index and
// set, in entry order.
std::string setSymbol(core::Workspace& ws, const char* name) {
  const core::SymbolPtr symbol = ws.symbols().find(name);
  if (!symbol) return "none";
  std::string out = (symbol->type() == core::SetType ? "" : "not a set: ") +
                    symbol->indexSet()->toString(1);
  for (const core::EntryPtr& e : symbol->entries())
    out += "; " + e->index()->toString(1, true) + " " + e->getSet()->toString(1);
  return out;
}

TEST(SetDeclarations, OneSetExpressionPerMember) {
  ModelText m;
  m.run("set I := {1, 2, 3};"
        "set A := {1, 2};"
        "set S2;"
        "set B[i in I] := {i, i + 10};"
        "set G := {i in I with i > 1};"
        "set H := {i in I};"
        "set K[<i, j> in I * {\"a\"} with i != 2] := {j};");
  EXPECT_EQ(setSymbol(m.ws, "A"), "Pseudo: |0|{};  List: |1|{1, 2}");
  EXPECT_EQ(setSymbol(m.ws, "S2"), "Pseudo: |0|{};  Empty: |0|{}");
  EXPECT_EQ(setSymbol(m.ws, "B"),
            "List: |1|{1, 2, 3}; [1] List: |1|{1, 11}; [2] List: |1|{2, 12}; "
            "[3] List: |1|{3, 13}");
  EXPECT_EQ(setSymbol(m.ws, "G"), "Pseudo: |0|{};  List: |1|{2, 3}");
  // An unconditional index set is its set.
  EXPECT_EQ(m.ws.symbols().find("H")->entries().at(0)->getSet(),
            m.ws.symbols().find("I")->entries().at(0)->getSet());
  EXPECT_EQ(setSymbol(m.ws, "K"),
            "Multi: |2|{[1, \"a\"], [3, \"a\"]}; [1, \"a\"] List: |1|{\"a\"}; "
            "[3, \"a\"] List: |1|{\"a\"}");
}

TEST(SetDeclarations, EntryLists) {
  ModelText m;
  m.run("set C := <1> {1}, <2> {2, 3};"
        "set D[] := 1: {4}, 2 := {5};"
        "set E[{1, 2, 3}] := {<3> {6}, <1> {7}};"
        "set Q := subsets({1, 2, 3}, 2);"
        "set W := powerset({\"x\"});");
  EXPECT_EQ(setSymbol(m.ws, "C"), "List: |1|{1, 2}; [1] List: |1|{1}; [2] List: |1|{2, 3}");
  EXPECT_EQ(setSymbol(m.ws, "D"), "List: |1|{1, 2}; [1] List: |1|{4}; [2] List: |1|{5}");
  // A written index set keeps its members; the entries come in list order.
  EXPECT_EQ(setSymbol(m.ws, "E"), "List: |1|{1, 2, 3}; [3] List: |1|{6}; [1] List: |1|{7}");
  EXPECT_EQ(setSymbol(m.ws, "Q"),
            "List: |1|{0, 1, 2}; [0] List: |1|{2, 1}; [1] List: |1|{3, 1}; [2] List: |1|{3, 2}");
  EXPECT_EQ(setSymbol(m.ws, "W"), "List: |1|{0, 1}; [0] Empty: |1|{}; [1] List: |1|{\"x\"}");
  // A repeated tuple enters the index set once, with warning 164, and both
  // entries are kept; lookups find the first.
  testsupport::VerboseGuard loud(1);
  const std::string warned = m.warnings("set R := <1> {1}, <1> {2};");
  EXPECT_NE(warned.find("Warning: duplicate element 1"), std::string::npos) << warned;
  EXPECT_EQ(setSymbol(m.ws, "R"), "List: |1|{1}; [1] List: |1|{1}; [1] List: |1|{2}");
  EXPECT_EQ(m.ws.symbols().find("R")->getEntry(*core::Tuple::fromInts({1}))->getSet()->toString(1),
            "List: |1|{1}");
}

TEST(SetDeclarations, Partition) {
  ModelText m;
  m.run("set S := {<2, \"a\">, <1, \"a\">, <1, \"b\">, <2, \"b\">, <3, \"a\">};"
        "set P := partition {<i, j> in S} by <i>;"
        "set Q := partition {<i, j> in S with i < 3} by <j, i * 0>;");
  // One entry per key, keys in the order they first appear; each group
  // holds the whole members of S in the order S walks them.
  EXPECT_EQ(setSymbol(m.ws, "P"),
            "List: |1|{2, 1, 3}; [2] Multi: |2|{[2, \"a\"], [2, \"b\"]}; "
            "[1] Multi: |2|{[1, \"a\"], [1, \"b\"]}; [3] Multi: |2|{[3, \"a\"]}");
  EXPECT_EQ(setSymbol(m.ws, "Q"),
            "Multi: |2|{[\"a\", 0], [\"b\", 0]}; "
            "[\"a\", 0] Multi: |2|{[2, \"a\"], [1, \"a\"]}; "
            "[\"b\", 0] Multi: |2|{[2, \"b\"], [1, \"b\"]}");
  EXPECT_EQ(m.ws.symbols().find("P")->getEntry(*core::Tuple::fromInts({1}))->getSet()->toString(1),
            "Multi: |2|{[1, \"a\"], [1, \"b\"]}");
}

TEST(SetDeclarations, Failures) {
  struct Case {
    const char* text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"set X[i in I with i > 5] := {i};", "IndexError: empty index set for set"},
      {"set X[i in I] := {1 to 3 by 2 - i};", "ValueError: Zero step value in range"},
      {"set X[i in I with i > 5] := <1> {1};", "IndexError: empty index set for set"},
      {"set X := partition {<i> in I with i > 5} by <i>;", "IndexError: empty index set for set"},
      {"set X[I] := <1> {1}, <3> {1};", "NameError: invalid element 3 for symbol `X`: not in its index set"},
      {"set X[I] := <1, 2> {2};",
       "IndexError: index tuple [1, 2] has wrong dimension 2, expected 1"},
      {"set X[I] := <\"a\"> {1};",
       "IndexError: incompatible index tuple, component 1 of <a> is not compatible with <1>"},
  };
  // A declaration that fails declares nothing: X can be declared again.
  for (const Case& c : cases) {
    ModelText m;
    m.run("set I := {1, 2};");
    const std::string text = testsupport::errorText([&] { m.run(c.text); });
    EXPECT_NE(text.find("line 1"), std::string::npos) << c.text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.error) << c.text;
    EXPECT_EQ(setSymbol(m.ws, "X"), "none") << c.text;
    m.run("set X := {3};");
    EXPECT_EQ(setSymbol(m.ws, "X"), "Pseudo: |0|{};  List: |1|{3}") << c.text;
  }
}

TEST(SetDeclarations, FixedPatternWarnsAndRestricts) {
  testsupport::VerboseGuard loud(1);
  ModelText m;
  m.run("set I := {1, 2};");
  const std::string warned = m.warnings("set X[<2> in I] := {7};");
  EXPECT_NE(warned.find("Warning: indexing tuple is fixed"), std::string::npos) << warned;
  EXPECT_EQ(setSymbol(m.ws, "X"), "List: |1|{2}; [2] List: |1|{7}");
}

}  // namespace
