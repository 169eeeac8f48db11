/*
 * Maps error codes to names and builds each exception's what() text once, at construction, as the
 * code's name, ": " and the message.
 */
#include "Core/values/Exception.h"

#include <array>

namespace core {

namespace {
constexpr std::array<const char*, 43> kNames = {
    "NoError",           "ParseError",         "StmtError",
    "SyntaxError",       "CommandError",       "NameError",
    "TypeError",         "ValueError",         "LogicError",
    "RuntimeError",      "RecursionError",     "ImportError",
    "LookupError",       "IndexError",         "SuffixError",
    "KeyError",          "MemoryError",        "BoundError",
    "IOReadError",       "IOWriteError",       "FloatingPointError",
    "OverflowError",     "ZeroDivisionError",  "ShapeError",
    "ArithmeticError",   "AssertionError",     "AttributeError",
    "BufferError",       "EOFError",           "FileHasExistsError",
    "FileNotFoundError", "IsDirectoryError",   "NotDirectoryError",
    "PermissionError",   "InterruptedError",   "PatternError",
    "PresolveError",     "InfeasibleError",    "FatalError",
    "UnsupportedOperationError", "NotImplementedError", "UnknownError",
    "Warning",
};
}  // namespace

const char* errorCodeName(int32_t code) noexcept {
  // Casting to unsigned turns a negative code into a huge index, so the one bound check also sends
  // it to "UndefinedError": -1 becomes 4294967295.
  auto index = static_cast<uint32_t>(code);
  return index < kNames.size() ? kNames[index] : "UndefinedError";
}

Exception::Exception(int32_t code, std::string message)
    : code_(code), message_(std::move(message)) {
  // 32 covers the longest name (25 characters) plus ": ", so the three appends fit without
  // reallocating.
  what_.reserve(message_.size() + 32);
  what_ += errorCodeName(code_);
  what_ += ": ";
  what_ += message_;
}

}  // namespace core
