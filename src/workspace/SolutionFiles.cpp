// Reading the solution file a solver leaves: the AMPL solution after an .nl
// model, the default solver's text solution after an MPS model, and the
// "iis" suffix of an infeasible run.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/SolveResult.h"
#include "Core/model/Var.h"
#include "Core/values/CLocale.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "workspace/FileChecks.h"
#include "workspace/SolutionLines.h"
#include "workspace/SolverRegistry.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

namespace core {

SolutionLines::SolutionLines(const std::string& path, const Directory& dir,
                             const struct timespec* notBefore)
    : path_(path) {
  file_ = openRegularForReading(path, dir);
  if (notBefore == nullptr) return;
  try {
    checkOwnNewFile(::fileno(file_), path, *notBefore);
  } catch (...) {
    std::fclose(file_);
    throw;
  }
}

SolutionLines::~SolutionLines() {
  std::fclose(file_);
  std::free(buffer_);
}

bool SolutionLines::next(std::string& line) {
  const ssize_t n = ::getline(&buffer_, &capacity_, file_);
  if (n <= 0) {
    line.clear();
    terminated_ = false;
    return false;
  }
  ++lineNumber_;
  std::size_t size = static_cast<std::size_t>(n);
  terminated_ = buffer_[size - 1] == '\n';
  if (terminated_) --size;
  if (size > 0 && buffer_[size - 1] == '\r') --size;
  line.assign(buffer_, size);
  return true;
}

void SolutionLines::skip(unsigned long long count) {
  std::string line;
  for (unsigned long long i = 0; i < count && next(line); ++i) {
  }
}

namespace {

constexpr const char* kBlanks = " \n\r\t\f\v";

// The value a file gives one variable, stored once the whole file is read.
struct PrimalValue {
  Var* var;
  double value;
};

// Integer and binary variables take values up to 2^53 in magnitude, the
// integers a double holds exactly; a NaN passes.
void checkRange(const Var& v, double x) {
  constexpr double kExactIntegers = 9007199254740992.0;
  if ((v.vclass == Var::Integer || v.vclass == Var::Binary) &&
      (x < -kExactIntegers || x > kExactIntegers))
    throw Exception(OverflowError,
                    fmt::format("number exceed: the value {:.17g} of {} variable `{}` is beyond "
                                "2^53 (9007199254740992) in magnitude",
                                x, v.vclass == Var::Binary ? "binary" : "integer",
                                v.displayName()));
}

// Marks the symbols of variables as solved: the symbol named by a
// variable's name up to its first "@" turns from a variable (or variable
// matrix) into a solved one. Names that begin with "@" (auxiliary
// variables) name no symbol. Variables come in name order, so the variables
// of one symbol follow each other and one look-up serves them all.
class SymbolMarker {
 public:
  explicit SymbolMarker(SymbolRegistry& symbols) : symbols_(symbols) {}

  void mark(const std::string& varName) {
    const std::string_view prefix = std::string_view(varName).substr(0, varName.find('@'));
    if (prefix.empty() || (looked_ && prefix == last_)) return;
    last_.assign(prefix);
    looked_ = true;
    const SymbolPtr symbol = symbols_.find(last_);
    if (symbol && (symbol->type() == VarType || symbol->type() == MatrixVarType ||
                   symbol->type() == MatrixVarSolvedType))
      symbol->setType(VarSolvedType);
  }

