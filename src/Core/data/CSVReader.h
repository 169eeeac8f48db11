#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/values/Exception.h"

namespace core {

// A fault of a CSV file's data, or of opening it, that a declaration
// reports as it is, at its statement: the file cannot be opened, a cell is
// not the number it must be, a key repeats.
class CsvDataError : public Exception {
 public:
  using Exception::Exception;
};

// One cell of a CSV table: 0 a number, 1 a text (the alternative index).
using CSVField = std::variant<double, std::string>;
// One row of cells; rows are shared between a reader and its callers.
using CSVRow = std::vector<CSVField>;
using CSVRowPtr = std::shared_ptr<CSVRow>;

// What a (trimmed) text is as the classic locale's stream extraction of a
// double reads it in full: a number is an optional sign, digits with an
// optional decimal point, an optional exponent. Hexadecimal forms, "inf",
// "nan", anything around the number and the empty text are no numbers; a
// number too large for a double, or one not 0 that would read as 0, is out
// of range (a subnormal one is read). On Number the value goes to out.
enum class NumberText { Number, NotANumber, OutOfRange };
NumberText readNumberText(std::string_view text, double& out);
// The words for a number text beyond the range of a double: "`TEXT` is
// beyond the range of a double (magnitudes from ...)".
std::string beyondRangeText(std::string_view text);
// readNumberText's Number.
bool parseNumberText(std::string_view text, double& out);
bool isNumberText(std::string_view text);

// A text cell whose text is a number becomes that number. True when the cell
// is a number afterwards; false, and the cell unchanged, otherwise.
bool cellToNumber(CSVField& cell);
// A number cell becomes the text of its "{:g}" form. Always true.
bool cellToText(CSVField& cell);
// The cell's text, or the "{:g}" form of its number.
std::string cellText(const CSVField& cell);
// Appends a copy of the cell to the row.
void appendCell(const CSVRowPtr& row, const CSVField& cell);

// The cell of a field: trimmed of space, line feed, carriage return, tab,
// form feed and vertical tab; a number when the trimmed text is one, a text
// otherwise.
CSVField makeCell(std::string_view field);
// The cell of a field of a given type: 'n' as makeCell, any other letter a
// trimmed text.
CSVField makeTypedCell(std::string_view field, char type);
// Appends the cell of a field: makeCell under an empty pattern; a text under
// any other (the pattern's letters are applied when the table is loaded).
void appendParsedCell(CSVRow& row, std::string_view field, const std::string& pattern);

// The rules of splitting a line into fields.
struct CsvSplit {
  // The delimiter characters, each separating fields on its own.
  std::string delimiters;
  // Blanks (space, tab) after a delimiter are passed over, so a run of
  // blank delimiters is one separator; blank delimiters at the start and at
  // the end of the line separate nothing.
  bool mergeBlankRuns = false;
  char quote = '"';
};

// Splits one line (without its line end) into fields, calling field(text,
// quoted) for each in order:
// - a line without any separator is one field;
// - a delimiter ends the field before it, also an empty one (two delimiters
//   in a row give an empty field, and so does a delimiter at the start of the
//   line); a delimiter at the end of the line adds nothing;
// - a field that starts with the quote character runs to the matching
//   closing quote: delimiters inside are kept, a doubled quote is one quote;
//   what follows the closing quote up to the next delimiter is appended,
//   blanks dropped. A quote that is never closed runs to the end of the line.
template <class Field>
void splitFields(std::string_view line, const CsvSplit& split, Field&& field);

// splitFields into a new row of cells (appendParsedCell for plain fields; a
// quoted field's text is kept as written, and is a number only when it is
// exactly one and the pattern is empty). Room for cells is made up front.
CSVRowPtr splitCsvLine(std::string_view line, const CsvSplit& split, const std::string& pattern,
                       std::size_t cells = 0);

// A table of cells read from a delimiter-separated text file, or filled row
// by row. It knows an optional header line, a comment prefix, a number of
// leading lines to ignore, a column type pattern and two encodings (UTF-8,
// and GBK converted to UTF-8 while reading), and prints itself as aligned
// text. The use columns, index columns, index column name and data column
// names are kept for its users, which interpret them.
//
// Invariant: no row has more cells than there are columns (widths).
class CSVReader {
 public:
  enum Encoding : int32_t { GBK = 0, UTF8 = 1 };

