// Conditions, comparisons and the scalar functions of constant expressions,
// run from model text through assignments.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "Core/interp/CodeNode.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Exception.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using testsupport::ModelText;

TEST(Conditions, ComparisonsTruthAndFailures) {
  ModelText m;
  // sqrt(-1) gives NaN without an error, and 1e308 * 10 overflows to infinity. Both are bound once
  // for use in the conditions below.
  m.run("nan = sqrt(-1); big = 1e308 * 10;");
  const struct {
    const char* condition;
    const char* result;  // "true", "false" or the error
  } cases[] = {
      // The tolerance is absolute and a zero equals only a zero.
      {"1 == 1 + 4e-16", "true"},
      {"1 + 4e-16 > 1", "false"},
      {"1 < 1 + 4e-16", "false"},
      {"1 <= 1 + 4e-16", "true"},
      {"1 != 1 + 4e-16", "false"},
      {"0 == 1e-300", "false"},
      {"0 < 1e-300", "true"},
      {"-0 == 0", "true"},
      {"1e20 == 1e20 + 1e5", "false"},
      {"2 >= 1", "true"},
      {"1 > 2", "false"},
      // NaN is neither equal to, below nor above anything: only != holds.
      {"nan == nan", "false"},
      {"nan >= 1", "false"},
      {"nan > 1", "false"},
      {"nan != nan", "true"},
      {"nan < 1", "false"},
      {"nan <= 1", "false"},
      {"1 < nan", "false"},
      {"1 <= nan", "false"},
      {"1 >= nan", "false"},
      {"1 != nan", "true"},
      {"nan < big", "false"},
      // An infinity equals itself.
      {"big == big", "true"},
      {"big >= big", "true"},
      {"big > big", "false"},
      {"\"abc\" < \"abd\"", "true"},
      {"\"ab\" < \"abc\"", "true"},
      {"\"b\" > \"a\"", "true"},
      {"\"b\" >= \"a\"", "true"},
      {"\"ab\" == \"ab\"", "true"},
      // Bytes compare as unsigned characters.
      {"\"\xc3\xa9\" > \"z\"", "true"},
      {"\"1\" == 1", "TypeError: comparison of different types"},
      {"\"1\" != 1", "TypeError: comparison of different types"},
      {"\"1\" < 1", "TypeError: unsupported operand type(s) for <: 'string' and 'number'"},
      {"1 > \"1\"", "TypeError: unsupported operand type(s) for >: 'number' and 'string'"},
      {"1 <= \"1\"", "TypeError: unsupported operand type(s) for <=: 'number' and 'string'"},
      {"a == b", "NameError: unknown symbol 'a'"},
      {"a < b", "NameError: unknown symbol 'a'"},
      {"[1, 2] == [1, 2]", "TypeError: data types that do not support comparison operations"},
      {"[1] >= [1]", "TypeError: unsupported operand type(s) for >=: 'list'"},
      {"[1] < [1]", "TypeError: unsupported operand type(s) for <: 'list'"},
      {"[1] > [1]", "TypeError: unsupported operand type(s) for >: 'list'"},
      // and and or do not evaluate the right side when the left decides.
      {"1 == 2 and 1/0 == 1", "false"},
      {"1 == 1 or 1/0 == 1", "true"},
      {"1 == 1 and 2 == 2", "true"},
      {"1 == 2 or 2 == 3", "false"},
      {"1 == 1 xor 2 == 2", "false"},
      {"1 == 1 xor 2 == 3", "true"},
      {"1 == 1 xor 1/0 == 1", "ZeroDivisionError: Error: Division by zero"},
      {"not 1 == 2", "true"},
  };
  // truthOf returns "true", "false", or the error message, so one table holds both results and
  // failures.
  for (const auto& c : cases) EXPECT_EQ(m.truthOf(c.condition), c.result) << c.condition;
}

TEST(Conditions, SetComparisons) {
  ModelText m;
  // A is a strict superset of B. P holds 2-tuples, so it is compared with one-dimensional sets
  // without an error: == is false, != is true and P <= A is false. The empty set is <= P.
  m.run("A = {1, 2, 3}; B = {1, 2}; P = {<1, 2>};");
  const struct {
    const char* condition;
    bool result;
  } cases[] = {
      {"A > B", true},   {"A >= B", true},  {"B < A", true},   {"B <= A", true},
      {"A < A", false},  {"A <= A", true},  {"A == A", true},  {"A != B", true},
      {"B > A", false},  {"{} <= P", true}, {"A == P", false}, {"A != P", true},
      {"P <= A", false},
  };
  for (const auto& c : cases) {
    // Each condition is stored as r and read back, so set comparisons pass through an assignment.
    m.run(std::string("r = ") + c.condition + ";");
    EXPECT_EQ(m.truth("r"), c.result) << c.condition;
  }
}

