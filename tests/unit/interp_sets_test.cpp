// Set expressions run from model text: literal sets, ranges, the set
// operators, operations over index sets, projections, comprehensions,
// argmin and argmax, and the element test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/SetRange.h"
#include "Core/values/Symbol.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using testsupport::ModelText;

// Each expression is assigned to r, and its set's detailed text (or the
// error) compared.
struct SetCase {
  // Model text placed after "r = ".
  const char* expression;
  // The expected detailed set text, or the full error text when it contains "Error: ".
  const char* result;
};

// All cases run on the same model, so each assignment overwrites r and a case may use symbols set
// up before it. A case is an error case exactly when its expected text contains "Error: ", and
// then it must fail with that full text. Otherwise the statement runs and r's text is compared.
void expectSets(ModelText& m, const std::vector<SetCase>& cases) {
  for (const SetCase& c : cases) {
    const std::string statement = std::string("r = ") + c.expression + ";";
    const std::string expected = c.result;
    if (expected.find("Error: ") != std::string::npos) {
      EXPECT_EQ(m.failure(statement), expected) << c.expression;
    } else {
      m.run(statement);
      EXPECT_EQ(m.set("r"), expected) << c.expression;
    }
  }
}

// With .. the step's sign is ignored: {5 .. 1 by 2} walks down 5, 3, 1 and {1 .. 5 by -2} walks
// up. With to the step is used as written, so 5 to 1 by 2 is empty. {3 .. 3 by 0} is accepted
// while {1 .. 3 by 0} is refused.
TEST(SetExpressions, RangesAndLiterals) {
  ModelText m;
  expectSets(m, {
      // ".." runs from its start toward its end whatever the step's sign.
      {"{5 .. 1 by 2}", "Range: |1|{5, 3, 1}"},
      {"{1 .. 5 by -2}", "Range: |1|{1, 3, 5}"},
      {"{3 .. 3 by 0}", "Range: |1|{3}"},
      {"{1 .. 3 by 0}", "ValueError: Zero step value in range"},
      {"1 .. 4", "Range: |1|{1, 2, 3, 4}"},
      // "to" takes the step as written.
      {"{5 to 1 by 2}", "Empty: |1|{}"},
      {"{5 to 1 by -2}", "Range: |1|{5, 3, 1}"},
      {"{3 to 3}", "Range: |1|{3}"},
      {"{1 to 3 by 0}", "ValueError: Zero step value in range"},
      {"{1 to 4 by 2}", "Range: |1|{1, 3}"},
      {"{1.5 to 3}", "ValueError: \"from\" value 1.5 is too big or not an integer"},
      {"{1 to 3e9}", "ValueError: \"upto\" value 3e+09 is too big or not an integer"},
      {"{1 to 3 by 1e300}", "ValueError: \"step\" value 1e+300 is too big or not an integer"},
      // The largest step magnitude leaves two members.
      {"{-2147483648 .. 2147483647 by -2147483648}", "List: |1|{-2147483648, 0}"},
      {"{}", "Empty: |0|{}"},
      {"{<>}", "Empty: |0|{}"},
      {"{\"b\", \"a\"}", "List: |1|{\"b\", \"a\"}"},
      {"{1, \"a\", 2}", "TypeError: comparison of elements with different types [\"a\"] and [1]"},
      {"{<1, \"a\">, <2, \"b\">}", "Multi: |2|{[1, \"a\"], [2, \"b\"]}"},
      {"{<1>, <2>}", "List: |1|{1, 2}"},
      {"{1, a}", "NameError: unknown symbol 'a'"},
      {"{<1, a>}", "NameError: unknown symbol 'a'"},
      {"{[1, 2], 3}", "TypeError: unsupported type"},
      {"{<1, 2>, <1>}",
       "ValueError: different dimension tuples in set initialisation, 1 vs. [1, 2]"},
  });
  // A repeated member keeps its first place, with warning 164 when the
  // limiter allows it.
  testsupport::VerboseGuard loud(1);
  // The duplicate 2 is dropped, leaving 1, 2 in their first order, and the warning names it.
  const std::string warned = m.warnings("r = {1, 2, 2};");
  EXPECT_EQ(m.set("r"), "List: |1|{1, 2}");
  EXPECT_NE(warned.find("Warning: duplicate element 2"), std::string::npos) << warned;
}

