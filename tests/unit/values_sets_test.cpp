#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetList.h"
#include "Core/values/SetProd.h"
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
using Texts = std::vector<std::string>;
using testsupport::VerboseGuard;
using testsupport::N;
using testsupport::S;
using testsupport::X;
using testsupport::T;

// The loop every interpreter instruction runs: member texts in visiting order.
Texts loop(const core::Set& set, const TuplePtr& pattern) {
  Texts out;
  auto it = set.begin(pattern);
  auto e = set.end(pattern);
  for (; *it != *e; it->next()) {
    TuplePtr t = it->tuple();
    if (!t) break;
    out.push_back(t->toString());
  }
  return out;
}

// Every member fetched by position.
Texts byPosition(const core::Set& set) {
  Texts out;
  for (int64_t p = 0; p < set.count; ++p) {
    auto t = core::makeEmptyTuple(set.dimension);
    set.getTuple(p, t, 0);
    out.push_back(t->toString());
  }
  return out;
}

std::shared_ptr<core::SetList> listSet(core::Workspace& ws, const std::vector<ElemPtr>& elems,
                                       uint32_t mode = 1) {
  auto set = std::make_shared<core::SetList>(static_cast<int32_t>(elems.size()));
  for (const auto& e : elems) set->add(ws, e, mode);
  return set;
}

SetPtr range(int32_t b, int32_t e, int32_t s) { return std::make_shared<core::SetRange>(b, e, s); }

class SetsTest : public testing::Test {
 protected:
  core::Workspace ws{"qiro_default_name"};
};