TEST(Conditions, ConditionalValuesTakeTheChosenBranchOnly) {
  ModelText m;
  // x never evaluates the 1/0 of its else branch. t shows that a branch may itself be a condition.
  m.run("x = if 1 == 1 then 5 else 1/0 end; s = if 1 == 2 then {1} else {2, 3} end;"
        "t = if 1 == 2 then 1/0 == 1 else 2 == 2 end;");
  EXPECT_EQ(m.number("x"), 5);
  EXPECT_EQ(m.set("s"), "List: |1|{2, 3}");
  EXPECT_TRUE(m.truth("t"));
  // When the chosen branch divides by zero, the error does come out.
  EXPECT_EQ(m.failure("y = if 1 == 2 then 1 else 1/0 end;"),
            "ZeroDivisionError: Error: Division by zero");
}

TEST(ScalarFunctions, ValuesAndFailures) {
  ModelText m;
  m.run("S = {<1, \"a\">, <2, \"b\">};");
  const struct {
    const char* expression;
    const char* result;  // a number, a "quoted string", or the error
  } cases[] = {
      {"substr(\"abcdef\", 1, 3)", "\"bcd\""},
      {"substr(\"abcdef\", -2, 5)", "\"ef\""},
      {"substr(\"abc\", -5, 2)", "\"ab\""},
      {"substr(\"abc\", 3, 2)", "\"\""},
      {"substr(\"abc\", 5, 1)", "\"\""},
      {"substr(\"abc\", 0, 0)", "\"\""},
      {"substr(\"abc\", 1, -1)", "RuntimeError: length value -1 in substr is negative"},
      {"substr(\"abc\", 1.5, 1)", "ValueError: begin value 1.5 is too big or not an integer"},
      {"substr(\"abc\", 3e9, 1)", "ValueError: begin value 3e+09 is too big or not an integer"},
      {"substr(\"abc\", 0, 1e20)", "ValueError: length value 1e+20 is too big or not an integer"},
      {"len(\"abcd\")", "4"},
      {"len({1, 2, 3})", "3"},
      {"card(S)", "2"},
      {"ord(S, 2, 1)", "2"},
      {"ord(S, 1, 2)", "\"a\""},
      {"ord(S, 0, 1)", "IndexError: tuple number 0 is not a valid value between 1 and 2"},
      {"ord(S, 3, 1)", "IndexError: tuple number 3 is not a valid value between 1 and 2"},
      {"ord(S, 1, 3)", "IndexError: component number 3 is not a valid value between 1 and 2"},
      {"ord(S, 1, 0.5)", "ValueError: component number 0.5 is too big or not an integer"},
      {"ord(S, 1e300, 1)", "ValueError: tuple number 1e+300 is too big or not an integer"},
      {"-7 mod 3", "-1"},
      {"7 mod -3", "1"},
      {"5.5 mod 2", "1.5"},
      {"(1/0) mod 0", "ArithmeticError: modulo by zero"},
      {"-7 div 2", "-3"},
      {"7 div 2", "3"},
      {"1e300 div 1e-10", "inf"},
      {"7 div 0", "ZeroDivisionError: division by zero"},
      {"min(3, 1, 2)", "1"},
      {"max(3, 1, 2)", "3"},
      {"max(5e-16, 1e-15)", "5e-16"},
      {"min(0, -1e-16)", "-1e-16"},
      {"max(1, \"a\")", "TypeError: unsupported operand type(s) for max: 'string'"},
      {"min(\"a\", 1)", "TypeError: unsupported operand type(s) for min: 'string'"},
      {"max(1, sqrt(-1), 5)", "nan"},
      {"min(1 to 5)", "1"},
      {"max(i in {3, 7, 5} with i < 7)", "5"},
  };
  for (const auto& c : cases) {
    const std::string statement = std::string("r = ") + c.expression + ";";
    const std::string expected = c.result;
    // Expected texts that contain "Error" are checked as failures, and r is not touched in that
    // case.
    if (expected.find("Error") != std::string::npos) {
      EXPECT_EQ(m.failure(statement), expected) << c.expression;
      continue;
    }
    m.run(statement);
    // A leading quote marks a string result. The read text is quoted the same way before
    // comparing.
    if (expected.front() == '"') {
      EXPECT_EQ("\"" + m.text("r") + "\"", expected) << c.expression;
    } else if (expected == "nan") {
      EXPECT_TRUE(std::isnan(m.number("r"))) << c.expression;
    } else {
      // std::stod turns "inf" into infinity, so the overflowing div case is checked by this branch
      // as well.
      EXPECT_EQ(m.number("r"), std::stod(expected)) << c.expression;
    }
  }
  // A division whose quotient is small enough to be exact is truncated and
  // keeps its sign.
  m.run("q = -1 div 2;");
  // -1 div 2 truncates to -0, and the sign bit shows it. EXPECT_EQ with 0 could not tell -0 from
  // 0.
  EXPECT_TRUE(std::signbit(m.number("q")));
}