  // Setters; each stores its argument as it is and returns the reader.
  CSVReader& setFilePath(std::string path);
  CSVReader& setUseColumns(std::vector<uint64_t> columns);
  CSVReader& setIndexColumns(std::vector<uint64_t> columns);
  CSVReader& setComment(std::string prefix);
  CSVReader& setHeader(int32_t line);
  CSVReader& setSkip(int32_t lines);
  CSVReader& setDelimiter(std::string spec);
  CSVReader& setPattern(std::string pattern);
  CSVReader& setEncode(int32_t encoding);
  CSVReader& setIndexColumnName(std::string name);
  CSVReader& setDataColumnNames(std::vector<std::string> names);
  // Also gives a reader without columns one column per name.
  CSVReader& setHeaders(std::vector<std::string> names);

  const std::string& filePath() const noexcept { return filePath_; }
  const std::vector<uint64_t>& useColumns() const noexcept { return useColumns_; }
  const std::vector<uint64_t>& indexColumns() const noexcept { return indexColumns_; }
  const std::string& comment() const noexcept { return comment_; }
  int32_t header() const noexcept { return header_; }
  int32_t skip() const noexcept { return skip_; }
  const std::string& delimiter() const noexcept { return delimiter_; }
  const std::string& pattern() const noexcept { return pattern_; }
  int32_t encoding() const noexcept { return encoding_; }
  bool mergeBlankRuns() const noexcept { return mergeBlankRuns_; }
  const std::string& indexColumnName() const noexcept { return indexColumnName_; }
  const std::vector<std::string>& dataColumnNames() const noexcept { return dataColumnNames_; }
  const std::vector<std::string>& headers() const noexcept { return headers_; }
  const std::vector<CSVRowPtr>& rows() const noexcept { return rows_; }
  // The line of the file (from 1) row i was read from; 0 for a row added by
  // a caller.
  uint64_t rowLine(std::size_t i) const noexcept { return i < rowLines_.size() ? rowLines_[i] : 0; }

  // Reads the file at the file path and appends its rows. CsvDataError
  // (IOReadError) "cannot open CSV file 'PATH': REASON" when it cannot be
  // opened or is a directory, (TypeError) "PATH is not a regular file" for
  // a device (openDataForReading; a FIFO is read), and (MemoryError)
  // "PATH:N: line longer than the memory left" for a line longer than
  // longestLineRoom.
  void read();
  // The line loop of read over an open stream of inputBytes bytes (0 when
  // not known), all or nothing: a read that fails leaves the rows, the
  // names and the widths as they were. What the rows take is counted
  // against the memory left as they are read (ReadRoom, which also
  // weighs the whole input at the rate read so far): CsvDataError
  // (MemoryError) "the rows read from PATH would take about N MB, more than
  // the M MB of memory left", and "PATH:N: out of memory" (N the line this
  // read was on; "PATH: out of memory" before its first) should the
  // allocator fail all the same. Once every line is read, a cell of a
  // column the pattern says holds numbers ('n') that is none is refused
  // (refuseNotANumber) before any row is kept. Lines are numbered from 0.
  // The header line is parsed first (even when it is a comment or skipped),
  // then comment lines and lines below skip are passed over; blank lines
  // (only blanks, none of them a delimiter) are skipped too. The first data
  // row fixes the cell count: a row with another count raises CsvDataError
  // (IOReadError) "PATH:N: M cells, expected K" (N from 1). A read error,
  // and under GBK a byte sequence that is not GBK, raise IOReadError.
  void readLines(std::istream& in, uint64_t inputBytes = 0);
  // Appends a row built by the caller. A reader without columns takes one
  // per cell; a row of another length than the column count is refused
  // (refuseRowLength) and nothing is added.
  void addRow(CSVRowPtr row);

  // The table as aligned text: the header names, then the rows, every cell
  // left-aligned in its column's width and followed by one blank, lines
  // joined by line feeds without a final one.
  std::string toString() const;
  // The use columns' count when there are any, else the first row's cell
  // count, else 0.
  std::size_t numColumns() const;
  // The print width of each column in bytes; its length is the column count.
  std::vector<uint64_t> getColumnCount() const;

  // The character set of a delimiter specification: "\n", "\r", "\t" stand
  // for their characters, "\s" for space and tab, "\s+" for space and tab
  // with blank runs merged (which it switches on), a backslash before any
  // other character for that character, a last backslash for itself.
  std::string expandDelimiter(const std::string& spec);
  // Takes a header line's names (split like a data line, each trimmed).
  // Answers the number of names the line holds.
  std::size_t parseHeader(std::string_view line);
  // A data line as a row of cells under the current delimiter set.
  CSVRowPtr splitLine(std::string_view line) const;

