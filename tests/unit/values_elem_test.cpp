#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <variant>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/StringStore.h"
#include "Core/values/Symbol.h"

namespace {

using core::Elem;
using core::makeNameElem;
using core::makeNumberElem;
using core::makeStringElem;

core::ElemPtr boolElem(bool b) { return std::make_shared<Elem>(b); }

TEST(Elem, Comparisons) {
  struct Case {
    const char* what;
    core::ElemPtr a, b;
    int expected;
  };
  auto symA = std::make_shared<core::Symbol>("a", 1, nullptr, 1, nullptr);
  auto symB = std::make_shared<core::Symbol>("b", 1, nullptr, 1, nullptr);
  const Case cases[] = {
      {"1 vs 1+1e-16", makeNumberElem(1.0), makeNumberElem(1.0 + 1e-16), 0},
      {"0 vs 1e-300", makeNumberElem(0.0), makeNumberElem(1e-300), 1},
      {"1e-300 vs 0", makeNumberElem(1e-300), makeNumberElem(0.0), 1},
      {"0 vs -0", makeNumberElem(0.0), makeNumberElem(-0.0), 0},
      // Numbers compare exactly, so that equal numbers hash alike.
      {"0.3 vs 0.1+0.2", makeNumberElem(0.3), makeNumberElem(0.1 + 0.2), 1},
      {"1e-16 vs -1e-16", makeNumberElem(1e-16), makeNumberElem(-1e-16), 1},
      {"inf vs inf", makeNumberElem(INFINITY), makeNumberElem(INFINITY), 0},
      {"inf vs -inf", makeNumberElem(INFINITY), makeNumberElem(-INFINITY), 1},
      {"nan vs nan", makeNumberElem(NAN), makeNumberElem(-NAN), 0},
      {"nan vs 1", makeNumberElem(NAN), makeNumberElem(1.0), 1},
      {"1 vs 1+1e-14", makeNumberElem(1.0), makeNumberElem(1.0 + 1e-14), 1},
      {"true vs true", boolElem(true), boolElem(true), 0},
      {"true vs false", boolElem(true), boolElem(false), 1},
      {"none vs none", std::make_shared<Elem>(), std::make_shared<Elem>(), 0},
      {"same symbol", core::makeSymbolElem(symA), core::makeSymbolElem(symA), 0},
      {"two symbols", core::makeSymbolElem(symA), core::makeSymbolElem(symB), 1},
      {"ab vs ab", makeStringElem("ab"), makeStringElem("ab"), 0},
      {"name x vs name x", makeNameElem(core::internString("x")),
       makeNameElem(core::internString("x")), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Elem::compare(*c.a, *c.b), c.expected) << c.what;

  EXPECT_LT(Elem::compare(*makeStringElem("ab"), *makeStringElem("abc")), 0);
  EXPECT_GT(Elem::compare(*makeStringElem("b"), *makeStringElem("abc")), 0);
  EXPECT_LT(Elem::compare(*makeNameElem(core::internString("ab")),
                          *makeNameElem(core::internString("abc"))),
            0);
}

TEST(Elem, MixedAlternativesThrowTypeError) {
  try {
    Elem::compare(*makeStringElem("a"), *makeNameElem(core::internString("a")));
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::TypeError);
    EXPECT_STREQ(e.what(),
                 "TypeError: comparison of elements with different types [\"a\"] and [a]");
  }
  // The number 1 and the string "1" read apart in the message.
  try {
    Elem::compare(*makeNumberElem(1), *makeStringElem("1"));
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "TypeError: comparison of elements with different types [1] and [\"1\"]");
  }
  EXPECT_THROW(Elem::compare(*makeNumberElem(1), *boolElem(true)), core::Exception);
}

TEST(Elem, Hashes) {
  EXPECT_EQ(makeNumberElem(1.0)->hash(), 1072693248u);
  EXPECT_EQ(makeNumberElem(0.0)->hash(), 0u);
  EXPECT_EQ(makeNumberElem(-0.0)->hash(), makeNumberElem(0.0)->hash());
  EXPECT_EQ(makeNumberElem(-NAN)->hash(), makeNumberElem(NAN)->hash());
  EXPECT_EQ(boolElem(true)->hash(), boolElem(false)->hash());
  EXPECT_EQ(makeStringElem("abc")->hash(), 1677554u);
  EXPECT_EQ(makeNameElem(core::internString("abc"))->hash(), 1677554u);
  EXPECT_EQ(std::make_shared<Elem>()->hash(), 0u);
}