TEST(ScalarFunctions, MinimumAndMaximumOverSets) {
  ModelText m;
  // V's members are looked up by hash, so its string can follow numbers.
  m.run("T = {<1, 2>}; U = {\"a\", \"b\"};"
        "V = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, \"zzz\"};");
  const struct {
    const char* expression;
    const char* error;
  } failures[] = {
      {"min(T)", "RuntimeError: min of set with more than one dimension"},
      {"max(<i, j> in {<1, 2>} with 1 == 2)",
       "RuntimeError: max of set with more than one dimension"},
      {"min(U)", "RuntimeError: min of set containing non number elements"},
      // A later member that is not a number fails as the first one would.
      {"max(V)", "RuntimeError: max of set containing non number elements"},
  };
  for (const auto& f : failures)
    EXPECT_EQ(m.failure(std::string("r = ") + f.expression + ";"), f.error) << f.expression;

  // An empty selection is 0, without checking what the members are; the
  // warning appears once per statement, and only above verbosity 0.
  testsupport::VerboseGuard quiet(0);
  EXPECT_EQ(m.warnings("r = min(i in {1, 2} with i > 5);"), "");
  EXPECT_EQ(m.number("r"), 0);
  testsupport::VerboseGuard loud(1);
  const std::string twice =
      m.warnings("r = min(i in {1, 2} with i > 5) + min {i in {} } i + max(i in {7} with 1 == 2);");
  EXPECT_EQ(m.number("r"), 0);
  const std::string min = "Warning: minimizing over empty set, zero assumed\n";
  // The minimizing warning opens the captured text and appears only once. The text also holds an
  // UnknownError report, the maximizing warning and a suppression notice.
  ASSERT_EQ(twice.find(min), 0u) << twice;
  EXPECT_EQ(twice.find(min, 1), std::string::npos) << twice;
  EXPECT_NE(twice.find("UnknownError"), std::string::npos) << twice;
  EXPECT_NE(twice.find("Warning: maximizing over empty set, zero assumed\n"), std::string::npos);
  EXPECT_NE(twice.find("Warning:  186 suppressed 1 further message(s)"), std::string::npos);
}

TEST(ScalarFunctions, NumericFamilyAndTwoChildren) {
  testsupport::TreeBuilder b;
  const struct {
    core::CodeNode::Handler handler;
    double x;
    double value;
  } cases[] = {
      {core::i_expr_abs, -2.5, 2.5},   {core::i_expr_sgn, 0, 1},       {core::i_expr_sgn, -3, -1},
      {core::i_expr_floor, -1.5, -2},  {core::i_expr_ceil, -1.5, -1},  {core::i_expr_round, 2.5, 3},
      {core::i_expr_round, -2.5, -3},  {core::i_expr_ln, 1, 0},        {core::i_expr_log, 1, 0},
      {core::i_expr_sqrt, 9, 3},       {core::i_expr_exp, 0, 1},       {core::i_expr_sin, 0, 0},
      {core::i_expr_cos, 0, 1},        {core::i_expr_tan, 0, 0},       {core::i_expr_asin, 0, 0},
      {core::i_expr_acos, 1, 0},       {core::i_expr_atan, 0, 0},      {core::i_expr_sinh, 0, 0},
      {core::i_expr_cosh, 0, 1},       {core::i_expr_tanh, 0, 0},      {core::i_expr_asinh, 0, 0},
      {core::i_expr_acosh, 1, 0},      {core::i_expr_atanh, 0, 0},
  };
  for (const auto& c : cases) {
    const CodeNodePtr n = b.node(c.handler, {b.number(c.x)});
    EXPECT_EQ(n->eval()->getNumber(), c.value) << c.x;
  }
  // sqrt of a negative gives NaN instead of an error.
  EXPECT_TRUE(std::isnan(b.node(core::i_expr_sqrt, {b.number(-1)})->eval()->getNumber()));
  // The first child is the y argument: atan2(1, 0) equals std::atan2(1.0, 0.0).
  EXPECT_EQ(b.node(core::i_expr_atan2, {b.number(1), b.number(0)})->eval()->getNumber(),
            std::atan2(1.0, 0.0));
  EXPECT_FALSE(std::get<core::BoolKind>(b.node(core::i_bool_false)->eval()->value));

  // i_stmt_call2 runs both children and leaves its own value as it was.
  const CodeNodePtr first = b.node(core::i_tuple_empty), second = b.node(core::i_tuple_empty);
  const CodeNodePtr call = b.node(core::i_stmt_call2, {first, second});
  // Both children were evaluated, as their tuple kinds show, while the call node's own value stays
  // uninitialized.
  EXPECT_EQ(call->eval()->kind(), core::UninitializedKind);
  EXPECT_EQ(first->kind(), core::TupleKind);
  EXPECT_EQ(second->kind(), core::TupleKind);

  // The timer counts processor time.
  const CodeNodePtr timer = b.node(core::i_get_timer);
  const double before = timer->eval()->getNumber();
  // volatile keeps the busy loop from being removed. The timer counts processor time, so only work
  // done, not waiting, makes the second reading larger.
  volatile double spin = 0;
  for (int i = 0; i < 20000000; ++i) spin = spin + 1;
  EXPECT_GT(timer->eval()->getNumber(), before);
}

}  // namespace