 private:
  SymbolRegistry& symbols_;
  std::string last_;
  bool looked_ = false;
};

// Stores the values, marks the symbols and sets the solved flag; nothing
// here fails.
void storeValues(Workspace& ws, const std::vector<PrimalValue>& values) {
  SymbolMarker marker(ws.symbols());
  for (const PrimalValue& p : values) {
    // A solver's -0 is 0: it shows as "-0" otherwise.
    p.var->val = p.value == 0 ? 0.0 : p.value;
    marker.mark(p.var->name);
  }
  ws.store().setSolved(1);
}

[[noreturn]] void missingLine(const std::string& word, const std::string& path) {
  throw Exception(IOReadError, fmt::format("no \"{}\" line in solution file {}", word, path));
}

// Reads lines up to and including the one that reads exactly word.
void findLine(SolutionLines& in, const std::string& word) {
  std::string line;
  do {
    if (!in.next(line)) missingLine(word, in.path());
  } while (line != word);
}

// The number text starts with, read by conv (a standard conversion:
// leading white space is passed over, text after the number ignored). Text
// without a number, or with one out of the type's range, raises IOReadError
// naming the file and the line read last.
template <class Conv>
auto numberIn(const SolutionLines& in, std::string_view text, Conv conv) {
  constexpr std::size_t kShown = 40;
  const auto fail = [&](const char* what) {
    const std::string shown(text.substr(0, kShown));
    return Exception(IOReadError,
                     fmt::format("solution file {} line {}: {} \"{}{}\"", in.path(),
                                 in.lineNumber(), what, shown, text.size() > kShown ? "..." : ""));
  };
  try {
    return conv(std::string(text));
  } catch (const std::invalid_argument&) {
    throw fail("no number in");
  } catch (const std::out_of_range&) {
    throw fail("number out of range in");
  }
}

// Reads the next line into line; IOReadError when the file ends first.
void nextNumberLine(SolutionLines& in, std::string& line) {
  if (!in.next(line))
    throw Exception(IOReadError, fmt::format("solution file {} ends after line {} where a number "
                                             "is expected",
                                             in.path(), in.lineNumber()));
}

// A real number as strtod reads it in the C locale, whatever locale the
// host set (a decimal comma would cut "10.25" to 10). Numbers too small
// for a normal double are taken as the subnormal number (or zero) strtod
// gives; numbers too large fail as out of range.
double toReal(const std::string& s) {
  const char* begin = s.c_str();
  char* end = nullptr;
  errno = 0;
  const double x = strtod_l(begin, &end, classicLocale());
  if (end == begin) throw std::invalid_argument("no number");
  if (errno == ERANGE && std::fabs(x) > 1.0) throw std::out_of_range("number out of range");
  return x;
}
int toInt(const std::string& s) { return std::stoi(s); }
long long toLong(const std::string& s) { return std::stoll(s); }

// The next line as a number.
double nextReal(SolutionLines& in, std::string& line) {
  nextNumberLine(in, line);
  return numberIn(in, line, toReal);
}

// count integers from the blank-separated words of text, a line of in; a
// missing word fails as an empty text does.
template <std::size_t N>
std::array<int, N> readInts(const SolutionLines& in, std::string_view text) {
  std::array<int, N> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t start = std::min(text.find_first_not_of(kBlanks, at), text.size());
    at = std::min(text.find_first_of(kBlanks, start), text.size());
    out[i] = numberIn(in, text.substr(start, at - start), toInt);
  }
  return out;
}

// The first and the last word of a value line of the default solver's
// file, the line cut at blanks and each piece trimmed of white space (as
// splitString(line, ' ', true) cuts it); false for a line without words.
bool firstAndLastWord(std::string_view line, std::string_view& first, std::string_view& last) {
  bool any = false;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    std::string_view piece = line.substr(start, end - start);
    const std::size_t a = piece.find_first_not_of(kBlanks);
    if (a != std::string_view::npos) {
      piece = piece.substr(a, piece.find_last_not_of(kBlanks) - a + 1);
      if (!any) first = piece;
      last = piece;
      any = true;
    }
    start = end + 1;
  }
  return any;
}

// The value lines of a section of the default solver's file: from the line
// after the section's line up to a line without words or the end of the
// file; each gives its first word the number of its last. In file order.
using ValueLines = std::vector<std::pair<std::string, double>>;
ValueLines readValueLines(SolutionLines& in) {
  ValueLines values;
  std::string line;
  std::string_view name, number;
  while (in.next(line) && firstAndLastWord(line, name, number))
    values.emplace_back(std::string(name), numberIn(in, number, toReal));
  return values;
}

// The solver's message of an AMPL solution: the lines up to the one that
// reads exactly "Options", which is read too, without the empty lines at
// either end.
std::string readMessage(SolutionLines& in) {
  std::vector<std::string> lines;
  std::string line;
  do {
    if (!in.next(line)) missingLine("Options", in.path());
    lines.push_back(line);
  } while (line != "Options");
  lines.pop_back();
  const auto blank = [](const std::string& l) {
    return l.find_first_not_of(kBlanks) == std::string::npos;
  };
  std::size_t first = 0, end = lines.size();
  while (first < end && blank(lines[first])) ++first;
  while (end > first && blank(lines[end - 1])) --end;
  std::string message;
  for (std::size_t i = first; i < end; ++i) {
    if (i > first) message += '\n';
    message += lines[i];
  }
  return message;
}

