#pragma once
#include <string>
#include <string_view>

namespace core {

// The pattern of a read statement's match parameter: a regular expression
// of the ECMAScript kind ("^" and "$" only at the ends of the text, "."
// never a line end, \d, \s, \w, classes, quantifiers, alternation and
// backreferences, an unset backreference matching the empty text), searched
// anywhere in a text of bytes. Matching runs without recursion and within
// fixed step and memory limits, so any line, however long, ends in a match,
// a miss or an error. Compiled once; not copied.
class LinePattern {
 public:
  // Limits of one search. The library counts backtracking steps afresh at
  // every start position, so a text of n bytes gets at most kSearchSteps / n
  // steps per position (never fewer than kMinSteps, never more than
  // kMaxSteps): the whole search stays within about kSearchSteps steps.
  // Memory in KiB.
  static constexpr unsigned long kSearchSteps = 50'000'000;
  static constexpr unsigned kMinSteps = 200;
  static constexpr unsigned kMaxSteps = 10'000'000;
  static constexpr unsigned kHeapLimitKiB = 128 * 1024;

  // ValueError "invalid match pattern PATTERN: REASON at offset N" when the
  // pattern does not compile.
  explicit LinePattern(const std::string& pattern);
  ~LinePattern();
  LinePattern(const LinePattern&) = delete;
  LinePattern& operator=(const LinePattern&) = delete;

  // Whether the pattern occurs in text. A search that reaches a limit raises
  // RuntimeError with the library's reason.
  bool search(std::string_view text) const;

 private:
  void release() noexcept;

  void* code_ = nullptr;
  void* matchData_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace core
