#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Forward.h"

namespace core {

template <class T>
class NameMap;

class FileBuffer;

// Writes the linear and integer part of the store as an MPS file: one
// objective row, the rows that have linear records, every variable as a
// column, right-hand sides, ranges, bounds and special ordered sets. The
// first line, "* written by qiro", tells qiro's solver that every number is
// one (a bound of 1e30 too; no bound is written as none, or as the largest
// double); the header text, when not empty, follows it as it is.
//
// What the format cannot hold is refused before anything is written, with
// UnsupportedOperationError naming the objective or constraint: quadratic and
// nonlinear parts, records of auxiliary variables, indicators, a row sense
// outside 1-4 and a range whose lower bound is above its upper bound (a
// range row always reads as a non-empty interval); NaN numbers raise
// ValueError (see WrittenModel.h). A model of more than one objective raises
// IOWriteError after the NAME line. Constraints without any part are left
// out unless their bounds exclude 0 (isWrittenRow). Section words and the
// file's fixed names (OBJROW, RHS, RNG, BOUND, MARKER, ...), whatever their
// case, and names of more than 128 characters (cut) get the "@@" and index
// suffix like colliding names. The objective's constant is the coefficient
// of the last column, kConstantColumn, fixed at 1. Numbers are written by
// formatNumber with 12 digits.
//
// When columns is given, it receives every variable with the column name
// the file gives it, in the store's name order (a solution file names the
// columns so).
using MpsColumnNames = std::vector<std::pair<VarPtr, std::string>>;
void writeMps(const ModelStore& store, std::FILE* file, const std::string& header,
              MpsColumnNames* columns = nullptr);

// The MPS name of an entity: the name filtered (see filterMpsName), its first
// "__" removed, every "," made "_" and one trailing "_" dropped. An empty
// result raises IOWriteError.
const std::string& makeMpsName(std::string& out, std::string_view name);

// out = the first maxLength characters of name, every character outside the
// MPS name characters (letters, digits and "!#$%&()/,.;?_{}|~") replaced by
// "_". Answers whether a character was replaced.
bool filterMpsName(std::string& out, std::string_view name, std::size_t maxLength);

// Told of a name whose characters a writer had to replace: the name as
// stored and the name written.
using NameChangeReport = std::function<void(std::string_view from, const std::string& to)>;

// The LP name of an entity with the given index. A name shorter than limit
// whose characters are all MPS name characters is kept as it is, unless the
// LP readers would misread it (a keyword such as "st" or "bounds", whatever
// its case, or a name that begins with a digit or a period); otherwise it is
// filtered (and cut so that the result stays below limit), put behind "_"
// when it begins like a number, and "@@" and the index in hexadecimal are
// appended; a replaced character is told to report, when given. An empty
// name raises IOWriteError. Index -1 instead turns the "#" and "$" index
// markers of the name into a bracketed index text, without filtering.
void cleanName(std::string& out, int limit, std::string_view name, int index,
               const NameChangeReport* report = nullptr);

// Whether cleanName keeps name as it is, found without making the name.
bool keepsLpName(int limit, std::string_view name, int index);

// cleanName for an index other than -1, written at out, which holds at least
// name.size() + kLpNameExtra bytes; answers the length of the name.
constexpr std::size_t kLpNameExtra = 12;
std::size_t putLpName(char* out, int limit, std::string_view name, int index,
                      const NameChangeReport* report = nullptr);

// A variable in a refusal: `name`, or a renamed one with the name it was
// made with, as the model text writes it: `s` (made as `x[3]`).
std::string columnText(const Var& v);

// A file names a column by its variable's name: two variables of one name
// would be one column. Of renamed, the variables of vars renamed through
// their handles, one renamed to a name another one has (its own, or a new
// one) is refused with ValueError naming both and the file ("an LP file").
void refuseSharedColumnNames(const NameMap<Var>& vars, const std::vector<const Var*>& renamed,
                             const char* file);

// The data lines " %c%c %-8s  %-8s  %.12g" and " %c%c %-8s  %-8s".
void writeMpsLine(FileBuffer& out, char type1, char type2, std::string_view field1,
                  std::string_view field2, double value);
void writeMpsLine2(FileBuffer& out, char type1, char type2, std::string_view field1,
                   std::string_view field2);

}  // namespace core
