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
// depth at most kMaxDepth), the numbers (no NaN; no infinite coefficient;
// none longer than the library reads whole, no whole number written with
// leading zeros), and that every row, objective and defined variable has
// its segment.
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

// The header's counts as the check read them, each as the library reads it
// (0 where the header leaves it out).
struct NlCounts {
  long columns = 0, rows = 0, objectives = 0, ranges = 0, equations = 0, logicalRows = 0;
  long nonlinearRows = 0, nonlinearObjectives = 0, complementarity = 0,
       nonlinearComplementarity = 0;
  long nonlinearNetworkRows = 0, linearNetworkRows = 0;
  long nonlinearInRows = 0, nonlinearInObjectives = 0, nonlinearInBoth = 0, networkColumns = 0;
  long binaries = 0, integers = 0, nonlinearIntegersInBoth = 0, nonlinearIntegersInRows = 0,
       nonlinearIntegersInObjectives = 0;
  long jacobianNonzeros = 0, gradientNonzeros = 0;
  // The defined variables (common expressions) of each kind.
  long definedInBoth = 0, definedInRows = 0, definedInObjectives = 0, definedInOneRow = 0,
       definedInOneObjective = 0;
  bool operator==(const NlCounts&) const = default;
};

// Why the text is not a ".nl" file the library can take safely; empty when
// it is one. With counts, the header's counts of a text that passes.
std::string checkNlText(std::string_view text, NlCounts* counts = nullptr);

// Checks the file at path; false with "cannot read PATH: REASON" when it
// cannot be read or fails the check.
bool checkNlFile(const std::string& path, std::string& error);

}  // namespace pelmora