TEST(Elem, NumberTexts) {
  const std::pair<double, const char*> cases[] = {
      {4.0, "4"},
      {0.1, "0.1"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {1e20, "1e+20"},
      {DBL_MAX, "inf"},
      {-DBL_MAX, "-inf"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854775808.0, "9.22337e+18"},
      {NAN, "nan"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(makeNumberElem(x)->toString(), text) << x;
}

// As a key a number tells every double apart, the largest too; whole
// numbers read as they do as values. A text key is quoted with escapes, and
// bare in a name only where it cannot be taken for another key.
TEST(Elem, KeyTexts) {
  const std::pair<double, const char*> cases[] = {
      {4.0, "4"},
      {-0.0, "0"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1234.568, "1234.568"},
      {1000000.1, "1000000.1"},
      {2.0000000001, "2.0000000001"},
      {1e20, "1e+20"},
      {1e-5, "1e-05"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {-DBL_MAX, "-1.7976931348623157e+308"},
      {DBL_MAX / 2, "8.988465674311579e+307"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(core::keyText(*makeNumberElem(x), true), text) << x;
  const std::pair<std::string, std::pair<const char*, const char*>> texts[] = {
      {"a", {"\"a\"", "a"}},
      {"new york", {"\"new york\"", "new york"}},
      {"a\\b", {"\"a\\\\b\"", "\"a\\\\b\""}},
      {"b\", \"c", {"\"b\\\", \\\"c\"", "\"b\\\", \\\"c\""}},
      {"line\nend\t\x01", {"\"line\\nend\\t\\x01\"", "\"line\\nend\\t\\x01\""}},
      {"1", {"\"1\"", "\"1\""}},
      {"-2.5e3", {"\"-2.5e3\"", "\"-2.5e3\""}},
      {"1st", {"\"1st\"", "1st"}},
      {"e", {"\"e\"", "e"}},
      {"", {"\"\"", "\"\""}},
  };
  for (const auto& [text, shown] : texts) {
    EXPECT_EQ(core::keyText(*makeStringElem(text), true), shown.first) << text;
    EXPECT_EQ(core::keyText(*makeStringElem(text), false), shown.second) << text;
  }
  // Infinite and NaN numbers are no keys.
  for (const double x : {INFINITY, -INFINITY, NAN})
    EXPECT_THROW(core::checkKey(*makeNumberElem(x)), core::Exception) << x;
  core::checkKey(*makeNumberElem(DBL_MAX));
}

TEST(Elem, StringTexts) {
  EXPECT_EQ(makeStringElem("a\\nb")->toString(), "a\nb");
  // Quoted, as a key shows it: the text as held, escaped.
  EXPECT_EQ(makeStringElem("a\\nb")->toString(true), "\"a\\\\nb\"");
  EXPECT_EQ(makeStringElem("tab\\there\\r")->toString(), "tab\there\r");
  EXPECT_EQ(makeStringElem("q\\\"x\\\\y")->toString(), "q\"x\\y");
  EXPECT_EQ(makeStringElem("end\\")->toString(), "end");
  EXPECT_EQ(makeNameElem(core::internString("nm"))->toString(true), "nm");
  EXPECT_EQ(std::make_shared<Elem>()->toString(), "(none)");
  EXPECT_EQ(boolElem(false)->toString(), "false");
}

TEST(Elem, WrongAlternativeThrowsBadVariantAccess) {
  auto e = makeNumberElem(1);
  EXPECT_THROW(e->getString(), std::bad_variant_access);
  EXPECT_EQ(e->kind(), Elem::Number);
  EXPECT_EQ(core::copyElem(e)->getNumber(), 1.0);
}

// Integers of the table's range are shared; every other number (-0.0,
// which divides unlike 0.0, among them) keeps its exact bits in an element
// of its own. Whoever made a table element, it is known as one: elements
// written in place are checked against it.
TEST(Elem, SharedNumbers) {
  const struct {
    double x;
    bool shared;
  } cases[] = {
      {0.0, true},   {5.0, true},  {1023.0, true},    {1024.0, true},      {-3.0, true},
      {-65536.0, true},            {16777215.0, true},
      {-0.0, false}, {2.5, false}, {NAN, false},      {-65537.0, false},   {16777216.0, false},
      {1e300, false},              {-INFINITY, false},
  };
  for (const auto& c : cases) {
    const core::ElemPtr a = core::sharedNumberElem(c.x);
    const core::ElemPtr b = core::sharedNumberElem(c.x);
    ASSERT_EQ(a->kind(), Elem::Number) << c.x;
    EXPECT_EQ(std::memcmp(&a->getNumber(), &c.x, sizeof c.x), 0) << c.x;
    EXPECT_EQ(a == b, c.shared) << c.x;
    EXPECT_EQ(core::isIntegerTableElem(a), c.shared) << c.x;
  }
  EXPECT_FALSE(core::isIntegerTableElem(makeNumberElem(5.0)));
  EXPECT_FALSE(core::isIntegerTableElem(nullptr));

  core::ElemPtr made;
  std::thread([&made] { made = core::sharedNumberElem(7.0); }).join();
  EXPECT_TRUE(core::isIntegerTableElem(made));
  EXPECT_EQ(made->getNumber(), 7.0);
  // A chunk nobody holds any more is made anew with the right numbers.
  made.reset();
  EXPECT_EQ(core::sharedNumberElem(2047.0)->getNumber(), 2047.0);
  EXPECT_EQ(core::sharedNumberElem(1030.0)->getNumber(), 1030.0);

  // Stepping moves within a chunk only, and never off a fresh element.
  core::ElemPtr step = core::sharedNumberElem(1030.0);
  EXPECT_TRUE(core::stepIntegerTableElem(step, 1031.0));
  EXPECT_EQ(step, core::sharedNumberElem(1031.0));
  EXPECT_EQ(step->getNumber(), 1031.0);
  EXPECT_FALSE(core::stepIntegerTableElem(step, 1031.0 + 65536.0));
  EXPECT_FALSE(core::stepIntegerTableElem(step, 1030.5));
  EXPECT_EQ(step->getNumber(), 1031.0);
  core::ElemPtr fresh = makeNumberElem(3.0);
  EXPECT_FALSE(core::stepIntegerTableElem(fresh, 4.0));
  EXPECT_EQ(fresh->getNumber(), 3.0);
}

}  // namespace

// A string literal must not turn into a truth value by way of the pointer
// conversion; it has to go through makeStringElem or makeNameElem.
static_assert(!std::is_constructible_v<core::Elem, const char*>);
