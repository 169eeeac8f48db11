#pragma once
#include <algorithm>
#include <ostream>
#include <string>

namespace core {

// A place in a source chunk: the chunk's file name (not owned; it points at
// the chunk's own name), a line and a column, both counted from 1.
struct SourcePosition {
  const std::string* filename = nullptr;
  int line = 1;
  int column = 1;
};

// The begin and end of a token. The scanner keeps one running location per
// chunk: before each token begin moves to end, and end advances over the
// text read (columns) and the line breaks (lines), so begin and end delimit
// the token read last. The end column is one past the token's last column.
struct SourceLocation {
  SourcePosition begin;
  SourcePosition end;

  SourceLocation() = default;
  SourceLocation(const std::string* filename, int line, int column = 1)
      : begin{filename, line, column}, end{filename, line, column} {}

  // Starts the next token where the last one ended.
  void step() noexcept { begin = end; }
  // Moves the end over n columns (back for negative n, never below 1).
  void columns(int n) noexcept { end.column = std::max(1, end.column + n); }
  // Moves the end down n lines, to column 1.
  void lines(int n) noexcept {
    if (n == 0) return;
    end.line += n;
    end.column = 1;
  }
};

// "name:line.column", then "-line.column" of the end when the end differs
// from the begin; an unnamed location prints no name and no colon.
std::ostream& operator<<(std::ostream& out, const SourceLocation& location);

}  // namespace core
