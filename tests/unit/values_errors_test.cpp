/*
 * Checks core::Exception and core::errorCodeName. Each code from 0 to 42 maps to a fixed name, any
 * other code maps to "UndefinedError", and what() always reads "Name: message". The last test
 * confirms that copies, moves and a throw caught as std::exception all keep the formatted text.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Core/values/Exception.h"

namespace {

using core::Exception;

TEST(Errors, EveryKindHasItsName) {
  // An entry's position in this array equals its error code, so names[code] is the expected name.
  // The size assertion below keeps the array in step with the loop bound of 43.
  const char* names[] = {
      "NoError", "ParseError", "StmtError", "SyntaxError", "CommandError", "NameError",
      "TypeError", "ValueError", "LogicError", "RuntimeError", "RecursionError", "ImportError",
      "LookupError", "IndexError", "SuffixError", "KeyError", "MemoryError", "BoundError",
      "IOReadError", "IOWriteError", "FloatingPointError", "OverflowError", "ZeroDivisionError",
      "ShapeError", "ArithmeticError", "AssertionError", "AttributeError", "BufferError",
      "EOFError", "FileHasExistsError", "FileNotFoundError", "IsDirectoryError",
      "NotDirectoryError", "PermissionError", "InterruptedError", "PatternError",
      "PresolveError", "InfeasibleError", "FatalError", "UnsupportedOperationError",
      "NotImplementedError", "UnknownError", "Warning"};
  ASSERT_EQ(std::size(names), 43u);
  for (int code = 0; code < 43; ++code) {
    EXPECT_STREQ(core::errorCodeName(code), names[code]) << code;
    EXPECT_EQ(std::string(Exception(code, "m").what()), std::string(names[code]) + ": m");
  }
  // 43 is the first code past the table. Negative and extreme values must also fall back to the
  // generic name while code() still returns them as given.
  for (int code : {43, -1, 99, INT32_MIN}) {
    EXPECT_STREQ(core::errorCodeName(code), "UndefinedError") << code;
    Exception e(code, "x");
    EXPECT_STREQ(e.what(), "UndefinedError: x");
    EXPECT_EQ(e.code(), code);  // stored unchanged
  }
}

TEST(Errors, SeparatorAlwaysWritten) {
  // An empty message still keeps the ": " separator.
  EXPECT_STREQ(Exception(0, "").what(), "NoError: ");
  EXPECT_STREQ(Exception(core::Warning, "stop").what(), "Warning: stop");
}

TEST(Errors, TextSurvivesCopyAndMove) {
  Exception original(core::TypeError, "bad operand");
  Exception copy(original);
  EXPECT_STREQ(copy.what(), "TypeError: bad operand");
  Exception moved(std::move(copy));
  EXPECT_STREQ(moved.what(), "TypeError: bad operand");
  // The copy's source must still print its text after the copy itself was moved from.
  EXPECT_STREQ(original.what(), "TypeError: bad operand");
  try {
    throw moved;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "TypeError: bad operand");
  }
}

}  // namespace