// One set of each class with and without patterns: members in order, the
// loop stopping on an empty tuple, and next past the end.
TEST_F(SetsTest, IterationProtocolTable) {
  const SetPtr empty = std::make_shared<core::SetEmpty>(3);
  const SetPtr pseudo = core::makeSetPseudo();
  const SetPtr list = listSet(ws, {N(3), N(1), N(2)});
  const SetPtr r = range(1, 10, 3);
  const SetPtr prod = std::make_shared<core::SetProd>(listSet(ws, {N(1), N(2)}), range(0, 2, 1));
  struct Case {
    const char* name;
    SetPtr set;
    TuplePtr pattern;
    Texts members;
  };
  const std::vector<Case> cases = {
      {"empty", empty, nullptr, {}},
      {"empty/pattern", empty, T({X("i"), N(1), X("k")}), {}},
      {"pseudo", pseudo, nullptr, {""}},
      {"pseudo/pattern", pseudo, T({N(5)}), {""}},
      {"list", list, nullptr, {"3", "1", "2"}},
      {"list/free", list, T({X("i")}), {"3", "1", "2"}},
      {"list/bound", list, T({N(1)}), {"1"}},
      {"list/absent", list, T({N(7)}), {}},
      {"range", r, nullptr, {"1", "4", "7", "10"}},
      {"range/free", r, T({X("i")}), {"1", "4", "7", "10"}},
      {"range/bound", r, T({N(7)}), {"7"}},
      {"range/off-step", r, T({N(8)}), {}},
      {"range/string", r, T({S("7")}), {}},
      {"prod", prod, nullptr, {"[1, 0]", "[1, 1]", "[1, 2]", "[2, 0]", "[2, 1]", "[2, 2]"}},
      {"prod/free", prod, T({X("i"), X("j")}),
       {"[1, 0]", "[1, 1]", "[1, 2]", "[2, 0]", "[2, 1]", "[2, 2]"}},
      {"prod/(i,1)", prod, T({X("i"), N(1)}), {"[1, 1]", "[2, 1]"}},
      {"prod/(2,j)", prod, T({N(2), X("j")}), {"[2, 0]", "[2, 1]", "[2, 2]"}},
      {"prod/(i,7)", prod, T({X("i"), N(7)}), {}},
      {"prod/(2,1)", prod, T({N(2), N(1)}), {"[2, 1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.set->isValid());
    EXPECT_EQ(loop(*c.set, c.pattern), c.members);

    // A begin and an end iterator carry the same range; begin equals end
    // exactly when nothing matches.
    auto it = c.set->begin(c.pattern);
    auto e = c.set->end(c.pattern);
    EXPECT_EQ(it->end - it->start, static_cast<int64_t>(c.members.size()));
    EXPECT_EQ(it->start, e->start);
    EXPECT_EQ(it->end, e->end);
    EXPECT_EQ(*it == *e, c.members.empty());

    // Equal but distinct pattern tuples make equal iterators.
    if (c.pattern) {
      auto e2 = c.set->end(core::makeTuple(*c.pattern));
      EXPECT_TRUE(*e == *e2);
      auto noPattern = c.set->end(nullptr);
      EXPECT_FALSE(*e == *noPattern);
    }

    // Against an end iterator it can never equal, the loop ends on the empty
    // tuple after the last member.
    const TuplePtr other = T({X("a"), X("b"), X("c"), X("d")});
    Texts seen;
    auto it2 = c.set->begin(c.pattern);
    auto never = c.set->end(other);
    for (int guard = 0; *it2 != *never && guard < 100; it2->next(), ++guard) {
      TuplePtr t = it2->tuple();
      if (!t) break;
      seen.push_back(t->toString());
    }
    EXPECT_EQ(seen, c.members);

    // next past the end keeps counting (the empty set's iterator stands
    // still) and still yields no member.
    const int64_t atEnd = e->position;
    e->next();
    EXPECT_EQ(e->position, c.set->kind == core::SetHead::EmptyKind ? atEnd : atEnd + 1);
    if (c.set->kind != core::SetHead::EmptyKind) {
      EXPECT_FALSE(e->tuple());
      auto fresh = c.set->end(c.pattern);
      EXPECT_FALSE(*e == *fresh);
    }
  }
}

TEST_F(SetsTest, PseudoSetYieldsOneEmptyTupleAgainAfterReset) {
  const SetPtr pseudo = core::makeSetPseudo();
  EXPECT_EQ(pseudo->dimension, 0);
  EXPECT_EQ(pseudo->count, 1);
  EXPECT_EQ(pseudo->kind, core::SetHead::PseudoKind);
  auto it = pseudo->begin(T({N(3)}));
  auto e = pseudo->end(nullptr);  // the pattern differs: compare positions by hand
  TuplePtr t = it->tuple();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 0);
  it->next();
  EXPECT_EQ(it->position, e->position);
  EXPECT_FALSE(it->tuple());
  it->reset();
  ASSERT_TRUE(it->tuple());
  EXPECT_EQ(it->tuple()->size(), 0);

  EXPECT_EQ(pseudo->indexOf(core::Tuple(), 0), 0);
  EXPECT_EQ(pseudo->indexOf(*T({S("x"), N(1)}), 1), 0);
  auto out = T({N(9)});
  pseudo->getTuple(0, out, 0);
  EXPECT_EQ(out->toString(), "9");
}

TEST_F(SetsTest, EmptySetRefusesMemberFetchAndFindsNothing) {
  core::SetEmpty empty(3);
  EXPECT_EQ(empty.dimension, 3);
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.kind, core::SetHead::EmptyKind);
  EXPECT_EQ(empty.indexOf(*T({N(1), N(2), N(3)}), 0), -1);
  EXPECT_EQ(empty.indexOfPtr(nullptr, 0), -1);
  try {
    empty.getTuple(0, core::makeEmptyTuple(3), 0);
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::FatalError);
    EXPECT_EQ(e.message(), "internal_error: set_empty_get_tuple called");
  }
  // The process goes on: the set is still usable.
  EXPECT_EQ(loop(empty, nullptr), Texts{});
}

