// Index sets, loops and aggregates run from model text, and the expansion
// of index sets into sets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/build/ArithInstr.h"
#include "Core/data/SetDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SetRange.h"
#include "Core/values/Tuple.h"

#include "support/Builders.h"
#include "support/ModelText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using testsupport::ModelText;

// A case with a non-empty error text must fail with exactly that text, while an empty one only has
// to throw and its message is left unchecked. After either kind, the parser's frame depth must be
// back at zero, so a failure inside an indexed body leaves no frame open for the next statement on
// the same workspace.
TEST(IndexSets, PatternsAgainstTheirSets) {
  ModelText m;
  // P has dimension 2 and numeric components, so the pattern <a, b, c> fails on its dimension and
  // <"x", j> fails on its first component.
  m.run("P = {<1, 2>, <3, 4>};");
  const struct {
    const char* statement;
    const char* error;
  } cases[] = {
      {"forall {<a, b, c> in P} ;",
       "IndexError: index tuple [a, b, c] has wrong dimension 3, expected 2"},
      {"forall {<\"x\", j> in P} ;",
       "IndexError: incompatible index tuple, component 1 of [[x, j]] is not compatible "
       "with <[1, 2]>"},
      {"r = sum {i in 1 .. 3} <i>;", ""},  // a body that is not a number
      {"r = sum {i in 1 .. 3 with i} 1;", ""},  // a condition that is not a bool
      {"r = sum {i in 1 .. 3} 1 / (i - 2);", "ZeroDivisionError: Error: Division by zero"},
  };
  for (const auto& c : cases) {
    if (*c.error) {
      EXPECT_EQ(m.failure(c.statement), c.error) << c.statement;
    } else {
      EXPECT_ANY_THROW(m.run(c.statement)) << c.statement;
    }
    // Frames of the member at fault are closed on the way out.
    EXPECT_EQ(m.ws.parser().depth(), 0u) << c.statement;
  }
}

// Each expression is assigned to r and its number compared exactly. For example, the pairs of S
// give 1*4 + 2*9 + 3*9 + 4*1 = 53, the pattern <i, 9> keeps members 2 and 3 for 5, and the double
// loop gives 10*(1+2+3)*2 + 3*(1+2) = 129. Over no members a sum gives 0, a product 1, and min and
// max 0.
TEST(IndexSets, AggregatesFoldInMemberOrder) {
  ModelText m;
  m.run("S = {<1, 4>, <2, 9>, <3, 9>, <4, 1>};");
  const struct {
    const char* expression;
    double value;
  } cases[] = {
      {"sum {i in 1 .. 4} i", 10},
      {"sum {i in 1 .. 4 with i mod 2 == 0} i", 6},
      {"prod {i in 1 .. 4} : i", 24},
      {"sum {<i, v> in S} i * v", 4 + 18 + 27 + 4},
      {"sum {<i, 9> in S} i", 5},  // a fixed component selects members
      {"sum {i in 1 .. 3, j in 1 .. 2} (10 * i + j)", 10 * 12 + 3 * 3},
      {"sum {i in 1 .. 3} sum {j in 1 .. i} 1", 6},
      {"min {i in {3, 1, 2}} i", 1},
      {"max {i in {3, 1, 2}} i", 3},
      {"max {i in 1 .. 2} if i == 1 then 5e-16 else 1e-15 end", 5e-16},
      {"max {i in 1 .. 2} if i == 1 then 0 else 1e-16 end", 1e-16},
      {"min {i in 1 .. 2} if i == 1 then 1e-16 else 0 end", 0},
      {"sum {i in {} } i", 0},
      {"prod {i in 1 .. 3 with i > 3} : i", 1},
      {"min {i in 1 .. 3 with i > 3} i", 0},
      {"max {i in 1 .. 3 with i > 3} i", 0},
  };
  // The cases near zero fix how close values resolve: max keeps 5e-16 ahead of a later 1e-15, yet
  // takes 1e-16 over an earlier 0, and min takes 0 over an earlier 1e-16.
  for (const auto& c : cases) {
    m.run(std::string("r = ") + c.expression + ";");
    EXPECT_EQ(m.number("r"), c.value) << c.expression;
  }
  // exists is true when some member passes its condition: 3 passes i > 2, while nothing in 1 .. 3
  // passes i > 3.
  m.run("e = exists(i in 1 .. 3 with i > 2); f = exists(i in 1 .. 3 with i > 3);");
  EXPECT_TRUE(m.truth("e"));
  EXPECT_FALSE(m.truth("f"));
}

