/*
 * Checks core::Tuple ordering, equality, hashing, text forms, bounded element access, and how
 * concatTuples and makeTuple share or copy elements; tup builds a tuple from element pointers, and
 * fromInts builds one from plain integers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace {

using core::makeNumberElem;
using core::makeStringElem;
using core::Tuple;

// Copies the braced list into a vector, since fromElems takes a std::vector.
core::TuplePtr tup(std::initializer_list<core::ElemPtr> elems) {
  return Tuple::fromElems(std::vector<core::ElemPtr>(elems));
}

TEST(Tuple, CompareLengthFirstThenElements) {
  auto t12 = Tuple::fromInts({1, 2});
  auto t120 = tup({makeNumberElem(1), makeStringElem("x"), makeNumberElem(0)});
  // Length decides before any element is compared, so mixed kinds never meet.
  EXPECT_EQ(Tuple::compare(*t12, *t120), -1);
  EXPECT_EQ(Tuple::compare(*t120, *t12), 1);

  auto t1a = tup({makeNumberElem(1), makeStringElem("a")});
  EXPECT_EQ(Tuple::compare(*t1a, *Tuple::fromInts({2, 3})), 1);
  // Both tuples have the same length and equal first elements, so the second position pits "a"
  // against 2, and both compare and equals raise.
  EXPECT_THROW(Tuple::compare(*t1a, *t12), core::Exception);
  EXPECT_THROW(Tuple::equals(*t1a, *t12), core::Exception);
  EXPECT_TRUE(Tuple::equals(*t12, *Tuple::fromInts({1, 2})));
  EXPECT_FALSE(Tuple::equals(*t12, *t120));
  EXPECT_EQ(Tuple::compare(*t12, *t12), 0);
}

TEST(Tuple, Hash) {
  // A fixed expected value, so any change to how elements hash is caught.
  EXPECT_EQ(tup({makeNumberElem(1.0)})->hash(), 463401823u);
  EXPECT_EQ(Tuple().hash(), 0u);
  // Integers given to fromInts hash like number elements, so either way of building a tuple gives
  // equal hashes.
  EXPECT_EQ(Tuple::fromInts({1, 2})->hash(), tup({makeNumberElem(1), makeNumberElem(2)})->hash());
}

TEST(Tuple, Texts) {
  auto one = Tuple::fromInts({3});
  auto two = tup({makeStringElem("a"), makeNumberElem(2)});
  // At level 0 a one-element tuple prints bare, and at level 1 in brackets; two elements always
  // take brackets, and a true second argument quotes strings.
  EXPECT_EQ(one->toString(0), "3");
  EXPECT_EQ(one->toString(1), "[3]");
  EXPECT_EQ(two->toString(0), "[a, 2]");
  EXPECT_EQ(two->toString(0, true), "[\"a\", 2]");
  EXPECT_EQ(two->toString(1, true), "[\"a\", 2]");
  // An empty tuple prints as empty text even at level 1, not as brackets.
  EXPECT_EQ(Tuple().toString(1), "");
}

TEST(Tuple, GetSetBounds) {
  const auto made = core::makeEmptyTuple(2);
  Tuple& t = *made;
  // makeEmptyTuple fills each slot with a None-kind element, not a null pointer; reads outside
  // 0..size-1 give nullptr, while writes there throw.
  EXPECT_EQ(t.get(0)->kind(), core::Elem::None);
  EXPECT_EQ(t.get(-1), nullptr);
  EXPECT_EQ(t.get(2), nullptr);
  auto e = makeNumberElem(5);
  t.set(1, e);
  EXPECT_EQ(t.get(1), e);  // shared, not copied
  EXPECT_THROW(t.set(2, e), std::out_of_range);
  EXPECT_THROW(t.set(-1, e), std::out_of_range);
  EXPECT_EQ(t.get(1), e);
}

TEST(Tuple, ConcatSharesOnlyWhenOneSideIsMissing) {
  auto a = Tuple::fromInts({1});
  auto b = tup({makeStringElem("b")});
  auto both = core::concatTuples(a, b);
  ASSERT_EQ(both->size(), 2);
  // Joining two tuples gives new element objects on both sides; with one side null the result is
  // still a new tuple, but it shares the other side's elements.
  EXPECT_NE(both->get(0), a->get(0));
  EXPECT_NE(both->get(1), b->get(0));
  EXPECT_EQ(both->toString(), "[1, b]");

  auto onlyB = core::concatTuples(nullptr, b);
  EXPECT_NE(onlyB, b);
  EXPECT_EQ(onlyB->get(0), b->get(0));
  auto onlyA = core::concatTuples(a, nullptr);
  EXPECT_EQ(onlyA->get(0), a->get(0));
  EXPECT_EQ(core::concatTuples(nullptr, nullptr)->size(), 0);

  auto shared = core::makeTuple(a);
  EXPECT_EQ(shared->get(0), a->get(0));
  EXPECT_EQ(core::makeEmptyTuple(0)->size(), 0);
  EXPECT_EQ(core::makeEmptyTuple(3)->size(), 3);
}

}  // namespace
