/*
 * Formats a location from its two positions; a fresh location, whose begin equals its end, prints
 * as one position.
 */
#include "Core/interp/SourceLocation.h"

namespace core {

std::ostream& operator<<(std::ostream& out, const SourceLocation& location) {
  const SourcePosition& b = location.begin;
  const SourcePosition& e = location.end;
  if (b.filename) out << *b.filename << ':';
  out << b.line << '.' << b.column;
  if (e.line != b.line || e.column != b.column) out << '-' << e.line << '.' << e.column;
  return out;
}

}  // namespace core