// At verbosity 0 none of these statements writes a warning. At 1 the fixed-pattern warning appears
// once even though both sums in fixed raise it, and the second is counted as suppressed. Sums and
// products over nothing stay quiet, while min over nothing warns and gives 0.
TEST(IndexSets, WarningsOncePerStatementAndOnlyAboveZero) {
  ModelText m;
  // Each sum keeps the one member matching its fixed component, so r = 1 + 1 = 2.
  const std::string fixed = "r = sum {<1> in {1, 2}} 1 + sum {<2> in {1, 2}} 1;";
  // The body 1/0 never runs over the empty set, so a warning can come out but no division error.
  const std::string empty = "forall {i in {}} r = 1/0;";
  {
    testsupport::VerboseGuard quiet(0);
    EXPECT_EQ(m.warnings(fixed), "");
    EXPECT_EQ(m.warnings(empty), "");
    EXPECT_EQ(m.warnings("r = sum {i in 1 .. 3 with i > 3} i + prod {i in {1} with i > 1} : i;"),
              "");
  }
  testsupport::VerboseGuard loud(1);
  const std::string warned = m.warnings(fixed);
  EXPECT_EQ(m.number("r"), 2);
  const std::string line = "Warning: indexing tuple is fixed\n";
  // A match at position 0 makes the warning the first line, and no match from position 1 on shows
  // it is not repeated.
  EXPECT_EQ(warned.find(line), 0u) << warned;
  EXPECT_EQ(warned.find(line, 1), std::string::npos) << warned;
  EXPECT_NE(warned.find("Warning:  203 suppressed 1 further message(s)"), std::string::npos);
  // A loop over {} runs nothing.
  EXPECT_EQ(m.warnings(empty).find("Warning: generate empty index as index set\n"), 0u);
  // Sums and products over nothing are quiet.
  EXPECT_EQ(m.warnings("r = sum {i in 1 .. 3 with i > 3} i + prod {i in {1} with i > 1} : i;"), "");
  // An empty sum 0 plus an empty product 1 gives r = 1.
  EXPECT_EQ(m.number("r"), 1);
  EXPECT_EQ(m.warnings("r = min {i in 1 .. 3 with i > 3} i;")
                .find("Warning: minimizing over empty set, zero assumed\n"),
            0u);
}

// The inner loop adds 10 + 20 = 30 for each of the two outer members, 60 in all, and after it the
// outer i is seen again, adding 1000 + 2000.
TEST(IndexSets, InnerIndicesHideOuterOnes) {
  ModelText m;
  m.run("s = 0; forall {i in {1, 2}} { forall {i in {10, 20}} s = s + i; s = s + 1000 * i; }");
  EXPECT_EQ(m.number("s"), 60 + 3000);
  // A later part names an index bound outside: it stands for its value.
  m.run("n = 0; forall {j in {1, 2}} n = n + sum {i in {1, 2, 3}, j in {1, 2, 5}} 1;");
  // For each outer j the inner j in {1, 2, 5} matches only that value, so each outer pass counts 3
  // * 1 = 3 members, 6 for both.
  EXPECT_EQ(m.number("n"), 6);
  EXPECT_EQ(m.ws.parser().depth(), 0u);
}

// Hand-built index sets.
struct IdxTrees : testsupport::TreeBuilder {
  // std::get throws std::bad_variant_access if the node evaluates to anything other than an index
  // set.
  core::IdxSetPtr eval(const CodeNodePtr& n) {
    return std::get<core::IdxSetKind>(n->eval()->value);
  }
  // {<1, 2>, <3, 4>, <1, 5>}.
  core::SetPtr pairs() {
    using testsupport::N;
    auto list = std::make_shared<core::List>();
    for (const auto& [a, b] : {std::pair{1, 2}, {3, 4}, {1, 5}})
      list->add(core::List::Tuples, testsupport::T({N(a), N(b)}));
    return core::makeSet(ws, list, 0);
  }
};