// Union, difference, intersection and symmetric difference need equal dimensions, and union and
// intersection also need equal element types, unless an operand is empty. The product loops over
// its first operand outermost. proj takes components by 1-based position in the order given, so
// <3, 1> over [1, 2, 7] gives [7, 1].
TEST(SetExpressions, OperatorsCheckTheirOperands) {
  ModelText m;
  // A and B overlap only in 3, while P (pairs) and S (strings) trip the dimension and type checks.
  m.run("A = {1, 2, 3}; B = {3, 4}; P = {<1, 2>}; S = {\"a\"};");
  expectSets(m, {
      {"A + B", "List: |1|{1, 2, 3, 4}"},
      {"A union B", "List: |1|{1, 2, 3, 4}"},
      {"A - B", "List: |1|{1, 2}"},
      {"A without B", "List: |1|{1, 2}"},
      {"A inter B", "List: |1|{3}"},
      {"A symdiff B", "List: |1|{1, 2, 4}"},
      {"{2, 1} * {\"a\", \"b\"}", "Product: |2|{[2, \"a\"], [2, \"b\"], [1, \"a\"], [1, \"b\"]}"},
      // An empty operand skips the checks.
      {"{} + P", "Multi: |2|{[1, 2]}"},
      {"(A - A) + P", "Multi: |2|{[1, 2]}"},
      {"A + P", "ValueError: Union of sets should have same dimension"},
      {"A - P", "ValueError: Minus of sets should have same dimension"},
      {"A inter P", "ValueError: Intersection of sets should have same dimension"},
      {"A symdiff P", "ValueError: Symmetric Difference of sets should have same dimension"},
      {"A + S", "TypeError: Union of sets should have same types"},
      {"A inter S", "TypeError: Intersection of sets should have same types"},
      {"proj(P * {7}, <3, 1>)", "Multi: |2|{[7, 1]}"},
      {"proj({<1, 2>, <1, 3>}, <1>)", "List: |1|{1}"},
      {"proj(P, <0>)", "IndexError: illegal index 0, set has only dimension 2"},
      {"proj(P, <3>)", "IndexError: illegal index 3, set has only dimension 2"},
      {"proj(P, <1.5>)", "IndexError: index value 1.5 in proj too big or not an integer"},
      {"proj(P, <\"a\">)",
       "TypeError: illegal value type in tuple: 'string', only numbers are possible"},
      {"if 1 == 2 then A else B end", "List: |1|{3, 4}"},
  });
}

// union and inter fold the body's sets over the members of the index set. When no member passes,
// the result has the pattern's dimension: <i, j> gives |2| though the body is {i}.
TEST(SetExpressions, OverIndexSets) {
  ModelText m;
  // S holds v = 9 twice, at i = 2 and i = 3, to give ties.
  m.run("S = {<1, 4>, <2, 9>, <3, 9>, <4, 1>};");
  // argmax(2) takes [2, 9] and then [3, 9], the two members with v = 9 in S's order, and argmax(5)
  // over three members returns all three. In argmin(2), the member whose value is sqrt(-1) is not
  // among the two chosen.
  expectSets(m, {
      {"union {i in {1, 2}} {i, i + 10}", "List: |1|{1, 11, 2, 12}"},
      {"inter {i in {1, 2}} {i, 5}", "List: |1|{5}"},
      {"union {i in {1, 2} with i > 5} {i}", "Empty: |1|{}"},
      {"union {<i, j> in S with i > 5} {i}", "Empty: |2|{}"},
      {"union {i in {1, 2}} if i == 1 then {1} else {<1, 2>} end",
       "ValueError: Union of sets should have same dimension"},
      {"inter {i in {1, 2}} if i == 1 then {1} else {\"a\"} end",
       "TypeError: Intersection of sets should have same types"},
      // Comprehensions of elements and of tuples.
      {"{i in 1 .. 3 : i * i}", "List: |1|{1, 4, 9}"},
      {"{<i, v> in S with v > 5 : <v, i>}", "Multi: |2|{[9, 2], [9, 3]}"},
      {"setof {<i, v> in S} (v)", "List: |1|{4, 9, 1}"},
      {"{i in 1 .. 3 : <i, i, i>}", "Multi: |3|{[1, 1, 1], [2, 2, 2], [3, 3, 3]}"},
      {"{i in {} : <i, i, i>}", "Empty: |3|{}"},
      {"{i in 1 .. 3 with i > 5 : i}", "Empty: |1|{}"},
      {"{i in 1 .. 3 : x}", "NameError: unknown symbol 'x'"},
      {"{i in 1 .. 3 : [i]}", "TypeError: unsupported type"},
      // The best members, best first; equal values in iteration order.
      {"argmax(2) {<i, v> in S} v", "Multi: |2|{[2, 9], [3, 9]}"},
      {"argmin {<i, v> in S} v", "Multi: |2|{[4, 1]}"},
      {"argmax {<i, v> in S} v", "Multi: |2|{[2, 9]}"},
      {"argmax(5) {i in {3, 1, 2}} i", "List: |1|{3, 2, 1}"},
      {"argmin(2) {i in {3, 1, 2}} if i == 1 then sqrt(-1) else i end", "List: |1|{2, 3}"},
      {"argmin(2) {i in {3, 1, 2} with i > 5} i", "Empty: |1|{}"},
      {"argmin(0) {i in {3, 1, 2}} i", "IndexError: size should bigger than 1, now it is 0"},
      {"argmin(1.5) {i in {3, 1, 2}} i",
       "ValueError: Invalid size 1.5 is too big or not an integer"},
  });
  // A comprehension over nothing warns once (message 202).
  testsupport::VerboseGuard loud(1);
  // The comprehension over nothing keeps the body's dimension 2, and its warning is the first line
  // written.
  const std::string warned = m.warnings("r = {i in {1} with i > 1 : <i, i>};");
  EXPECT_EQ(m.set("r"), "Empty: |2|{}");
  EXPECT_EQ(warned.find("Warning: indexing over empty set\n"), 0u) << warned;
  EXPECT_NE(m.warnings("r = argmax {i in {1} with i > 1} i;")
                .find("Warning: argmin/argmax over empty set\n"),
            std::string::npos);
}