TEST_F(SetsTest, ListSetDuplicateModes) {
  VerboseGuard v(0);
  const std::vector<ElemPtr> in = {N(3), N(1), N(3), N(2)};
  auto keepAll = listSet(ws, in, 0);
  EXPECT_EQ(keepAll->count, 4);
  EXPECT_EQ(byPosition(*keepAll), (Texts{"3", "1", "3", "2"}));
  for (uint32_t mode : {1u, 2u}) {
    auto s = listSet(ws, in, mode);
    EXPECT_EQ(s->count, 3) << mode;
    EXPECT_EQ(s->capacity(), 4) << mode;
    EXPECT_EQ(byPosition(*s), (Texts{"3", "1", "2"})) << mode;
    EXPECT_EQ(loop(*s, nullptr), (Texts{"3", "1", "2"})) << mode;
  }
  // add answers the position of the stored or the existing member.
  core::SetList s(3);
  EXPECT_EQ(s.add(ws, N(5), 1), 0);
  EXPECT_EQ(s.add(ws, N(6), 1), 1);
  EXPECT_EQ(s.add(ws, N(5), 1), 0);
  EXPECT_EQ(s.count, 2);
}

TEST_F(SetsTest, ListSetDuplicateWarningFollowsTheLimiter) {
  const std::string line = "Warning: duplicate element 3when add it into set. discard.\n";
  struct Case {
    int verbose;
    int linesFirst;   // first statement: two repeats of 3
    int linesSecond;  // next statement: one repeat
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 1, 1}, Case{3, 2, 1}}) {
    VerboseGuard v(c.verbose);
    core::Workspace w("m");
    testing::internal::CaptureStderr();
    listSet(w, {N(3), N(1), N(3), N(2), N(3)}, 2);
    std::string out = testing::internal::GetCapturedStderr();
    std::string expected;
    for (int i = 0; i < c.linesFirst; ++i) expected += line;
    EXPECT_EQ(out, expected) << c.verbose;
    EXPECT_EQ(w.messageCount(164), 2u);

    w.resetMessageCounts();
    testing::internal::CaptureStderr();
    listSet(w, {N(3), N(3)}, 2);
    out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, c.linesSecond ? line : "") << c.verbose;

    // Mode 1 drops silently and counts nothing.
    w.resetMessageCounts();
    testing::internal::CaptureStderr();
    listSet(w, {N(3), N(3)}, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(w.messageCount(164), 0u);
  }
  VerboseGuard v(1);
  testing::internal::CaptureStderr();
  listSet(ws, {S("ab"), S("ab")}, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: duplicate element \"ab\"when add it into set. discard.\n");
}

TEST_F(SetsTest, ListSetLookupByScanAndByHash) {
  for (int n : {12, 13}) {
    SCOPED_TRACE(n);
    std::vector<ElemPtr> elems;
    for (int i = 0; i < n; ++i) elems.push_back(N(i));  // 0.0 is the first member
    auto s = listSet(ws, elems, 1);
    EXPECT_EQ(s->hasIndex(), n > 12);
    EXPECT_EQ(s->find(N(-0.0)), 0);
    EXPECT_EQ(s->indexOf(*T({N(-0.0)}), 0), 0);
    EXPECT_EQ(s->find(N(n - 1)), n - 1);
    EXPECT_EQ(s->indexOf(*T({S("x"), N(7)}), 1), 7);
    EXPECT_EQ(s->find(N(n)), -1);
    EXPECT_EQ(loop(*s, T({N(-0.0)})), Texts{"0"});
    // Adding -0.0 in a checking mode finds 0.0.
    EXPECT_EQ(s->add(ws, N(-0.0), 1), 0);
  }
  auto strings = listSet(ws, {S("a"), S("b")}, 1);
  EXPECT_EQ(strings->find(S("b")), 1);
  EXPECT_EQ(strings->find(S("c")), -1);
}

