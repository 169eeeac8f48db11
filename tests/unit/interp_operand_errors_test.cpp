// Operands a statement cannot use end as the statement's own positioned
// errors, never as the standard library's exceptions: sums and other
// reductions over bodies that are not numbers, list arithmetic over lists of
// different lengths or of strings, and transposed lists of strings. The
// cases were found by fuzzing model text.

#include <gtest/gtest.h>

#include <string>

#include "Core/values/Exception.h"
#include "support/ModelText.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ModelText;

TEST(OperandErrors, EndAsTheStatementsOwnErrors) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"r = sum {i in 1..3} \"a\";", "TypeError: an operand of this statement has an unsupported type"},
      {"r = min {i in 1..3} [1, 2];", "TypeError: an operand of this statement has an unsupported type"},
      {"r = max {i in 1..3} \"a\";", "TypeError: an operand of this statement has an unsupported type"},
      {"r = [1, 2] + [1, 2, 3];", "ShapeError: Error: list operands of lengths 2 and 3 do not match"},
      {"r = [1, 2] - [1];", "ShapeError: Error: list operands of lengths 2 and 1 do not match"},
      {"r = [1, 2] + [\"a\", \"b\"];", "TypeError: an operand of this statement has an unsupported type"},
      {"r = [\"a\", \"b\"] * 2;", "TypeError: an operand of this statement has an unsupported type"},
      {"r = [\"a\", \"b\"]';", "TypeError: an operand of this statement has an unsupported type"},
  };
  for (const auto& c : cases) {
    ModelText m;
    EXPECT_EQ(m.failure(c.text), c.error) << c.text;
  }
}

TEST(OperandErrors, CarryThePositionOfTheStatement) {
  ModelText m;
  const std::string text = testsupport::errorText([&] { m.run("x = 1;\nr = sum {i in 1..2} \"a\";\n"); });
  EXPECT_NE(text.find("line 2"), std::string::npos) << text;
  // The workspace goes on after the error.
  m.run("y = sum {i in 1..2} i;");
  EXPECT_EQ(m.number("y"), 3);
}

}  // namespace