// truthOf gives "true", "false" or the error text. A non-integer tested against a range is simply
// not a member. A tuple of the wrong dimension or of an incompatible component type is an error,
// and the unknown name q fails the same way as the number 1.
TEST(SetExpressions, ElementTest) {
  ModelText m;
  m.run("P = {<1, 2>, <3, 4>}; S = {\"a\", \"b\"};");
  const struct {
    const char* condition;
    const char* result;
  } cases[] = {
      {"<1, 2> in P", "true"},
      {"<1, 4> in P", "false"},
      {"<1, 2> in {5 to 1 by 2}", "false"},
      {"\"b\" in S", "true"},
      {"2 in 1 .. 3", "true"},
      {"2.5 in 1 .. 3", "false"},
      {"<1> in P", "IndexError: index tuple 1 has wrong dimension 1, expected 2"},
      {"<\"x\", 2> in P",
       "IndexError: incompatible index tuple, component 1 of <[x, 2]> is not compatible "
       "with <[1, 2]>"},
      {"1 in S",
       "IndexError: incompatible index tuple, component 1 of <1> is not compatible with <a>"},
      {"q in S",
       "IndexError: incompatible index tuple, component 1 of <q> is not compatible with <a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.truthOf(c.condition), c.result) << c.condition;
}

// The body alternates between a number and a one-component tuple across the two members. In either
// order the comprehension refuses to mix them, and the failure still closes the index frame.
TEST(SetExpressions, ComprehensionsDoNotMixElementsAndTuples) {
  testsupport::TreeBuilder b;
  const auto range = std::make_shared<core::SetRange>(1, 2, 1);
  // i == 1 gives the number 1, i == 2 the tuple <2>; and the other way round.
  for (const bool tupleFirst : {false, true}) {
    CodeNodePtr isOne = b.node(core::i_bool_eq, {b.local("i"), b.number(1)});
    CodeNodePtr tuple = b.tuple({b.local("i")});
    CodeNodePtr number = b.local("i");
    // tupleFirst decides which of the two forms the first member, i = 1, produces.
    CodeNodePtr value = b.node(core::i_expr_if_else, {isOne, tupleFirst ? tuple : number,
                                                      tupleFirst ? number : tuple});
    CodeNodePtr idx = b.idxSet(b.tuple({b.name("i")}), range, b.node(core::i_bool_true));
    CodeNodePtr comprehension = b.node(core::i_set_expr, {idx, value});
    EXPECT_EQ(testsupport::errorMessage([&] { comprehension->eval(); }),
              "TypeError: unsupported type");
    EXPECT_EQ(b.p().depth(), 0u);
  }
}

// A pseudo set node evaluates to the dimension-0 pseudo set, and an index-set node over a symbol
// yields that symbol's own index set.
TEST(SetExpressions, PseudoSetAndIndexSetOfASymbol) {
  testsupport::TreeBuilder b;
  EXPECT_EQ(std::get<core::SetKind>(b.node(core::i_set_pseudo)->eval()->value)->toString(1),
            "Pseudo: |0|{}");
  const core::SetPtr index = std::make_shared<core::SetRange>(1, 3, 1);
  auto symbol = std::make_shared<core::Symbol>("x", 6, index, 3, nullptr);
  const CodeNodePtr indexSet = b.node(core::i_set_indexset, {b.p().makeSymbolNode(symbol)});
  EXPECT_EQ(std::get<core::SetKind>(indexSet->eval()->value), index);  // shared, not copied
}

}  // namespace
