/*
 * Unit tests for the multi-dimensional set that SetMulti::build makes from a list of tuples. They
 * cover member order, lookup by probe tuple at an offset, fetch by position, pattern iteration and
 * reset, the three duplicate modes with the warning limiter, refused input, copies handed out, and
 * the zero-dimension case. The fixture builds every set in one workspace, whose message counts
 * drive the duplicate warning. The loop helper runs the begin/end iterator protocol the way
 * callers do and collects member texts for comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetMulti.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::ElemPtr;
using core::TuplePtr;
using Texts = std::vector<std::string>;
using testsupport::VerboseGuard;
using testsupport::N;
using testsupport::S;
using testsupport::X;
using testsupport::T;

// Keeps the given order and adds each item as a tuple, so the set sees insertion order as written.
core::ListPtr tuples(const std::vector<TuplePtr>& items) {
  auto list = std::make_shared<core::List>();
  for (const auto& t : items) list->add(core::List::Tuples, t);
  return list;
}

// The loop protocol with a pattern at an offset: member texts in order.
Texts loop(const core::Set& set, const TuplePtr& pattern, int32_t offset = 0) {
  Texts out;
  // newBegin and newEnd return raw iterators owned by the caller; the unique_ptrs delete them.
  std::unique_ptr<core::SetIterator> it(set.newBegin(pattern, offset));
  std::unique_ptr<core::SetIterator> e(set.newEnd(pattern, offset));
  for (; *it != *e; it->next()) {
    TuplePtr t = it->tuple();
    // A null tuple also ends the walk, so an end iterator that is never reached cannot make the
    // loop read past the last match.
    if (!t) break;
    out.push_back(t->toString());
  }
  return out;
}

class SetMultiTest : public testing::Test {
 protected:
  // Mode 2 rejects duplicates and warns, mode 1 drops them silently and mode 0 keeps them, as
  // DuplicateModes checks.
  std::shared_ptr<core::SetMulti> build(const std::vector<TuplePtr>& items, uint32_t mode = 2) {
    return core::SetMulti::build(ws, tuples(items), mode);
  }
  // (b,1), (a,2), (b,2), (a,1)
  std::shared_ptr<core::SetMulti> sample() {
    return build({T({S("b"), N(1)}), T({S("a"), N(2)}), T({S("b"), N(2)}), T({S("a"), N(1)})});
  }

  // Also holds the message counts that limit how often the duplicate warning prints.
  core::Workspace ws{"qiro_default_name"};
};

TEST_F(SetMultiTest, MemberOrderLookupAndFetch) {
  auto set = sample();
  EXPECT_EQ(set->kind, core::SetHead::MultiKind);
  EXPECT_EQ(set->dimension, 2);
  EXPECT_EQ(set->count, 4);
  EXPECT_TRUE(set->isValid());
  // Members group by first component in first-seen order (b before a), then by second component in
  // first-seen order (1 before 2). That gives b1, b2, a1, a2, not insertion order.
  EXPECT_EQ(loop(*set, nullptr), (Texts{"[b, 1]", "[b, 2]", "[a, 1]", "[a, 2]"}));

  EXPECT_EQ(set->indexOf(*T({S("a"), N(1)}), 0), 2);
  EXPECT_EQ(set->indexOfPtr(T({S("b"), N(2)}), 0), 1);
  EXPECT_EQ(set->indexOf(*T({S("c"), N(1)}), 0), -1);
  // The probe is read at its offset.
  EXPECT_EQ(set->indexOf(*T({N(7), S("a"), N(2)}), 1), 3);

  // getTuple writes the member into positions 1 and 2 and leaves positions 0 and 3 as None.
  auto out = core::makeEmptyTuple(4);
  set->getTuple(2, out, 1);
  EXPECT_EQ(out->elems()[1]->getString(), "a");
  EXPECT_EQ(out->elems()[2]->getNumber(), 1);
  EXPECT_EQ(out->elems()[0]->kind(), core::Elem::None);
  EXPECT_EQ(out->elems()[3]->kind(), core::Elem::None);
  EXPECT_EQ(set->tupleAt(3)->toString(), "[a, 2]");
  // Position 4 equals count, one past the last member.
  EXPECT_THROW(set->getTuple(4, out, 0), core::Exception);
}

TEST_F(SetMultiTest, PatternsSelectTheMatchingMembers) {
  auto set = sample();
  struct Case {
    TuplePtr pattern;
    int32_t offset;
    Texts expected;
  } cases[] = {
      {T({S("a"), X("j")}), 0, {"[a, 1]", "[a, 2]"}},
      {T({X("i"), N(3)}), 0, {}},
      {T({S("c"), X("j")}), 0, {}},
      {T({X("i"), N(2)}), 0, {"[b, 2]", "[a, 2]"}},
      {T({S("b"), N(2)}), 0, {"[b, 2]"}},
      {T({S("a"), N(3)}), 0, {}},
      {T({X("i"), X("j")}), 0, {"[b, 1]", "[b, 2]", "[a, 1]", "[a, 2]"}},
      // Offset 2 reads pattern positions 2 and 3 only.
      {T({S("b"), N(2), S("a"), X("j")}), 2, {"[a, 1]", "[a, 2]"}},
      {T({S("b"), X("i"), X("k"), N(1)}), 2, {"[b, 1]", "[a, 1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern->toString() + " at " + std::to_string(c.offset));
    EXPECT_EQ(loop(*set, c.pattern, c.offset), c.expected);
  }

  // A begin iterator walked to the end equals the end iterator; reset goes
  // back to the first match.
  auto pattern = T({X("i"), N(2)});
  std::unique_ptr<core::SetIterator> it(set->newBegin(pattern, 0));
  std::unique_ptr<core::SetIterator> e(set->newEnd(pattern, 0));
  // The end iterator's position is the number of matches: (b, 2) and (a, 2) give 2.
  EXPECT_EQ(e->position, 2);
  EXPECT_EQ(e->tuple(), nullptr);
  // Two steps from the first match reach the end, so both iterators compare equal.
  it->next().next();
  EXPECT_TRUE(*it == *e);
  it->reset();
  EXPECT_EQ(it->tuple()->toString(), "[b, 2]");

  // An end iterator reset to its start reads the matches like a begin.
  auto three = build({T({S("a"), N(1), N(5)}), T({S("b"), N(1), N(5)}), T({S("a"), N(2), N(5)}),
                      T({S("a"), N(1), N(6)})});
  auto bound2 = T({X("x"), S("a"), N(1), X("k")});
  // At offset 1 the pattern reads (a, 1, k), which matches [a, 1, 5] and [a, 1, 6], so the end
  // stands at 2.
  std::unique_ptr<core::SetIterator> end3(three->newEnd(bound2, 1));
  EXPECT_EQ(end3->position, 2);
  end3->reset();
  EXPECT_EQ(end3->tuple()->toString(), "[a, 1, 5]");
  EXPECT_EQ(end3->next().tuple()->toString(), "[a, 1, 6]");
  EXPECT_EQ(end3->next().tuple(), nullptr);
}

// A larger set (hashed component lookups) in three dimensions, inserted out
// of order: every pattern visits exactly the members that match, in member
// order, and every member is found at its own position.
TEST_F(SetMultiTest, PatternSearchAgreesWithAFullScan) {
  // Drops every combination where (i*5 + j*3 + k) % 4 is 0. (i*3) % 7 visits 0, 3, 6, 2, 5, 1, 4,
  // so the first component arrives out of order with 7 distinct values.
  std::vector<TuplePtr> items;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 3; ++k)
        if ((i * 5 + j * 3 + k) % 4 != 0)
          items.push_back(T({N((i * 3) % 7), S(std::string(1, 'a' + j).c_str()), N(k * 10)}));
  auto set = build(items);
  ASSERT_EQ(set->count, static_cast<int64_t>(items.size()));
  // The component sets hold each distinct value once and keep hashed lookups.
  EXPECT_EQ(set->componentSet(0).count, 7);
  // A capacity of 7 shows the component set is sized for its distinct values, not for all items.
  EXPECT_EQ(set->componentSet(0).capacity(), 7);
  EXPECT_TRUE(set->componentSet(0).hasIndex());
  EXPECT_EQ(set->componentSet(2).count, 3);

  std::vector<TuplePtr> members;
  for (int64_t p = 0; p < set->count; ++p) {
    members.push_back(set->tupleAt(p));
    EXPECT_EQ(set->indexOf(*members.back(), 0), p);
  }
  // Each value list includes one absent value (9, "z", 5), so patterns that match nothing are
  // checked too.
  const std::vector<ElemPtr> values0{N(0), N(3), N(6), N(9)};
  const std::vector<ElemPtr> values1{S("a"), S("c"), S("e"), S("z")};
  const std::vector<ElemPtr> values2{N(0), N(20), N(5)};
  // Bit c of mask fixes component c to a value, or leaves it a free name. The 8 masks cover every
  // mix of bound and free components.
  for (int mask = 0; mask < 8; ++mask) {
    for (const auto& v0 : values0)
      for (const auto& v1 : values1)
        for (const auto& v2 : values2) {
          const ElemPtr p0 = mask & 1 ? v0 : X("i");
          const ElemPtr p1 = mask & 2 ? v1 : X("j");
          const ElemPtr p2 = mask & 4 ? v2 : X("k");
          Texts expected;
          for (const auto& m : members) {
            bool match = true;
            const ElemPtr ps[] = {p0, p1, p2};
            // A name element is free and matches any member value; every other element must
            // compare equal.
            for (int c = 0; c < 3; ++c)
              if (ps[c]->kind() != core::Elem::Name)
                match = match && core::Elem::compare(*ps[c], *m->elems()[c]) == 0;
            if (match) expected.push_back(m->toString());
          }
          auto pattern = T({p0, p1, p2});
          ASSERT_EQ(loop(*set, pattern), expected) << pattern->toString();
        }
  }
}

TEST_F(SetMultiTest, NoMemberUnlessAllComponentsMatchTogether) {
  auto set = build({T({S("a"), N(3)}), T({S("b"), N(1)})});
  // Both b and 3 occur as components, but never in the same member.
  EXPECT_EQ(set->indexOf(*T({S("b"), N(3)}), 0), -1);
  EXPECT_EQ(set->indexOf(*T({S("b"), N(1)}), 0), 1);
}

TEST_F(SetMultiTest, DuplicateModes) {
  const auto twice = [] { return std::vector<TuplePtr>{T({S("a"), N(1)}), T({S("a"), N(1)})}; };
  // Verbose level 1 lets the warning print, and resetting the counts starts the limiter fresh for
  // this test.
  VerboseGuard loud(1);
  ws.resetMessageCounts();

  testing::internal::CaptureStderr();
  auto keep = build(twice(), 0);
  auto silent = build(twice(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(keep->count, 2);
  EXPECT_EQ(loop(*keep, nullptr), (Texts{"[a, 1]", "[a, 1]"}));
  // With duplicates kept, lookup answers the first of the equal members.
  EXPECT_EQ(keep->indexOf(*T({S("a"), N(1)}), 0), 0);
  EXPECT_EQ(silent->count, 1);

  testing::internal::CaptureStderr();
  auto warned = build(twice(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: duplicate element [a, 1] for set rejected.\n");
  EXPECT_EQ(warned->count, 1);

  // The limiter allows message 164 once per statement at verbose 1.
  testing::internal::CaptureStderr();
  build(twice(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SetMultiTest, BadInputIsRefused) {
  for (uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    try {
      // The two tuples disagree on which components are numbers and which are strings, and every
      // mode refuses this with TypeError.
      build({T({N(1), S("a")}), T({S("b"), N(2)})}, mode);
      ADD_FAILURE() << "mixed component alternatives were accepted";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), core::TypeError);
    }
  }

  const auto expectMismatch = [](auto&& f) {
    try {
      f();
      ADD_FAILURE() << "no error";
    } catch (const core::Exception& e) {
      EXPECT_STREQ(e.what(), "IndexError: tuple dimension mismatch");
    }
  };
  expectMismatch([&] { build({T({S("a"), N(1)}), T({S("b"), N(2), N(3)})}); });
  // Mode 0 keeps duplicates but still checks that dimensions match.
  expectMismatch([&] { build({T({S("a"), N(1)}), T({S("b")})}, 0); });
  auto set = sample();
  expectMismatch([&] { set->indexOf(*T({S("a")}), 0); });
  // Offset 1 leaves only one element of a two-element probe for a set of dimension 2.
  expectMismatch([&] { set->indexOf(*T({S("a"), N(1)}), 1); });
  // At offset 2 the three-element pattern leaves one element for two components. The delete frees
  // the iterator if one is returned.
  expectMismatch([&] { delete set->newBegin(T({N(0), N(0), S("a")}), 2); });
  expectMismatch([&] { delete set->newEnd(T({X("i"), X("j")}), 1); });

  // Items that are neither tuples nor entries.
  auto list = tuples({T({S("a"), N(1)})});
  // An Elems item mixed into a list of Tuples items.
  list->add(core::List::Elems, S("b"));
  EXPECT_THROW(core::SetMulti::build(ws, list, 0), core::Exception);
}

TEST_F(SetMultiTest, HandedOutTuplesAreCopies) {
  auto set = sample();
  auto it = set->begin(nullptr);
  TuplePtr t = it->tuple();
  // The returned accessors are writable references into the handed-out tuple.
  t->elems()[0]->getString() = "zz";
  t->elems()[1]->getNumber() = 99;
  auto out = core::makeEmptyTuple(2);
  set->getTuple(0, out, 0);
  out->elems()[0]->getString() = "yy";
  // Neither the iterator's tuple nor the fetched copy reached the stored members.
  EXPECT_EQ(loop(*set, nullptr), (Texts{"[b, 1]", "[b, 2]", "[a, 1]", "[a, 2]"}));
  EXPECT_EQ(set->indexOf(*T({S("b"), N(1)}), 0), 0);
}

TEST_F(SetMultiTest, EmptyFirstTupleGivesAnInvalidSetOfDimensionZero) {
  // Mode 1 drops the second empty tuple as a duplicate, leaving one member of dimension 0.
  auto set = build({T({}), T({})}, 1);
  EXPECT_EQ(set->dimension, 0);
  EXPECT_EQ(set->count, 1);
  EXPECT_FALSE(set->isValid());
  EXPECT_EQ(set->indexOf(*T({}), 0), 0);
  // A member with no components prints as an empty string.
  EXPECT_EQ(loop(*set, nullptr), (Texts{""}));
}

}  // namespace