// Numbers compare exactly, so a lookup gives the same answer whether the set
// scans its members (up to 12) or hashes them (from 13 on). No key is
// infinite or NaN: such a member is refused.
TEST_F(SetsTest, NumberMembershipDoesNotDependOnTheSize) {
  const double denormal = 5e-324;
  struct Probe {
    const char* what;
    double probe;
    int member;  // position among the members below, or -1
  };
  // Members 0..7, then fillers up to the size.
  const std::vector<double> members = {0.3,     0.1 + 0.2, DBL_MIN, denormal,
                                       DBL_MAX, -DBL_MAX,  1e300,   0.0};
  const std::vector<Probe> probes = {
      {"0.3", 0.3, 0},
      {"0.1+0.2 apart from 0.3", 0.1 + 0.2, 1},
      {"a number between", 0.3 + 1e-16, -1},
      {"DBL_MIN", DBL_MIN, 2},
      {"the smallest denormal", denormal, 3},
      {"another denormal", 2 * denormal, -1},
      {"the largest double", DBL_MAX, 4},
      {"the lowest double", -DBL_MAX, 5},
      {"infinity is no largest double", INFINITY, -1},
      {"NaN", NAN, -1},
      {"1e300", 1e300, 6},
      {"-0.0", -0.0, 7},
  };
  for (int size : {5, 12, 13, 1000}) {
    SCOPED_TRACE(size);
    std::vector<ElemPtr> elems;
    for (int i = 0; i < size; ++i)
      elems.push_back(N(i < static_cast<int>(members.size()) ? members[i] : 1000.0 + i));
    auto s = listSet(ws, elems, 1);
    EXPECT_EQ(s->hasIndex(), size > 12);
    for (const auto& p : probes) {
      const bool held = p.member >= 0 && p.member < size;
      EXPECT_EQ(s->find(N(p.probe)), held ? p.member : -1) << p.what;
    }
    for (const double x : {INFINITY, -INFINITY, NAN})
      EXPECT_THROW(s->add(ws, N(x), 1), core::Exception) << x;
    EXPECT_EQ(s->count, size);
  }
}

TEST_F(SetsTest, ListSetMixedAlternatives) {
  EXPECT_THROW(
      {
        try {
          listSet(ws, {N(1), S("a")}, 1);
        } catch (const core::Exception& e) {
          EXPECT_EQ(e.code(), core::TypeError);
          throw;
        }
      },
      core::Exception);
  EXPECT_THROW(listSet(ws, {N(1), S("a")}, 2), core::Exception);
  auto s = listSet(ws, {N(1), S("a")}, 0);
  EXPECT_EQ(s->count, 2);
  EXPECT_EQ(byPosition(*s), (Texts{"1", "a"}));
  // A pattern element of another alternative fails the lookup the same way.
  auto numbers = listSet(ws, {N(1), N(2)}, 1);
  EXPECT_THROW(numbers->begin(T({S("a")})), core::Exception);
}

TEST_F(SetsTest, ListSetBuildersAndCopies) {
  VerboseGuard v(0);
  auto elems = core::List::fromElem(N(4));
  elems->add(core::List::Elems, N(5));
  elems->add(core::List::Elems, N(4));
  auto s = core::SetList::fromElems(ws, elems, 2);
  EXPECT_EQ(s->capacity(), 3);
  EXPECT_EQ(byPosition(*s), (Texts{"4", "5"}));

  auto tuples = core::List::fromTuple(T({S("a"), N(1)}));
  tuples->add(core::List::Tuples, T({S("b")}));
  auto t = core::SetList::fromTuples(ws, tuples, 1);
  EXPECT_EQ(byPosition(*t), (Texts{"a", "b"}));

  // Items of the wrong kind and empty tuples are refused.
  EXPECT_THROW(core::SetList::fromTuples(ws, elems, 1), core::Exception);
  EXPECT_THROW(core::SetList::fromElems(ws, tuples, 1), core::Exception);
  auto emptyTuple = core::List::fromTuple(core::makeEmptyTuple(0));
  EXPECT_THROW(core::SetList::fromTuples(ws, emptyTuple, 1), core::Exception);

  // The set owns copies: what goes in or comes out can change freely.
  ElemPtr x = N(8);
  core::SetList own(2);
  own.add(ws, x, 1);
  x->getNumber() = 9;
  auto it = own.begin(nullptr);
  it->tuple()->get(0)->getNumber() = 10;
  auto out = core::makeEmptyTuple(1);
  own.getTuple(0, out, 0);
  out->get(0)->getNumber() = 11;
  EXPECT_EQ(byPosition(own), Texts{"8"});
}

