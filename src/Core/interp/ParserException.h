#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/interp/SourceLocation.h"
#include "Core/values/Exception.h"

namespace core {

class Stmt;

// Line index (from 0) of text, line breaks being line feeds, carriage
// returns and both together; an empty view beyond the text.
std::string_view sourceLine(const std::string& text, long long index);

// The text of an error at a place in a source chunk:
//   *** File "NAME", line L, column C
//   ***   the source line
//   (C + 5 blanks)^^^ under the token
//   Kind: message
// The source line is line L of the chunk's file, which is line
// L - firstLine + 1 of its text (line breaks are line feeds, carriage
// returns and both together); a line outside the text shows empty, one of
// more than 1000 characters shows its first 1000 and "...". The carets run
// from the begin column to the end column (none when the end column is not
// after the begin column).
std::string positionedText(int32_t code, const std::string& message, const std::string& filename,
                           const std::string& source, const SourceLocation& location,
                           int firstLine = 1);

// An Exception with the place in the source where it arose: the chunk's
// file name, its whole text and the location of the token at fault. Its
// text is the positioned text.
class ParserException : public Exception {
 public:
  ParserException(int32_t code, std::string message, std::string filename, std::string source,
                  SourceLocation location, int firstLine = 1);
  // At the chunk's running location, or at another location in it.
  ParserException(int32_t code, std::string message, const Stmt& chunk);
  ParserException(int32_t code, std::string message, const Stmt& chunk,
                  const SourceLocation& location);
  ParserException(const ParserException& other);
  ParserException& operator=(const ParserException& other);
  ~ParserException() override = default;

  const std::string& filename() const noexcept { return filename_; }
  const std::string& source() const noexcept { return source_; }
  // Its positions name this exception's own file name.
  const SourceLocation& location() const noexcept { return location_; }
  int firstLine() const noexcept { return firstLine_; }

 private:
  void pointAtOwnName() noexcept;

  std::string filename_;
  std::string source_;
  SourceLocation location_;
  int firstLine_ = 1;
};

}  // namespace core
