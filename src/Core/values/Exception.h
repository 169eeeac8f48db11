#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace core {

// The kinds of failure the library reports. Values outside 0..42 are legal in
// an Exception and are named "UndefinedError".
enum ErrorCode : int32_t {
  NoError = 0,
  ParseError = 1,
  StmtError = 2,
  SyntaxError = 3,
  CommandError = 4,
  NameError = 5,
  TypeError = 6,
  ValueError = 7,
  LogicError = 8,
  RuntimeError = 9,
  RecursionError = 10,
  ImportError = 11,
  LookupError = 12,
  IndexError = 13,
  SuffixError = 14,
  KeyError = 15,
  MemoryError = 16,
  BoundError = 17,
  IOReadError = 18,
  IOWriteError = 19,
  FloatingPointError = 20,
  OverflowError = 21,
  ZeroDivisionError = 22,
  ShapeError = 23,
  ArithmeticError = 24,
  AssertionError = 25,
  AttributeError = 26,
  BufferError = 27,
  EOFError = 28,
  FileHasExistsError = 29,
  FileNotFoundError = 30,
  IsDirectoryError = 31,
  NotDirectoryError = 32,
  PermissionError = 33,
  InterruptedError = 34,
  PatternError = 35,
  PresolveError = 36,
  InfeasibleError = 37,
  FatalError = 38,
  UnsupportedOperationError = 39,
  NotImplementedError = 40,
  UnknownError = 41,
  Warning = 42,
};

// Name of an error kind; "UndefinedError" for any value outside the table.
const char* errorCodeName(int32_t code) noexcept;

// The one exception type of the library: a kind and a message. Its text is
// the kind's name, ": " and the message.
class Exception : public std::exception {
 public:
  Exception(int32_t code, std::string message);
  ~Exception() override = default;

  const char* what() const noexcept override { return what_.c_str(); }
  int32_t code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }

 protected:
  // Replaces the text what() returns (the positioned form of a derived kind).
  void setWhat(std::string text) { what_ = std::move(text); }

 private:
  int32_t code_;
  std::string message_;
  std::string what_;
};

}  // namespace core