TEST_F(SetsTest, PositionsAndPatternsOutsideTheSetAreRefused) {
  auto list = listSet(ws, {N(1), N(2)});
  auto out = core::makeEmptyTuple(1);
  EXPECT_THROW(list->getTuple(2, out, 0), core::Exception);
  EXPECT_THROW(list->getTuple(-1, out, 0), core::Exception);
  EXPECT_THROW(range(1, 3, 1)->getTuple(3, out, 0), core::Exception);
  auto prod = std::make_shared<core::SetProd>(list, std::make_shared<core::SetEmpty>(1));
  EXPECT_THROW(prod->getTuple(0, core::makeEmptyTuple(2), 0), core::Exception);

  // Probe tuples and patterns too short for the set at the offset.
  try {
    list->indexOf(*T({N(1)}), 1);
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::IndexError);
  }
  EXPECT_THROW(list->indexOfPtr(nullptr, 0), core::Exception);
  EXPECT_THROW(list->begin(core::makeEmptyTuple(0)), core::Exception);
  auto pair = std::make_shared<core::SetProd>(list, list);
  EXPECT_THROW(pair->begin(T({X("i")})), core::Exception);
}

TEST_F(SetsTest, RangeTable) {
  struct Case {
    int32_t b, e, s;
    Texts members;
  };
  const Case cases[] = {
      {1, 10, 3, {"1", "4", "7", "10"}}, {1, 10, 4, {"1", "5", "9"}},
      {10, 1, -3, {"10", "7", "4", "1"}}, {5, 5, 1, {"5"}},
      {5, 5, -1, {"5"}},                  {0, -1, 1, {}},
      {5, 1, 2, {}},                      {1, 5, -1, {}},
      {-3, 3, 2, {"-3", "-1", "1", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b << ".." << c.e << " by " << c.s);
    core::SetRange r(c.b, c.e, c.s);
    EXPECT_EQ(r.count, static_cast<int64_t>(c.members.size()));
    EXPECT_EQ(loop(r, nullptr), c.members);
    EXPECT_EQ(byPosition(r), c.members);
    for (std::size_t p = 0; p < c.members.size(); ++p)
      EXPECT_EQ(r.indexOf(*T({N(std::stod(c.members[p]))}), 0), static_cast<int64_t>(p));
  }
  core::SetRange by4(1, 10, 4);
  EXPECT_EQ(by4.indexOf(*T({N(10)}), 0), -1);
  EXPECT_EQ(by4.indexOf(*T({N(9)}), 0), 2);
  core::SetRange r(1, 5, 1);
  for (const ElemPtr& e : {N(2.5), N(1e10), N(-1e10), N(0), N(6), S("2"), X("i"),
                           N(std::nan(""))}) {
    EXPECT_EQ(r.indexOf(*T({e}), 0), -1) << e->toString();
  }
  EXPECT_EQ(r.indexOf(*T({N(-0.0)}), 0), -1);
  EXPECT_EQ(core::SetRange(0, 2, 1).indexOf(*T({N(-0.0)}), 0), 0);
  EXPECT_EQ(loop(r, T({N(2.5)})), Texts{});

  // Extreme bounds: counts and members in 64-bit arithmetic.
  core::SetRange wide(INT32_MIN, INT32_MAX, 1);
  EXPECT_EQ(wide.count, 4294967296LL);
  EXPECT_EQ(wide.indexOf(*T({N(INT32_MAX)}), 0), 4294967295LL);
  auto out = core::makeEmptyTuple(1);
  wide.getTuple(4294967295LL, out, 0);
  EXPECT_EQ(out->toString(), "2147483647");
  auto it = wide.begin(T({N(INT32_MAX)}));
  EXPECT_EQ(it->tuple()->toString(), "2147483647");

  try {
    core::SetRange zero(1, 5, 0);
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::ValueError);
    EXPECT_EQ(e.message(), "Zero step value in range");
  }
}