// The result code of the "objno" line that follows the values of an AMPL
// solution, read up to that line (suffix blocks come after it); none when
// the file has no such line.
std::optional<int32_t> readObjno(SolutionLines& in) {
  std::string line;
  while (in.next(line)) {
    const std::size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string::npos) continue;
    const std::size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
    const std::string_view word = std::string_view(line).substr(start, end - start);
    if (word == "objno") return readInts<2>(in, std::string_view(line).substr(end))[1];
    if (word == "suffix") break;
  }
  return std::nullopt;
}

// Gives each constraint the dual value of its row in the .nl file written
// last (nlRow); a constraint without one in duals gets the mark of why:
// a file without duals of a model with integer variables is the answer of
// a solver that computes none for such a model.
void storeDuals(ModelStore& store, const std::vector<double>& duals) {
  bool integers = false;
  if (duals.empty())
    for (const auto& [name, v] : store.variables)
      if (v->vclass == Var::Integer || v->vclass == Var::Binary) {
        integers = true;
        break;
      }
  const double none =
      Cons::noDualMark(integers ? Cons::NoDual::IntegerModel : Cons::NoDual::NotGiven);
  for (const auto& [name, c] : store.constraints) {
    const int32_t row = c->nlRow;
    c->setDual(row >= 0 && static_cast<std::size_t>(row) < duals.size()
                   ? duals[static_cast<std::size_t>(row)]
                   : none);
  }
}

// The constraints after a solve whose solution file holds no duals.
void markDuals(ModelStore& store, Cons::NoDual why) {
  const double mark = Cons::noDualMark(why);
  for (const auto& [name, c] : store.constraints) c->setDual(mark);
}

// Every variable and constraint without an iis code, before the codes of a
// solution are stored.
void clearIis(ModelStore& store) {
  for (const auto& [name, v] : store.variables) v->setIis(kNoIis);
  for (const auto& [name, c] : store.constraints) c->setIis(kNoIis);
}

// Keeps the solve result of a file (kUnknownResult without a code).
void storeResult(ModelStore& store, const std::optional<int32_t>& code, std::string message) {
  store.setSolveResult(std::make_shared<const SolveResult>(
      SolveResult{code.value_or(kUnknownResult), std::move(message)}));
}

// Values taken from a solution are numbers, whatever result it tells (a
// point at a limit or of an unknown result too): Warning "the solution
// holds NaN for `NAME`" (or inf, -inf) for the first value that is none.
void checkFinite(const std::vector<PrimalValue>& values) {
  for (const PrimalValue& p : values) {
    if (std::isfinite(p.value)) continue;
    const char* what = std::isnan(p.value) ? "NaN" : p.value > 0 ? "inf" : "-inf";
    throw Exception(Warning, fmt::format("the solution holds {} for `{}`", what, p.var->name));
  }
}

// A file without primal values is fine when it carried an "iis" block;
// otherwise Warning "solution is not available" (its result is kept).
void checkWithoutValues(bool iisApplied) {
  if (!iisApplied) throw Exception(Warning, "solution is not available");
}

