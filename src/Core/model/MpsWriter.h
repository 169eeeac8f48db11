#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "Core/Forward.h"

namespace core {

class FileBuffer;

// Writes the linear and integer part of the store as an MPS file: one
// objective row, the rows that have linear records, every variable as a
// column, right-hand sides, ranges, bounds and special ordered sets. The
// header text, when not empty, is written first as it is.
//
// What the format cannot hold is refused before anything is written, with
// UnsupportedOperationError naming the objective or constraint: quadratic and
// nonlinear parts, records of auxiliary variables, indicators, and a row
// sense outside 1-4. A model of more than one objective raises IOWriteError
// after the NAME line. Constraints without any part are left out.
void writeMps(const ModelStore& store, std::FILE* file, const std::string& header);

// The MPS name of an entity: the name filtered (see filterMpsName), its first
// "__" removed, every "," made "_" and one trailing "_" dropped. An empty
// result raises IOWriteError.
const std::string& makeMpsName(std::string& out, std::string_view name);

// out = the first maxLength characters of name, every character outside the
// MPS name characters (letters, digits and "!#$%&()/,.;?_{}|~") replaced by
// "_". Answers whether a character was replaced.
bool filterMpsName(std::string& out, std::string_view name, std::size_t maxLength);

// The LP name of an entity with the given index. A name shorter than limit
// whose characters are all MPS name characters is kept as it is; otherwise it
// is filtered (and cut so that the result stays below limit) and "@@" and the
// index in hexadecimal are appended, with a warning on standard error for a
// replaced character. An empty name raises IOWriteError. Index -1 instead
// turns the "#" and "$" index markers of the name into a bracketed index
// text, without filtering.
void cleanName(std::string& out, int limit, std::string_view name, int index);

// The data lines " %c%c %-8s  %-8s  %.12g" and " %c%c %-8s  %-8s".
void writeMpsLine(FileBuffer& out, char type1, char type2, std::string_view field1,
                  std::string_view field2, double value);
void writeMpsLine2(FileBuffer& out, char type1, char type2, std::string_view field1,
                   std::string_view field2);

// Whether a constraint or objective has a nonlinear part: monomials in its
// nonlinear term, or a linear record of an auxiliary variable.
bool hasNonlinearPart(const Term* nonlinear, const Nonzero* head);
bool hasNonlinearPart(const Term* nonlinear, const NonzeroObj* head);

// Whether a constraint has a body to write: records, quadratic terms or
// nonlinear monomials. Constraints without one are left out of every file.
bool hasBody(const Cons& c);

// The sense a constraint is written with: its own, except that a range with
// an infinite side is the one-sided row of its finite side (a range row
// cannot carry an infinite side).
int writtenSense(const Cons& c);

// text with every control character and blank replaced by "_", so that it
// stays one word on one line of a model file.
std::string oneWordText(std::string_view text);

}  // namespace core