TEST_F(SetsTest, ProductOrderLookupAndPatterns) {
  auto a = listSet(ws, {N(1), N(2)});
  auto prod = std::make_shared<core::SetProd>(a, range(0, 2, 1));
  EXPECT_EQ(prod->dimension, 2);
  EXPECT_EQ(prod->count, 6);
  EXPECT_EQ(prod->kind, core::SetHead::ProdKind);
  const Texts order = {"[1, 0]", "[1, 1]", "[1, 2]", "[2, 0]", "[2, 1]", "[2, 2]"};
  EXPECT_EQ(byPosition(*prod), order);
  EXPECT_EQ(prod->indexOf(*T({N(2), N(1)}), 0), 4);
  EXPECT_EQ(prod->indexOf(*T({N(2), N(3)}), 0), -1);
  EXPECT_EQ(prod->indexOf(*T({N(3), N(1)}), 0), -1);
  EXPECT_EQ(prod->indexOf(*T({S("x"), N(2), N(1)}), 1), 4);

  // An offset shifts where each factor reads the pattern.
  EXPECT_EQ(loop(*prod, nullptr), order);
  auto it = std::unique_ptr<core::SetIterator>(prod->newBegin(T({S("x"), X("i"), N(2)}), 1));
  auto e = std::unique_ptr<core::SetIterator>(prod->newEnd(T({S("x"), X("i"), N(2)}), 1));
  Texts seen;
  for (; *it != *e; it->next()) seen.push_back(it->tuple()->toString());
  EXPECT_EQ(seen, (Texts{"[1, 2]", "[2, 2]"}));

  // reset starts over, the first factor's cache included.
  auto it2 = prod->begin(nullptr);
  for (int i = 0; i < 4; ++i) it2->next();
  EXPECT_EQ(it2->tuple()->toString(), "[2, 1]");
  it2->reset();
  EXPECT_EQ(it2->tuple()->toString(), "[1, 0]");

  // Every member holds copies of its own, the first factor's part included:
  // changing one member leaves the next alone.
  auto it3 = prod->begin(nullptr);
  it3->tuple()->get(0)->getNumber() = 7;
  it3->next();
  EXPECT_EQ(it3->tuple()->toString(), "[1, 1]");
  it3->tuple()->get(0)->getNumber() = 7;
  it3->next();
  EXPECT_EQ(it3->tuple()->toString(), "[1, 2]");

  // A product of products nests: ((a x r) x a).
  auto nested = std::make_shared<core::SetProd>(prod, a);
  EXPECT_EQ(nested->dimension, 3);
  EXPECT_EQ(nested->count, 12);
  EXPECT_EQ(loop(*nested, T({N(2), X("j"), N(1)})),
            (Texts{"[2, 0, 1]", "[2, 1, 1]", "[2, 2, 1]"}));
  EXPECT_EQ(nested->indexOf(*T({N(2), N(2), N(2)}), 0), 11);
  EXPECT_EQ(byPosition(*nested), loop(*nested, nullptr));
  EXPECT_TRUE(nested->isValid());

  // Shared members are the same members, in order, with and without a
  // pattern, also after a reset halfway (the second factor's components are
  // then reused from the first pass); they share a's components, and copies
  // taken between them stay copies.
  for (const auto& pattern : {core::TuplePtr(), T({N(2), X("j"), X("k")})}) {
    auto its = std::unique_ptr<core::SetIterator>(nested->newBegin(pattern, 0));
    auto ends = std::unique_ptr<core::SetIterator>(nested->newEnd(pattern, 0));
    for (int pass = 0; pass < 2; ++pass) {
      Texts shared;
      core::TuplePtr previous;
      for (; *its != *ends; its->next()) {
        const core::TuplePtr t = its->sharedTuple();
        shared.push_back(t->toString());
        if (previous && previous->get(1)->getNumber() == t->get(1)->getNumber())
          EXPECT_EQ(previous->get(0), t->get(0));
        EXPECT_NE(its->tuple()->get(0), t->get(0));
        previous = t;
        if (pass == 0 && shared.size() == 3) {
          its->reset();
          break;
        }
      }
      if (pass == 1) EXPECT_EQ(shared, loop(*nested, pattern));
    }
  }

  // With the pseudo set as a factor the product is the other factor.
  auto withPseudo = std::make_shared<core::SetProd>(core::makeSetPseudo(), a);
  EXPECT_EQ(loop(*withPseudo, nullptr), (Texts{"1", "2"}));
}