// With an empty pattern, the members' components are reached through the names @@1 and @@2, so the
// sum is 1*2 + 3*4 + 1*5 = 19.
TEST(IndexSets, UnnamedIndexSetsBindNumberedNames) {
  IdxTrees b;
  const CodeNodePtr idx =
      b.idxSet(b.node(core::i_tuple_empty), b.pairs(), b.node(core::i_bool_true));
  const CodeNodePtr product = b.node(core::i_expr_mul, {b.local("@@1"), b.local("@@2")});
  EXPECT_EQ(b.node(core::i_expr_sum, {idx, product})->eval()->getNumber(), 2 + 12 + 5);
  EXPECT_EQ(b.eval(idx)->pattern()->toString(), "[@@1, @@2]");
}

// Expansion returns the very set object when the index set is unconditional, and EXPECT_EQ on
// shared pointers checks that identity, not equal contents.
TEST(IndexSets, ExpansionIntoSets) {
  IdxTrees b;
  const core::SetPtr pairs = b.pairs();
  const auto expand = [&](const core::IdxSetPtr& idx) { return core::expandIdxSet(&b.ws, idx); };
  // A constant-true condition shares the set object.
  const core::IdxSetPtr all = b.eval(b.idxSet(b.tuple({b.name("i"), b.name("j")}), pairs,
                                              b.node(core::i_bool_true)));
  EXPECT_TRUE(all->unconditional());
  EXPECT_EQ(expand(all), pairs);
  // The set form of an index set in an expression is its expansion.
  const CodeNodePtr allNode =
      b.idxSet(b.tuple({b.name("i"), b.name("j")}), pairs, b.node(core::i_bool_true));
  const CodeNodePtr setForm = b.node(core::i_set_idxset, {allNode});
  EXPECT_EQ(std::get<core::SetKind>(setForm->eval()->value), pairs);
  // A condition or a fixed component selects members into a new set.
  const CodeNodePtr iIsOne = b.node(core::i_bool_eq, {b.local("i"), b.number(1)});
  const core::IdxSetPtr someI =
      b.eval(b.idxSet(b.tuple({b.name("i"), b.name("j")}), pairs, iIsOne));
  EXPECT_FALSE(someI->unconditional());
  EXPECT_EQ(expand(someI)->toString(1), "Multi: |2|{[1, 2], [1, 5]}");
  const core::IdxSetPtr fixed = b.eval(b.idxSet(b.tuple({b.number(3), b.name("j")}), pairs,
                                                b.node(core::i_bool_true)));
  // A fixed component makes the index set conditional even under a true condition, and only [3, 4]
  // has 3 first.
  EXPECT_FALSE(fixed->unconditional());
  EXPECT_EQ(expand(fixed)->toString(1), "Multi: |2|{[3, 4]}");
  const core::IdxSetPtr none =
      b.eval(b.idxSet(b.tuple({b.name("i"), b.name("j")}), pairs, b.node(core::i_bool_false)));
  EXPECT_EQ(expand(none)->toString(1), "Empty: |2|{}");
  // Sets of dimension 0: the pseudo set keeps its one member, an empty one
  // stays empty.
  const core::IdxSetPtr empty0 =
      b.eval(b.idxSet(b.node(core::i_tuple_empty), std::make_shared<core::SetEmpty>(0),
                      b.node(core::i_bool_false)));
  EXPECT_EQ(expand(empty0)->count, 0);
  EXPECT_EQ(expand(empty0)->dimension, 0);
  // The pseudo set expands to a one-member set of dimension 0 even under a false condition: its
  // text shows no components, while count reports 1.
  const core::IdxSetPtr pseudo =
      b.eval(b.node(core::i_idxset_pseudo_new, {b.node(core::i_bool_false)}));
  EXPECT_EQ(expand(pseudo)->toString(1), "Pseudo: |0|{}");
  EXPECT_EQ(expand(pseudo)->count, 1);
  EXPECT_EQ(b.p().depth(), 0u);
}

}  // namespace