// The AMPL solution format: the solver's message, "Options" and the option
// values, four counts, the dual and the primal values (column order of the
// .nl file), the "objno" line with the solve result, then suffix blocks.
bool readAmplSolution(Workspace& ws, const std::string& path) {
  SolutionLines in(path, ws.solutionDirectory(), ws.solveStart());
  std::string message = readMessage(in);
  std::string line;
  nextNumberLine(in, line);
  const long long options = numberIn(in, line, toLong);
  long long second = 0;
  for (long long i = 0; i < options; ++i) {
    nextNumberLine(in, line);
    const long long value = numberIn(in, line, toLong);
    if (i == 1) second = value;
  }
  // Option 2 at 3 announces further option lines this reader cannot place.
  if (options >= 2 && second == 3)
    throw Exception(RuntimeError, "additional options are not supported");
  // Read as signed numbers, so that a negative count is named as such.
  long long counts[4];
  for (long long& n : counts) {
    nextNumberLine(in, line);
    n = numberIn(in, line, toLong);
    if (n < 0)
      throw Exception(IOReadError, fmt::format("solution file {} line {}: a negative count {}",
                                               path, in.lineNumber(), n));
  }
  const auto duals = static_cast<unsigned long long>(counts[1]);
  const auto primals = static_cast<unsigned long long>(counts[3]);
  // A file announcing more values than the model has rows and columns is
  // not the solution of its model: refused before any value is read.
  const std::size_t rows = ws.store().constraints.size();
  const std::size_t columns = ws.store().variables.size();
  if (duals > rows || primals > columns)
    throw Exception(IOReadError,
                    fmt::format("solution file {} announces {} dual and {} primal value(s) for a "
                                "model of {} row(s) and {} column(s)",
                                path, duals, primals, rows, columns));
  std::vector<double> dual;
  for (unsigned long long i = 0; i < duals; ++i) dual.push_back(nextReal(in, line));
  std::vector<double> primal;
  for (unsigned long long i = 0; i < primals; ++i) primal.push_back(nextReal(in, line));

  if (primal.empty()) {
    std::optional<int32_t> code;
    const bool iis = ws.readSolSuffixes(in, &code);
    storeDuals(ws.store(), dual);
    storeResult(ws.store(), code, std::move(message));
    checkWithoutValues(iis);
    return false;
  }
  const std::optional<int32_t> code = readObjno(in);
  // Every variable written as a column holds its column in index; the
  // auxiliary variables were not written.
  std::vector<PrimalValue> values;
  values.reserve(ws.store().variables.size());
  for (const auto& [name, v] : ws.store().variables) {
    if (v->isAuxiliary()) continue;
    if (v->index < 0 || static_cast<unsigned long>(v->index) >= primal.size())
      throw Exception(IOReadError,
                      fmt::format("solution file {} has {} primal value(s); variable {} is "
                                  "column {}",
                                  path, primal.size(), name, v->index));
    const double x = primal[static_cast<std::size_t>(v->index)];
    checkRange(*v, x);
    values.push_back({v.get(), x});
  }
  checkFinite(values);
  storeDuals(ws.store(), dual);
  clearIis(ws.store());
  storeResult(ws.store(), code, std::move(message));
  storeValues(ws, values);
  return true;
}

// The position of each variable of an MPS write among its columns. The
// store usually still holds the variables of the write in the same order,
// which is followed position by position; any other variable is looked up
// by itself.
class ColumnLookup {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit ColumnLookup(const MpsColumnNames& columns) : columns_(columns) {}

  // The column of v, the variable at position pos of the store's name
  // order; kNone for a variable the write did not hold.
  std::size_t find(const Var* v, std::size_t pos) {
    if (pos < columns_.size() && columns_[pos].first.get() == v) return pos;
    if (byVar_.empty()) {
      byVar_.reserve(columns_.size());
      for (std::size_t c = 0; c < columns_.size(); ++c) byVar_.emplace(columns_[c].first.get(), c);
    }
    const auto it = byVar_.find(v);
    return it == byVar_.end() ? kNone : it->second;
  }

 private:
  const MpsColumnNames& columns_;
  std::unordered_map<const Var*, std::size_t> byVar_;
};

// The value the file gives each column (by position; empty for a column it
// does not name), a later line for a name winning over an earlier one. A
// solver lists the columns in the order of the file it read, which is
// followed line by line as long as it holds.
std::vector<std::optional<double>> columnValues(const ValueLines& lines,
                                                const MpsColumnNames& columns) {
  std::vector<std::optional<double>> values(columns.size());
  std::size_t same = 0;
  if (lines.size() == columns.size())
    while (same < lines.size() && lines[same].first == columns[same].second) ++same;
  if (same == columns.size()) {
    // Every column named once (the write gave distinct names), in order.
    for (std::size_t c = 0; c < same; ++c) values[c] = lines[c].second;
    return values;
  }
  std::unordered_map<std::string_view, double> byName;
  byName.reserve(lines.size());
  for (const auto& [name, value] : lines) byName.insert_or_assign(name, value);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const auto it = byName.find(columns[c].second);
    if (it != byName.end()) values[c] = it->second;
  }
  return values;
}