TEST_F(SetsTest, ProductWithEmptyFactorRunsNoBody) {
  auto a = listSet(ws, {N(1), N(2)});
  const SetPtr factors[] = {std::make_shared<core::SetEmpty>(1), range(0, -1, 1),
                            std::make_shared<core::SetList>(0)};
  for (const auto& f : factors) {
    for (auto [x, y] : {std::pair{SetPtr(a), f}, std::pair{f, SetPtr(a)}}) {
      core::SetProd prod(x, y);
      EXPECT_EQ(prod.count, 0);
      EXPECT_EQ(loop(prod, nullptr), Texts{});
      EXPECT_EQ(loop(prod, T({X("i"), X("j")})), Texts{});
    }
  }
}

TEST_F(SetsTest, LargeProductIsLazy) {
  core::SetProd prod(range(1, 100000, 1), range(1, 100000, 1));
  EXPECT_EQ(prod.count, 10000000000LL);
  EXPECT_EQ(prod.indexOf(*T({N(100000), N(100000)}), 0), 9999999999LL);
  auto out = core::makeEmptyTuple(2);
  prod.getTuple(9999999999LL, out, 0);
  EXPECT_EQ(out->toString(), "[100000, 100000]");

  const TuplePtr pattern = T({N(7), X("j")});
  auto it = prod.begin(pattern);
  auto e = prod.end(pattern);
  EXPECT_EQ(e->position, 100000);
  int64_t visited = 0;
  TuplePtr last;
  for (; *it != *e; it->next()) {
    last = it->tuple();
    if (!last) break;
    ++visited;
  }
  EXPECT_EQ(visited, 100000);
  EXPECT_EQ(last->toString(), "[7, 100000]");

  // Counts beyond 64 bits are refused.
  auto big = std::make_shared<core::SetProd>(range(1, 100000, 1), range(1, 100000, 1));
  EXPECT_THROW(core::SetProd(big, big), core::Exception);
}

// The callers size a list set for what they add; overfilling is their fault.
// Debug builds assert it, other builds refuse it without writing past the end.
TEST(SetsDeathTest, ListSetAddBeyondCapacity) {
  core::Workspace ws("m");
  core::SetList s(1);
  s.add(ws, N(1), 0);
#ifdef NDEBUG
  EXPECT_THROW(s.add(ws, N(2), 0), std::out_of_range);
  EXPECT_EQ(s.count, 1);
#else
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(s.add(ws, N(2), 0), "capacity");
#endif
}

}  // namespace
