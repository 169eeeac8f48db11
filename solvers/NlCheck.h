#pragma once
// The check of a ".nl" file before the AMPL solver library reads it. The
// library takes the file's counts and indexes as they come: a column index
// beyond the header's count, a Jacobian whose column counts (the k segment)
// disagree with its J segments, or a header count larger than memory makes
// it write outside its arrays, abort or end the program. So the whole text
// form is walked first: the header's counts against each other and against
// the file's size, every segment's index and every index inside it against
// the header, each expression (operators of known arity, variable
// references within the columns and the defined variables read so far,
// depth at most kMaxDepth), the numbers (no NaN; no infinite coefficient),
// and that every row, objective and defined variable has its segment.
//
// Refused outright: binary files ("b" header), imported functions (the
// library would load a function library, amplfunc.dll, from the current
// directory) and string values.

#include <string>
#include <string_view>

namespace pelmora {

constexpr int kMaxDepth = 1000;

// The operators the check takes, by the number of their operands: 1, 2 or
// 3; -1 when a count of operands follows on the next line; 0 for an
// operator not taken.
int nlOperatorArity(long op);

// Why the text is not a ".nl" file the library can take safely; empty when
// it is one.
std::string checkNlText(std::string_view text);

// Checks the file at path; false with "cannot read PATH: REASON" when it
// cannot be read or fails the check.
bool checkNlFile(const std::string& path, std::string& error);

}  // namespace pelmora