// The solve result code of the status the default solver's text solution
// names (compared without regard to case): OPTIMAL is solved, UNCERTAIN
// solved but not proven optimal (100), a status that
// says UNBOUNDED or DUAL INFEASIBLE unbounded, any other INFEASIBLE
// infeasible, one that names a LIMIT a stop at a limit (410 when the file
// holds no values), CHECK FAILED a point that fails the solver's check
// (510), and anything else a failure.
int32_t statusCode(std::string_view status) {
  std::string upper(status);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const auto has = [&](std::string_view word) { return upper.find(word) != std::string::npos; };
  if (upper == "OPTIMAL") return 0;
  if (upper == "UNCERTAIN") return 100;
  if (upper == "CHECK FAILED") return 510;
  if (has("UNBOUNDED") || has("DUAL INFEASIBLE")) return 300;
  if (has("INFEASIBLE")) return 200;
  if (has("LIMIT")) return 400;
  return 500;
}

// The default solver's text solution: a first line, runs of objective and
// status lines and the line after them, then a "VARIABLES" section and a
// "CONSTRAINTS" section of "NAME ... VALUE" lines, each ended by an empty
// line; suffix blocks may follow.
bool readTextSolution(Workspace& ws, const std::string& path, const MpsColumnNames& columns) {
  if (ws.solverName() != kDefaultSolver)
    throw Exception(RuntimeError, "only support pelmora .sol file yet");
  SolutionLines in(path, ws.solutionDirectory(), ws.solveStart());
  std::string line;
  in.next(line);
  in.next(line);
  constexpr std::string_view kStatus = "PROBLEM STATUS   : ";
  // The solver's line, which says why (a solver of an older build writes none).
  constexpr std::string_view kMessage = "MESSAGE          : ";
  std::optional<std::string> status, message;
  for (const std::string_view prefix :
       {std::string_view("PRIMAL OBJECTIVE : "), std::string_view("DUAL OBJECTIVE   : "), kStatus,
        kMessage})
    while (std::string_view(line).starts_with(prefix)) {
      if (prefix == kStatus) status = line.substr(kStatus.size());
      if (prefix == kMessage) message = line.substr(kMessage.size());
      if (!in.next(line)) break;
    }
  // line, the one after the runs, is passed over unexamined.
  findLine(in, "VARIABLES");
  const ValueLines found = readValueLines(in);
  findLine(in, "CONSTRAINTS");
  readValueLines(in);
  std::optional<int32_t> code;
  if (status) {
    const std::size_t a = status->find_first_not_of(kBlanks);
    status = a == std::string::npos
                 ? std::string()
                 : status->substr(a, status->find_last_not_of(kBlanks) - a + 1);
    code = statusCode(*status);
  }

  if (found.empty()) {
    // A stop at a limit before any point: 410, as the AMPL form says it.
    if (code == 400) code = 410;
    const bool iis = ws.readSolSuffixes(in);
    markDuals(ws.store(), Cons::NoDual::MpsRoute);
    storeResult(ws.store(), code, message.value_or(status.value_or("")));
    checkWithoutValues(iis);
    return false;
  }
  const std::vector<std::optional<double>> byColumn = columnValues(found, columns);
  ColumnLookup lookup(columns);
  std::vector<PrimalValue> values;
  values.reserve(ws.store().variables.size());
  std::size_t missing = 0;
  const std::string* firstMissing = nullptr;
  std::size_t pos = 0;
  for (const auto& [name, v] : ws.store().variables) {
    const std::size_t column = lookup.find(v.get(), pos++);
    if (column == ColumnLookup::kNone || !byColumn[column]) {
      if (missing++ == 0) firstMissing = &name;
      continue;
    }
    checkRange(*v, *byColumn[column]);
    values.push_back({v.get(), *byColumn[column]});
  }
  if (missing > 0)
    throw Exception(RuntimeError,
                    fmt::format("solution file {} has no value for {} variable(s), first {}", path,
                                missing, *firstMissing));
  checkFinite(values);
  markDuals(ws.store(), Cons::NoDual::MpsRoute);
  clearIis(ws.store());
  storeResult(ws.store(), code, message.value_or(status.value_or("")));
  storeValues(ws, values);
  return true;
}

