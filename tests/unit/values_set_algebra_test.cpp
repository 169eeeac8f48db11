/*
 * Tests set construction and set algebra through a Workspace. makeSet picks the set class from a
 * list of elements or tuples. The union, difference, intersection, symmetric difference,
 * projection, subset enumeration and comparison results are checked through their printed text.
 * text() prints at level 1, which adds the class name and dimension, e.g. "List: |1|{1, 2, 3}". A
 * comparison of sets of different dimensions writes a warning to stderr at verbose level 1 but not
 * at 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetList.h"
#include "Core/values/SetMulti.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SetRange.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::ElemPtr;
using core::SetPtr;
using core::TuplePtr;
using testsupport::VerboseGuard;
using testsupport::N;
using testsupport::S;
using testsupport::T;

class SetAlgebraTest : public testing::Test {
 protected:
  // mode is passed straight to makeSet; with mode 1, a repeated tuple is kept once, as
  // FactoryPicksTheSetClass shows.
  SetPtr elems(const std::vector<ElemPtr>& items, uint32_t mode = 2) {
    auto list = std::make_shared<core::List>();
    for (const auto& e : items) list->add(core::List::Elems, e);
    return core::makeSet(ws, list, mode);
  }
  SetPtr tuples(const std::vector<TuplePtr>& items, uint32_t mode = 2) {
    auto list = std::make_shared<core::List>();
    for (const auto& t : items) list->add(core::List::Tuples, t);
    return core::makeSet(ws, list, mode);
  }
  SetPtr numbers(std::vector<double> xs) {
    std::vector<ElemPtr> items;
    for (double x : xs) items.push_back(N(x));
    return elems(items);
  }
  // (1,s), (2,s)
  SetPtr pairs() { return tuples({T({N(1), S("s")}), T({N(2), S("s")})}); }

  // Each test gets a new workspace, since gtest builds a new fixture for every test.
  core::Workspace ws{"qiro_default_name"};
};

std::string text(const SetPtr& s) { return s->toString(1); }

TEST_F(SetAlgebraTest, FactoryPicksTheSetClass) {
  // One-dimensional members, whether bare numbers or one-element tuples, give a list set, while
  // two-element tuples give a multi set.
  EXPECT_EQ(numbers({3, 1})->kind, core::SetHead::ListKind);
  EXPECT_EQ(tuples({T({N(1)}), T({N(2)})})->kind, core::SetHead::ListKind);
  EXPECT_EQ(pairs()->kind, core::SetHead::MultiKind);
  // The repeated (1) is kept once, and the set prints as one-dimensional though it was built from
  // tuples.
  EXPECT_EQ(text(tuples({T({N(1)}), T({N(2)}), T({N(1)})}, 1)), "List: |1|{1, 2}");

  try {
    // An empty list is refused with a ValueError that mentions "empty". A null list and a list
    // holding a list are refused too.
    core::makeSet(ws, std::make_shared<core::List>(), 2);
    ADD_FAILURE() << "empty list accepted";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::ValueError);
    EXPECT_NE(e.message().find("empty"), std::string::npos);
  }
  EXPECT_THROW(core::makeSet(ws, nullptr, 2), core::Exception);
  // The string "1" and the number 1 read apart in the type error.
  testsupport::expectError([&] { elems({N(1), S("1")}); }, core::TypeError,
                           "TypeError: comparison of elements with different types [\"1\"] "
                           "and [1]");
  auto nested = core::List::fromList(std::make_shared<core::List>());
  EXPECT_THROW(core::makeSet(ws, nested, 2), core::Exception);
}

TEST_F(SetAlgebraTest, OperatorsTable) {
  auto a = numbers({1, 2});
  auto b = numbers({2, 3});
  auto empty1 = std::make_shared<core::SetEmpty>(1);
  struct Case {
    const char* name;
    SetPtr result;
    std::string expected;
  } cases[] = {
      {"a | b", core::setUnion(ws, a, b), "List: |1|{1, 2, 3}"},
      {"b | a", core::setUnion(ws, b, a), "List: |1|{2, 3, 1}"},
      {"a - b", core::setMinus(ws, a, b), "List: |1|{1}"},
      {"a & b", core::setIntersect(ws, a, b), "List: |1|{2}"},
      {"a ^ b", core::setSymDiff(ws, a, b), "List: |1|{1, 3}"},
      {"a - a", core::setMinus(ws, a, a), "Empty: |1|{}"},
      {"pairs - pairs", core::setMinus(ws, pairs(), pairs()), "Empty: |2|{}"},
      {"empty1 - pairs", core::setMinus(ws, empty1, pairs()), "Empty: |2|{}"},
      {"empty1 | pairs", core::setUnion(ws, empty1, pairs()), "Multi: |2|{[1, \"s\"], [2, \"s\"]}"},
      {"{1} & {2}", core::setIntersect(ws, numbers({1}), numbers({2})), "Empty: |1|{}"},
      {"range & list", core::setIntersect(ws, std::make_shared<core::SetRange>(1, 5, 1), b),
       "List: |1|{2, 3}"},
      {"pairs ^ (2,s),(3,t)",
       core::setSymDiff(ws, pairs(), tuples({T({N(2), S("s")}), T({N(3), S("t")})})),
       "Multi: |2|{[1, \"s\"], [3, \"t\"]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(c.result), c.expected);
  }
  // Disjoint operands give an empty set, never a list set without members.
  EXPECT_EQ(core::setIntersect(ws, numbers({1}), numbers({2}))->kind, core::SetHead::EmptyKind);
  // Operands that both have members must agree in dimension.
  EXPECT_THROW(core::setUnion(ws, a, pairs()), core::Exception);
}

TEST_F(SetAlgebraTest, Projection) {
  // Capture starts before the verbose level is raised to 3, and projection must still print
  // nothing.
  testing::internal::CaptureStderr();
  VerboseGuard loud(3);
  // Positions are 1-based: 2 picks the second component, and the two equal results "s" merge into
  // one member.
  auto on2 = core::setProject(ws, pairs(), T({N(2)}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(text(on2), "List: |1|{\"s\"}");
  // 1.9 counts as position 1, and components come out in the order given, so "s" is first. A
  // position may repeat, as [1, 1] shows below.
  EXPECT_EQ(text(core::setProject(ws, pairs(), T({N(2), N(1.9)}))),
            "Multi: |2|{[\"s\", 1], [\"s\", 2]}");
  EXPECT_EQ(text(core::setProject(ws, pairs(), T({N(1), N(1)}))), "Multi: |2|{[1, 1], [2, 2]}");
  // Projecting an empty set yields an empty set whose dimension is the number of positions.
  EXPECT_EQ(text(core::setProject(ws, std::make_shared<core::SetEmpty>(3), T({N(1), N(3)}))),
            "Empty: |2|{}");

  // 0 and 3 lie outside 1..2, a string is no position, and an empty position list is refused.
  for (const auto& bad : {T({N(0)}), T({N(3)}), T({S("1")}), T({})}) {
    SCOPED_TRACE(bad->toString());
    EXPECT_THROW(core::setProject(ws, pairs(), bad), core::Exception);
  }
}

std::vector<std::string> entryTexts(const core::ListPtr& list) {
  std::vector<std::string> out;
  // Each item of the result list is an entry; toString(2) prints its number, then its set at level
  // 1.
  for (const auto& item : *list) out.push_back(std::get<core::EntryPtr>(item)->toString(2));
  return out;
}

TEST_F(SetAlgebraTest, SubsetsAndPowerSet) {
  auto abc = elems({S("a"), S("b"), S("c")});
  core::ListPtr out;
  int64_t counter = 0;
  // Choosing 2 of 3 members yields 3 subsets. The call creates out, and counter both counts the
  // subsets and numbers the entries from 0.
  core::setSubsets(ws, abc, 2, out, counter);
  EXPECT_EQ(counter, 3);
  EXPECT_TRUE(out->isEntryList());
  // Within each subset the later member prints first, following the position pairs stepCombination
  // produces.
  EXPECT_EQ(entryTexts(out), (std::vector<std::string>{
                                 "0: List: |1|{\"b\", \"a\"}",
                                 "1: List: |1|{\"c\", \"a\"}",
                                 "2: List: |1|{\"c\", \"b\"}",
                             }));

  core::ListPtr power;
  counter = 0;
  auto ab = elems({S("a"), S("b")});
  // Calls for k = 0, 1 and 2 append to one list while counter keeps counting, so the entries run 0
  // to 3 and k = 0 adds the empty set.
  for (int32_t k = 0; k <= 2; ++k) core::setSubsets(ws, ab, k, power, counter);
  EXPECT_EQ(counter, 4);
  EXPECT_EQ(entryTexts(power), (std::vector<std::string>{
                                   "0: Empty: |1|{}",
                                   "1: List: |1|{\"a\"}",
                                   "2: List: |1|{\"b\"}",
                                   "3: List: |1|{\"b\", \"a\"}",
                               }));

  // The colexicographic order of position pairs for n = 4, k = 2.
  int32_t c[2] = {1, 0};
  std::vector<std::pair<int, int>> seen{{1, 0}};
  while (!core::stepCombination(c, 4, 2, 0)) seen.emplace_back(c[0], c[1]);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {3, 2}}));

  // k larger than the set or negative is refused.
  EXPECT_THROW(core::setSubsets(ws, ab, 3, power, counter), core::Exception);
  EXPECT_THROW(core::setSubsets(ws, ab, -1, power, counter), core::Exception);
}

TEST_F(SetAlgebraTest, SubsetAndEquality) {
  auto empty2 = std::make_shared<core::SetEmpty>(2);
  auto one = numbers({1});
  // An empty set counts as a subset of either set, whatever its dimension.
  EXPECT_TRUE(core::setIsSubset(ws, empty2, one));
  EXPECT_TRUE(core::setIsSubset(ws, std::make_shared<core::SetEmpty>(1), pairs()));
  EXPECT_TRUE(core::setEquals(ws, numbers({1, 2}), numbers({2, 1})));
  EXPECT_FALSE(core::setEquals(ws, numbers({1, 2}), numbers({2, 3})));
  EXPECT_TRUE(core::setIsProperSubset(ws, one, numbers({2, 1})));
  EXPECT_FALSE(core::setIsProperSubset(ws, numbers({1, 2}), numbers({2, 1})));
  EXPECT_FALSE(core::setIsSubset(ws, numbers({1, 2}), one));
  // A range set works as the left operand, and member order does not matter, as in the equality
  // checks above.
  EXPECT_TRUE(core::setIsSubset(ws, std::make_shared<core::SetRange>(2, 3, 1), numbers({3, 2, 1})));

  {
    VerboseGuard quiet(0);
    testing::internal::CaptureStderr();
    // Sets of different dimensions make setIsSubset false rather than throwing, and at verbose
    // level 0 nothing is printed.
    EXPECT_FALSE(core::setIsSubset(ws, one, pairs()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  VerboseGuard loud(1);
  ws.resetMessageCounts();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(core::setIsSubset(ws, one, pairs()));
  // At level 1 the warning line is followed by both sets in level-1 text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: comparison of different dimension sets.\n"
            "List: |1|{1}\n"
            "Multi: |2|{[1, \"s\"], [2, \"s\"]}\n");
}

TEST_F(SetAlgebraTest, Texts) {
  EXPECT_EQ(text(numbers({1, 2, 3})), "List: |1|{1, 2, 3}");
  EXPECT_EQ(text(std::make_shared<core::SetEmpty>(2)), "Empty: |2|{}");
  EXPECT_EQ(text(core::makeSetPseudo()), "Pseudo: |0|{}");
  EXPECT_EQ(text(std::make_shared<core::SetRange>(1, 3, 1)), "Range: |1|{1, 2, 3}");
  EXPECT_EQ(text(elems({S("x")})), "List: |1|{\"x\"}");

  // At level 2 a range prints at most five members followed by "...". 1..5 gets the ellipsis
  // although nothing is left out, while level 0 prints all of 1..4.
  EXPECT_EQ(std::make_shared<core::SetRange>(1, 7, 1)->toString(2), "{1, 2, 3, 4, 5...}");
  EXPECT_EQ(std::make_shared<core::SetRange>(1, 5, 1)->toString(2), "{1, 2, 3, 4, 5...}");
  EXPECT_EQ(std::make_shared<core::SetRange>(1, 4, 1)->toString(0), "{1, 2, 3, 4}");
  EXPECT_EQ(std::make_shared<core::SetEmpty>(1)->toString(2), "{}");
  // Level 2 leaves strings unquoted and shows no class name or dimension.
  EXPECT_EQ(pairs()->toString(2), "{[1, s], [2, s]}");
}

}  // namespace