 private:
  void appendRead(CSVRowPtr row, uint64_t line);
  // readLines without its undo and its number check; reading is the line
  // it is on (from 1), 0 once all are read.
  void readAllLines(std::istream& in, uint64_t inputBytes, uint64_t& reading);
  // refuseNotANumber for the first cell of the rows from row first on
  // that a table's loader reads as a number under the pattern and is none
  // (none under "n+" without use columns: the loader checks those).
  void checkPatternNumbers(std::size_t first) const;
  // Folds the cells of the rows added since the last fold into the widths.
  void foldWidths() const;
  CsvSplit splitRules() const;

  std::vector<uint64_t> useColumns_;
  std::vector<uint64_t> indexColumns_;
  std::string comment_;
  std::string filePath_;
  std::string pattern_;
  std::string delimiter_ = ",";
  int32_t header_ = -1;
  int32_t skip_ = -1;
  bool mergeBlankRuns_ = false;
  int32_t encoding_ = UTF8;
  std::vector<CSVRowPtr> rows_;
  // The file line of each row read, 0 for rows added (shorter than rows_
  // when the last rows were added).
  std::vector<uint64_t> rowLines_;
  std::vector<std::string> headers_;
  std::string indexColumnName_;
  std::vector<std::string> dataColumnNames_;
  // Widths are kept up to date lazily: the rows from foldedRows_ on have not
  // been measured yet. The const readers fold under foldLock_, so that one
  // reader may be read from several threads at once (a table loaded into
  // models on several threads).
  mutable std::vector<uint64_t> widths_;
  mutable std::size_t foldedRows_ = 0;
  struct FoldLock {
    std::mutex mutex;
    FoldLock() = default;
    // A copy has a lock of its own.
    FoldLock(const FoldLock&) {}
    FoldLock& operator=(const FoldLock&) { return *this; }
  };
  mutable FoldLock foldLock_;
};

// IOReadError for row number row (from 0) of reader, which has cells
// cells where expected are needed: "PATH:N: M cells, expected K" for a row
// read from a file (N its line, from 1), as the file's reader says it,
// and "row R: M cells, expected K" for a row a caller added.
[[noreturn]] void refuseRowLength(const CSVReader& reader, std::size_t row, std::size_t cells,
                                  std::size_t expected);

// CsvDataError (ValueError) for a cell that is no number where its column
// holds numbers: "FILE:LINE: column `NAME`: `TEXT` is not a number", with
// what the text seems to be ("is beyond the range of a double" for a number
// out of range); the first row of a file read without a header line is said
// to look like one. A row added by a caller is named by its row number
// (from 0). The column is named by its header when the file had a header
// line, else by its number counted from 1.
[[noreturn]] void refuseNotANumber(const CSVReader& reader, const std::string& text,
                                   std::size_t row, uint64_t column);

// ---- splitFields ----

template <class Field>
void splitFields(std::string_view line, const CsvSplit& split, Field&& field) {
  bool isDelim[256] = {};
  for (const char c : split.delimiters) isDelim[static_cast<unsigned char>(c)] = true;
  auto delim = [&](char c) { return isDelim[static_cast<unsigned char>(c)]; };
  auto blankDelim = [&](char c) { return (c == ' ' || c == '\t') && delim(c); };
  const std::size_t n = line.size();
  std::size_t i = 0;
  if (split.mergeBlankRuns)
    while (i < n && blankDelim(line[i])) ++i;
  if (i == n) return;
  std::string quoted;
  while (true) {
    // One field from i.
    std::size_t end = i;
    if (line[i] == split.quote) {
      quoted.clear();
      std::size_t j = i + 1;
      while (j < n) {
        if (line[j] == split.quote) {
          if (j + 1 < n && line[j + 1] == split.quote) {
            quoted += split.quote;
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        quoted += line[j++];
      }
      // After the closing quote, up to the next delimiter.
      while (j < n && !delim(line[j])) {
        if (line[j] != ' ' && line[j] != '\t') quoted += line[j];
        ++j;
      }
      field(std::string_view(quoted), true);
      end = j;
    } else {
      while (end < n && !delim(line[end])) ++end;
      field(line.substr(i, end - i), false);
    }
    if (end >= n) return;
    // line[end] is a delimiter.
    std::size_t next = end + 1;
    if (split.mergeBlankRuns)
      while (next < n && (line[next] == ' ' || line[next] == '\t')) ++next;
    if (next >= n) return;
    i = next;
  }
}

}  // namespace core