// One "iis" block: (index, value) pairs in file order.
struct IisBlock {
  bool constraints;
  std::vector<std::pair<int, int>> values;
};

// Gives every entity the value of the last pair for its index, 0 when there
// is none. Indexes of pairs that lie in a range of the size of the map are
// looked up in an array, others in a hash table.
template <class Map>
void applyIis(const Map& entities, const std::vector<std::pair<int, int>>& pairs) {
  int low = 0, high = -1;
  for (const auto& [index, value] : pairs) {
    low = std::min(low, index);
    high = std::max(high, index);
  }
  if (low >= 0 && static_cast<std::size_t>(high) < 4 * entities.size() + 1024) {
    std::vector<int> byIndex(static_cast<std::size_t>(high + 1), 0);
    for (const auto& [index, value] : pairs) byIndex[static_cast<std::size_t>(index)] = value;
    for (const auto& [name, e] : entities)
      e->setIis(e->index >= 0 && e->index <= high ? byIndex[static_cast<std::size_t>(e->index)] : 0);
    return;
  }
  std::unordered_map<int, int> byIndex;
  byIndex.reserve(pairs.size());
  for (const auto& [index, value] : pairs) byIndex.insert_or_assign(index, value);
  for (const auto& [name, e] : entities) {
    const auto it = byIndex.find(e->index);
    e->setIis(it == byIndex.end() ? 0 : it->second);
  }
}

}  // namespace

void Workspace::dropSolverMarks() {
  markDuals(store_, Cons::NoDual::NotGiven);
  clearIis(store_);
}

void Workspace::readSolution() {
  if (solutionFile_.empty()) throw Exception(RuntimeError, "solution file is not available");
  valuesRead_ = false;
  if (writtenFormat_ == 5)
    valuesRead_ = readAmplSolution(*this, solutionFile_);
  else if (writtenFormat_ == 2)
    valuesRead_ = readTextSolution(*this, solutionFile_, writtenColumns_);
}

bool Workspace::readSolSuffixes(SolutionLines& in, std::optional<int32_t>* code) {
  std::vector<IisBlock> blocks;
  std::string line;
  // A last line without a line end is not looked at.
  while (in.next(line) && in.terminated()) {
    const std::size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string::npos) continue;
    const std::size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
    const std::string_view word = std::string_view(line).substr(start, end - start);
    const std::string_view rest = std::string_view(line).substr(end);
    if (word == "objno") {
      const int result = readInts<2>(in, rest)[1];
      if (code) *code = result;
      if (result != 200) break;
    } else if (word == "suffix") {
      const auto [kind, n, nameLength, tableLength, tableLines] = readInts<5>(in, rest);
      std::string name;
      in.next(name);
      const std::size_t a = name.find_first_not_of(kBlanks);
      name = a == std::string::npos ? std::string()
                                    : name.substr(a, name.find_last_not_of(kBlanks) - a + 1);
      // Bit 2 marks objective and problem suffixes, bit 1 constraint ones,
      // bit 4 real values.
      if ((kind & 2) != 0 || name != "iis") {
        in.skip(static_cast<unsigned long long>(std::max(n, 0)) +
                static_cast<unsigned long long>(std::max(tableLines, 0)));
        continue;
      }
      if ((kind & 4) != 0 && !silenced())
        std::fprintf(stderr, "%s: use 'float' as value of iis type (it should be int).\n",
                     errorCodeName(Warning));
      in.skip(static_cast<unsigned long long>(std::max(tableLines, 0)));
      IisBlock block{(kind & 1) != 0, {}};
      for (int i = 0; i < n; ++i) {
        nextNumberLine(in, line);
        const auto [index, value] = readInts<2>(in, line);
        block.values.emplace_back(index, value);
      }
      blocks.push_back(std::move(block));
    }
  }
  clearIis(store_);
  for (const IisBlock& block : blocks) {
    if (block.constraints)
      applyIis(store_.constraints, block.values);
    else
      applyIis(store_.variables, block.values);
  }
  return !blocks.empty();
}

}  // namespace core
