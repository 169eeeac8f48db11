// The public index tuple: how values become elements and read back, its
// bounds, its text form, sharing between copies and comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "qiro/tuple.h"

#include "support/TestSupport.h"

namespace {

using qiro::Tuple;
using Value = qiro::Tuple::Value;
using testsupport::errorText;

// Names which alternative a Value holds by its index: 0 reads as int, 1 as double and anything
// else as text. std::to_string prints a double with six decimals, so 2.5 reads "double 2.500000".
std::string describe(const Value& v) {
  switch (v.index()) {
    case 0: return "int " + std::to_string(std::get<0>(v));
    case 1: return "double " + std::to_string(std::get<1>(v));
    default: return "text " + std::get<2>(v);
  }
}

// A tuple built from a size has that many positions but no values. Reading an unset position
// throws the TypeError, and setting one fills only that position.
TEST(PublicTuple, PositionsOfTheSizeConstructorHoldNothingUntilSet) {
  Tuple t(uint64_t{3});
  EXPECT_EQ(t.getSize(), 3u);
  EXPECT_FALSE(t.empty());
  EXPECT_EQ(errorText([&] { t.get(0); }), "TypeError: the value of this index is empty");
  t.set(0, Value{7});
  EXPECT_EQ(describe(t.get(0)), "int 7");
  // Each position is an element of its own.
  EXPECT_EQ(errorText([&] { t.get(1); }), "TypeError: the value of this index is empty");
  // More than one element is wrapped in square brackets inside the parentheses, and an unset
  // position prints as (none).
  EXPECT_EQ(t.toString(), "([7, (none), (none)])");
  // A size of zero makes an empty tuple.
  EXPECT_TRUE(Tuple(uint64_t{0}).empty());
}

// A double reads back as int when it has no fraction and lies in the 32-bit range. So 175.0 gives
// int 175 and 2147483647.0 still fits, while 2147483648.0 is one past the top and stays a double.
// -0.0 becomes int 0.
TEST(PublicTuple, NumbersReadBackAsIntsOnlyWhenWholeAndWithin32Bits) {
  struct Case {
    Value in;
    std::string out;
  } cases[] = {
      {Value{18}, "int 18"},
      {Value{175.0}, "int 175"},
      {Value{2.5}, "double 2.500000"},
      {Value{-2147483648.0}, "int -2147483648"},
      {Value{2147483647.0}, "int 2147483647"},
      {Value{2147483648.0}, "double 2147483648.000000"},
      {Value{-2147483649.0}, "double -2147483649.000000"},
      {Value{std::ldexp(1.0, 40)}, "double 1099511627776.000000"},
      {Value{-0.0}, "int 0"},
      {Value{std::string("plate")}, "text plate"},
      {Value{std::string()}, "text "},
  };
  // Both ways of filling a tuple, set on a one-position tuple and the constructor from values,
  // must give the same element for each case.
  for (const Case& c : cases) {
    Tuple t(uint64_t{1});
    t.set(0, c.in);
    EXPECT_EQ(describe(t.get(0)), c.out) << describe(c.in);
    // The constructor from values makes the same elements.
    EXPECT_EQ(describe(Tuple(std::vector<Value>{c.in}).get(0)), c.out) << describe(c.in);
  }
  // Infinity has no fraction but lies outside the 32-bit range, so it stays a double.
  const double inf = HUGE_VAL;
  Tuple t(std::vector<Value>{inf, 2.5});
  EXPECT_EQ(std::get<1>(t.get(0)), inf);
  // NaN equals no index: refused, by the constructor too, and the tuple
  // keeps what it held.
  const std::string nanRefused =
      "ValueError: Tuple::set: NaN equals no index: an index holds numbers and texts";
  // The refused set leaves position 1 at 2.5, as the next check shows.
  EXPECT_EQ(errorText([&] { t.set(1, std::nan("")); }), nanRefused);
  EXPECT_EQ(std::get<1>(t.get(1)), 2.5);
  EXPECT_EQ(errorText([] { Tuple(std::vector<Value>{1, std::nan("")}); }), nanRefused);
}

// Valid indexes run from 0 to size minus 1. Negative indexes, -1 included, are out of range too,
// and each refusal must leave the text form as it was.
TEST(PublicTuple, PositionsOutsideTheTupleRaiseOutOfRangeAndChangeNothing) {
  Tuple t(std::vector<Value>{1, std::string("a"), 2.5});
  const std::string before = t.toString();
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"get(3)", [&] { t.get(3); }},
      {"get(-1)", [&] { t.get(-1); }},
      {"get(-4)", [&] { t.get(-4); }},
      {"set(3)", [&] { t.set(3, Value{9}); }},
      {"set(-1)", [&] { t.set(-1, Value{9}); }},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.call(), std::out_of_range) << c.what;
    EXPECT_EQ(t.toString(), before) << c.what;
  }
  using testsupport::outOfRange;
  // The message names the index and the size, with the noun in the singular for a size of one.
  EXPECT_EQ(outOfRange([&] { t.get(3); }), "index 3 out of range for Tuple with 3 elements");
  EXPECT_EQ(outOfRange([&] { t.set(-1, Value{9}); }),
            "index -1 out of range for Tuple with 3 elements");
  EXPECT_EQ(outOfRange([] { Tuple(std::vector<Value>{1}).get(-1); }),
            "index -1 out of range for Tuple with 1 element");
}

