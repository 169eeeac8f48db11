/*
 * Formats parser errors with the offending source line and a caret mark under it, and keeps the
 * file name, chunk text and location needed to build that text. sourceLine cuts the line out of
 * the chunk text, positionedText lays out header, line, carets and message, and each constructor
 * sets the exception's text from it. After construction, copy and assignment the location's
 * file-name pointers are pointed at the exception's own filename_.
 */
#include "Core/interp/ParserException.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "Core/interp/Stmt.h"

namespace core {

namespace {

constexpr std::size_t kShownLineLength = 1000;

}  // namespace

std::string_view sourceLine(const std::string& text, long long index) {
  if (index < 0) return {};
  std::size_t pos = 0;
  // Each pass skips one line break, with "\r\n" counted as one: in "a\r\nb\nc" index 1 moves pos
  // past the break at 1 to 3 and yields "b"; index 5 runs out of breaks and yields an empty view.
  for (long long k = 0; k < index; ++k) {
    const std::size_t brk = text.find_first_of("\r\n", pos);
    if (brk == std::string::npos) return {};
    pos = brk + (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? 2 : 1);
  }
  const std::size_t brk = text.find_first_of("\r\n", pos);
  // The last line has no break and runs to the end of the text.
  const std::size_t length = brk == std::string::npos ? std::string::npos : brk - pos;
  return std::string_view(text).substr(pos, length);
}

std::string positionedText(int32_t code, const std::string& message, const std::string& filename,
                           const std::string& source, const SourceLocation& location,
                           int firstLine) {
  const int line = location.begin.line;
  const int column = location.begin.column;
  std::string out =
      fmt::format("*** File \"{}\", line {}, column {}\n***   ", filename, line, column);
  const std::string_view text =
      sourceLine(source, static_cast<long long>(line) - static_cast<long long>(firstLine));
  const std::size_t shownFrom = out.size();
  if (text.size() > kShownLineLength) {
    out.append(text.substr(0, kShownLineLength));
    out += "...";
  } else {
    out.append(text);
  }
  // A NUL byte of the line is shown as a blank: the text is printed as a C
  // string, which would end there and lose the message.
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(shownFrom), out.end(), '\0', ' ');
  // Columns past the shown line are drawn at its end.
  const int width = static_cast<int>(out.size() - shownFrom);
  out += '\n';
  // The prefix "***   " is six wide, so column C gets C + 5 blanks; columns 3 to 6 on "abcdefg"
  // give 8 blanks and 3 carets under "cde", while begin and end columns both past that line clamp
  // to 8 and draw no caret.
  const int from = std::clamp(column, 1, width + 1);
  const int to = std::clamp(location.end.column, from, width + 1);
  out.append(static_cast<std::size_t>(from) + 5, ' ');
  out.append(static_cast<std::size_t>(to - from), '^');
  out += '\n';
  out += errorCodeName(code);
  out += ": ";
  out += message;
  return out;
}

ParserException::ParserException(int32_t code, std::string message, std::string filename,
                                 std::string source, SourceLocation location, int firstLine)
    : Exception(code, std::move(message)),
      filename_(std::move(filename)),
      source_(std::move(source)),
      location_(location),
      firstLine_(firstLine) {
  // The positions are pointed at filename_, which this object owns, before the text is built from
  // them.
  pointAtOwnName();
  // The message parameter was moved into the base, so the stored message is read back here.
  setWhat(positionedText(this->code(), this->message(), filename_, source_, location_, firstLine_));
}

ParserException::ParserException(int32_t code, std::string message, const Stmt& chunk)
    : ParserException(code, std::move(message), chunk, chunk.location()) {}

ParserException::ParserException(int32_t code, std::string message, const Stmt& chunk,
                                 const SourceLocation& location)
    : ParserException(code, std::move(message), chunk.filename(), chunk.text(), location,
                      chunk.firstLine()) {}

ParserException::ParserException(const ParserException& other)
    : Exception(other),
      filename_(other.filename_),
      source_(other.source_),
      location_(other.location_),
      firstLine_(other.firstLine_) {
  // The copied positions would still name the other exception's filename_, which may be destroyed
  // before this copy, so they are pointed at this one's.
  pointAtOwnName();
}

ParserException& ParserException::operator=(const ParserException& other) {
  if (this != &other) {
    Exception::operator=(other);
    filename_ = other.filename_;
    source_ = other.source_;
    location_ = other.location_;
    firstLine_ = other.firstLine_;
    pointAtOwnName();
  }
  return *this;
}

void ParserException::pointAtOwnName() noexcept {
  location_.begin.filename = &filename_;
  location_.end.filename = &filename_;
}

}  // namespace core