// Zero elements print as (none) from either constructor, and one element has no brackets. Doubles
// drop trailing zeros and switch to exponent form for -1e300 and 1e-7. Texts are quoted, with
// backslash and quote escaped.
TEST(PublicTuple, TextForm) {
  struct Case {
    Tuple t;
    const char* text;
  } cases[] = {
      {Tuple(uint64_t{0}), "(none)"},
      {Tuple(std::vector<Value>{}), "(none)"},
      {Tuple(std::vector<int>{3}), "(3)"},
      {Tuple(std::vector<Value>{1, std::string("a")}), "([1, \"a\"])"},
      {Tuple(std::vector<Value>{std::string("x")}), "(\"x\")"},
      {Tuple(std::vector<Value>{2.5, -1e300, 1e-7}), "([2.5, -1e+300, 1e-07])"},
      {Tuple(std::vector<Value>{1.7976931348623157e308}), "(1.7976931348623157e+308)"},
      {Tuple(std::vector<Value>{std::string("a\\b"), std::string("q\"")}), "([\"a\\\\b\", \"q\\\"\"])"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.t.toString(), c.text);
}

// Copy construction and assignment share the element storage. A set through either the copy or the
// assigned tuple therefore shows in the original.
TEST(PublicTuple, CopiesShareTheirElements) {
  Tuple original(std::vector<int>{1, 2});
  Tuple copy = original;
  copy.set(1, Value{std::string("b")});
  EXPECT_EQ(original.toString(), "([1, \"b\"])");
  Tuple assigned(uint64_t{0});
  assigned = original;
  assigned.set(0, Value{5});
  EXPECT_EQ(describe(original.get(0)), "int 5");
}

// Elements compare by value across int and double, so 1 and 1.0 make equal tuples, while a
// differing text makes them unequal.
TEST(PublicTuple, EqualityAndOrder) {
  Tuple a(std::vector<Value>{1, std::string("a")});
  Tuple b(std::vector<Value>{1.0, std::string("a")});
  EXPECT_TRUE(a.equal(b));
  EXPECT_EQ(a.compare(b), 0);
  Tuple c(std::vector<Value>{1, std::string("b")});
  EXPECT_FALSE(a.equal(c));
  EXPECT_NE(a.compare(c), 0);
  // Length decides first, whatever the elements.
  Tuple one(std::vector<int>{9});
  Tuple two(std::vector<int>{1, 1});
  // (9) orders before (1, 1) although 9 is larger than 1.
  EXPECT_LT(one.compare(two), 0);
  EXPECT_GT(two.compare(one), 0);
  EXPECT_FALSE(one.equal(two));
  // The int vector constructor gives the same elements as the Value constructor with the same
  // numbers.
  EXPECT_TRUE(Tuple(std::vector<int>{1, 2}).equal(Tuple(std::vector<Value>{1, 2})));
}

}  // namespace
