#include "Core/data/CSVReader.h"

#include <fmt/format.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <regex>
#include <utility>

#include "Core/data/BuiltinModules.h"
#include "Core/data/TextLook.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "workspace/Utilities.h"

namespace core {

namespace {

constexpr std::string_view kTrimmed = " \n\r\t\f\v";
constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kTrimmed);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kTrimmed);
  return s.substr(first, last - first + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string cellCount(std::size_t n) { return fmt::format("{} cell{}", n, n == 1 ? "" : "s"); }

// Where line number (from 1) of the file at path is, in a message.
std::string linePlace(const std::string& path, uint64_t number) {
  return path.empty() ? fmt::format("line {}", number) : fmt::format("{}:{}", path, number);
}

// Lines of a stream, read in large blocks. A line is handed out as a view
// that stays valid until the next call. A line that grows longer than
// longest bytes ends the reading with LineTooLong.
class LineSource {
 public:
  struct LineTooLong {};

  LineSource(std::istream& in, const std::string& path, uint64_t longest)
      : in_(in), path_(path), block_(kReadBlock), longest_(longest) {}

  // The bytes of the stream taken so far, up to the end of the last line.
  uint64_t consumed() const noexcept { return filled_ - (len_ - pos_); }

  bool next(std::string_view& line) {
    if (carried_) {
      carry_.clear();
      carried_ = false;
    }
    while (true) {
      if (pos_ < len_) {
        const char* start = block_.data() + pos_;
        const auto* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
        if (nl != nullptr) {
          pos_ = static_cast<std::size_t>(nl - block_.data()) + 1;
          if (carry_.empty()) {
            line = std::string_view(start, static_cast<std::size_t>(nl - start));
          } else {
            carry(start, static_cast<std::size_t>(nl - start));
            line = carry_;
            carried_ = true;
          }
          return true;
        }
        carry(start, len_ - pos_);
        pos_ = len_;
      }
      if (end_) {
        if (carry_.empty()) return false;
        line = carry_;
        carried_ = true;
        return true;
      }
      fill();
    }
  }

 private:
  // Appends n bytes to the line carried over from earlier blocks. A long
  // line gets room up to the bound at once instead of doubling past it (a
  // doubling holds the old buffer and one twice its size, and may leave the
  // allocator's address space larger still).
  void carry(const char* start, std::size_t n) {
    if (carry_.size() + n > longest_) throw LineTooLong{};
    if (carry_.size() + n > carry_.capacity() && carry_.capacity() >= longest_ / 8)
      carry_.reserve(longest_);
    carry_.append(start, n);
  }

  void fill() {
    errno = 0;
    in_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
    const int error = errno;
    len_ = static_cast<std::size_t>(in_.gcount());
    filled_ += len_;
    pos_ = 0;
    if (in_.bad() || (!in_ && !in_.eof()))
      throw Exception(IOReadError, path_ + " read failed" +
                                       (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    if (in_.eof()) end_ = true;
  }

  std::istream& in_;
  const std::string& path_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  uint64_t filled_ = 0;
  std::string carry_;
  bool carried_ = false;
  bool end_ = false;
  uint64_t longest_;
};

// GBK to UTF-8, one line at a time; the converter's state is reset before
// each line and the output grows until the line fits.
class GbkConverter {
 public:
  explicit GbkConverter(const std::string& path) : path_(path) {
    cd_ = ::iconv_open("UTF-8", "GBK");
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw Exception(IOReadError, path + ": cannot convert from GBK: " + std::strerror(errno));
  }
  ~GbkConverter() { ::iconv_close(cd_); }
  GbkConverter(const GbkConverter&) = delete;
  GbkConverter& operator=(const GbkConverter&) = delete;

  std::string_view convert(std::string_view line, std::size_t lineNumber) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (out_.size() < line.size() * 2 + 16) out_.resize(line.size() * 2 + 16);
    char* in = const_cast<char*>(line.data());
    std::size_t inLeft = line.size();
    std::size_t written = 0;
    while (true) {
      char* out = out_.data() + written;
      std::size_t outLeft = out_.size() - written;
      const std::size_t result = ::iconv(cd_, &in, &inLeft, &out, &outLeft);
      written = out_.size() - outLeft;
      if (result != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out_.resize(out_.size() * 2);
        continue;
      }
      const std::size_t offset = line.size() - inLeft;
      throw Exception(IOReadError,
                      fmt::format("{} line {}, byte {}: {} GBK sequence", path_, lineNumber + 1,
                                  offset, errno == EINVAL ? "incomplete" : "invalid"));
    }
    return std::string_view(out_.data(), written);
  }

 private:
  const std::string& path_;
  iconv_t cd_;
  std::string out_;
};

// The text of a gzip-compressed file as a stream buffer. Owns the
// descriptor; a read error ends the stream as bad.
class GzipBuffer : public std::streambuf {
 public:
  GzipBuffer(int fd, const std::string& path) : path_(path), block_(kReadBlock) {
    file_ = ::gzdopen(fd, "rb");
    if (file_ == nullptr) {
      ::close(fd);
      throw CsvDataError(IOReadError, fmt::format("cannot open CSV file '{}': {}", path,
                                                  std::strerror(errno != 0 ? errno : ENOMEM)));
    }
  }
  ~GzipBuffer() override { ::gzclose(file_); }
  GzipBuffer(const GzipBuffer&) = delete;
  GzipBuffer& operator=(const GzipBuffer&) = delete;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int n = ::gzread(file_, block_.data(), static_cast<unsigned>(block_.size()));
    if (n <= 0) {
      // A stream cut short ends as an error too, not as the end.
      int code = Z_OK;
      std::string_view reason = ::gzerror(file_, &code);
      // zlib names the descriptor first ("<fd:3>: ").
      if (reason.starts_with("<fd:") && reason.find(": ") != std::string_view::npos)
        reason.remove_prefix(reason.find(": ") + 2);
      if (n < 0 || code != Z_OK) throw CsvDataError(IOReadError, fmt::format("{}: {}", path_, reason));
      return traits_type::eof();
    }
    setg(block_.data(), block_.data(), block_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  const std::string& path_;
  gzFile file_ = nullptr;
  std::vector<char> block_;
};

bool isBlankLine(std::string_view line, const std::string& delimiters) {
  for (const char c : line) {
    if (kTrimmed.find(c) == std::string_view::npos) return false;
    if (delimiters.find(c) != std::string::npos) return false;
  }
  return true;
}

// What a row read takes, about: the row and its control block, its place in
// the table (with the slack of a growing vector) and its line number, the
// cells, and the texts too long to be held inside their cells.
uint64_t rowBytes(const CSVRow& row) {
  constexpr uint64_t kRowOverhead = 112;
  uint64_t bytes = kRowOverhead + row.capacity() * sizeof(CSVField);
  for (const CSVField& cell : row)
    if (const auto* text = std::get_if<std::string>(&cell))
      if (text->capacity() > 15) bytes += text->capacity() + 17;
  return bytes;
}

std::size_t textWidth(const CSVField& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return text->size();
  return fmt::formatted_size("{:g}", std::get<double>(cell));
}

}  // namespace

// ---- cells ----

NumberText readNumberText(std::string_view text, double& out) {
  if (text.empty()) return NumberText::NotANumber;
  const char* p = text.data();
  const char* end = p + text.size();
  if (*p == '+') ++p;
  // After the sign a digit or a decimal point: no "inf", "nan" or second sign.
  const char* q = (p < end && *p == '-' && p == text.data()) ? p + 1 : p;
  if (q == end || !(isDigit(*q) || *q == '.')) return NumberText::NotANumber;
  double value = 0;
  const auto [stop, ec] = std::from_chars(p, end, value);
  if (stop != end) return NumberText::NotANumber;
  // Too large for a double, or so small that it would read as 0; a
  // subnormal number is read.
  if (ec == std::errc::result_out_of_range) return NumberText::OutOfRange;
  if (ec != std::errc()) return NumberText::NotANumber;
  out = value;
  return NumberText::Number;
}

std::string beyondRangeText(std::string_view text) {
  return fmt::format(
      "`{}` is beyond the range of a double (magnitudes from about 4.9e-324 to 1.8e308, and 0)",
      text);
}

bool parseNumberText(std::string_view text, double& out) {
  return readNumberText(text, out) == NumberText::Number;
}

bool isNumberText(std::string_view text) {
  double ignored = 0;
  return parseNumberText(text, ignored);
}

bool cellToNumber(CSVField& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) {
    double value = 0;
    if (!parseNumberText(trim(*text), value)) return false;
    cell = value;
  }
  return true;
}

bool cellToText(CSVField& cell) {
  if (const auto* number = std::get_if<double>(&cell)) cell = fmt::format("{:g}", *number);
  return true;
}

std::string cellText(const CSVField& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  return fmt::format("{:g}", std::get<double>(cell));
}

void appendCell(const CSVRowPtr& row, const CSVField& cell) { row->push_back(cell); }

CSVField makeCell(std::string_view field) {
  const std::string_view text = trim(field);
  double value = 0;
  if (parseNumberText(text, value)) return CSVField(std::in_place_index<0>, value);
  return CSVField(std::in_place_index<1>, text);
}

CSVField makeTypedCell(std::string_view field, char type) {
  if (type == 'n') return makeCell(field);
  return CSVField(std::in_place_index<1>, trim(field));
}

void appendParsedCell(CSVRow& row, std::string_view field, const std::string& pattern) {
  row.push_back(pattern.empty() ? makeCell(field) : makeTypedCell(field, 's'));
}

CSVRowPtr splitCsvLine(std::string_view line, const CsvSplit& split, const std::string& pattern,
                       std::size_t cells) {
  auto row = std::make_shared<CSVRow>();
  row->reserve(cells);
  splitFields(line, split, [&](std::string_view field, bool quoted) {
    if (!quoted) {
      appendParsedCell(*row, field, pattern);
      return;
    }
    double value = 0;
    if (pattern.empty() && parseNumberText(field, value))
      row->emplace_back(std::in_place_index<0>, value);
    else
      row->emplace_back(std::in_place_index<1>, field);
  });
  return row;
}

// ---- messages ----

namespace {

// The name of a column in messages: its header when the file had a header
// line, else its number counted from 1.
std::string columnName(const CSVReader& reader, uint64_t column) {
  const std::vector<std::string>& headers = reader.headers();
  if (reader.header() >= 0 && reader.useColumns().size() <= headers.size() &&
      column < headers.size() && !headers[column].empty())
    return "`" + headers[column] + "`";
  return fmt::format("{}", column + 1);
}

// A number written with a thousands separator or a decimal comma: what
// the comma seems to be and the number as it is read; false for any other
// text.
bool commaNumber(std::string_view text, const char*& what, std::string& fix) {
  static const std::regex thousands(R"([+-]?[0-9]{1,3}(,[0-9]{3})+(\.[0-9]*)?)");
  static const std::regex decimalComma(R"([+-]?[0-9]*,[0-9]+)");
  const bool grouped = std::regex_match(text.begin(), text.end(), thousands);
  if (!grouped && !std::regex_match(text.begin(), text.end(), decimalComma)) return false;
  what = grouped ? "a thousands separator" : "a decimal comma";
  fix.assign(text);
  if (grouped)
    std::erase(fix, ',');
  else
    std::replace(fix.begin(), fix.end(), ',', '.');
  return true;
}

// What a text that should be a number seems to be, for the message.
std::string notANumberHint(std::string_view text) {
  const char* what = nullptr;
  std::string fix;
  if (!commaNumber(text, what, fix)) return {};
  return fmt::format(" ({} is not read: write {})", what, fix);
}

// Why a data line holds more cells than its header names, for the message:
// a number whose comma split it (a thousands separator, a decimal comma),
// else a delimiter that stands where none belongs.
std::string extraCellsHint(std::string_view line, const CsvSplit& split, std::size_t headerCells) {
  std::vector<std::string> fields;
  splitFields(line, split, [&](std::string_view field, bool) { fields.emplace_back(trim(field)); });
  if (fields.size() <= headerCells) return {};
  const std::size_t extra = fields.size() - headerCells;
  if (split.delimiters.find(',') != std::string::npos) {
    for (std::size_t i = 0; i + extra < fields.size(); ++i) {
      std::string joined = fields[i];
      for (std::size_t k = 1; k <= extra; ++k) joined += "," + fields[i + k];
      const char* what = nullptr;
      std::string fix;
      if (commaNumber(joined, what, fix))
        return fmt::format(" (`{}` {} a number with {}, which splits it: write {})", joined,
                           what[2] == 't' ? "looks like" : "may be", what, fix);
    }
  }
  return fmt::format(" (a stray delimiter: cell {}, `{}`, has no column in the header; a cell "
                     "that holds a delimiter is written in double quotes)",
                     headerCells + 1, fields[headerCells]);
}

}  // namespace

void refuseNotANumber(const CSVReader& reader, const std::string& text, std::size_t row,
                      uint64_t column) {
  const uint64_t line = reader.rowLine(row);
  const std::string& file = reader.filePath();
  const std::string where = line == 0      ? fmt::format("read_csv: row {}", row)
                            : file.empty() ? fmt::format("read_csv: line {}", line)
                                           : fmt::format("{}:{}", file, line);
  double ignored = 0;
  const std::string what =
      text.empty() ? std::string("an empty cell is not a number")
      : readNumberText(trim(text), ignored) == NumberText::OutOfRange
          ? beyondRangeText(text)
          : fmt::format("`{}` is not a number{}", text, notANumberHint(text));
  std::string header;
  if (row == 0 && line != 0 && reader.header() < 0)
    header = fmt::format("; if line {} is a header line, read it with header={}", line, line - 1);
  throw CsvDataError(ValueError, fmt::format("{}: column {}: {}{}", where,
                                             columnName(reader, column), what, header));
}


// ---- setters ----

CSVReader& CSVReader::setFilePath(std::string path) {
  filePath_ = std::move(path);
  return *this;
}
CSVReader& CSVReader::setUseColumns(std::vector<uint64_t> columns) {
  useColumns_ = std::move(columns);
  return *this;
}
CSVReader& CSVReader::setIndexColumns(std::vector<uint64_t> columns) {
  indexColumns_ = std::move(columns);
  return *this;
}
CSVReader& CSVReader::setComment(std::string prefix) {
  comment_ = std::move(prefix);
  return *this;
}
CSVReader& CSVReader::setHeader(int32_t line) {
  header_ = line;
  return *this;
}
CSVReader& CSVReader::setSkip(int32_t lines) {
  skip_ = lines;
  return *this;
}
CSVReader& CSVReader::setDelimiter(std::string spec) {
  delimiter_ = std::move(spec);
  return *this;
}
CSVReader& CSVReader::setPattern(std::string pattern) {
  pattern_ = std::move(pattern);
  return *this;
}
CSVReader& CSVReader::setEncode(int32_t encoding) {
  encoding_ = encoding;
  return *this;
}
CSVReader& CSVReader::setIndexColumnName(std::string name) {
  indexColumnName_ = std::move(name);
  return *this;
}
CSVReader& CSVReader::setDataColumnNames(std::vector<std::string> names) {
  dataColumnNames_ = std::move(names);
  return *this;
}
CSVReader& CSVReader::setHeaders(std::vector<std::string> names) {
  if (widths_.empty()) widths_.assign(names.size(), 0);
  headers_ = std::move(names);
  return *this;
}

// ---- reading ----

std::string CSVReader::expandDelimiter(const std::string& spec) {
  std::string set;
  auto add = [&](char c) {
    if (set.find(c) == std::string::npos) set += c;
  };
  for (std::size_t i = 0; i < spec.size(); ++i) {
    const char c = spec[i];
    if (c != '\\' || i + 1 == spec.size()) {
      add(c);
      continue;
    }
    const char e = spec[++i];
    switch (e) {
      case 'n': add('\n'); break;
      case 'r': add('\r'); break;
      case 't': add('\t'); break;
      case 's':
        add(' ');
        add('\t');
        if (i + 1 < spec.size() && spec[i + 1] == '+') {
          mergeBlankRuns_ = true;
          ++i;
        }
        break;
      default: add(e); break;
    }
  }
  return set;
}

CsvSplit CSVReader::splitRules() const {
  CsvSplit split;
  split.delimiters = delimiter_;
  split.mergeBlankRuns = mergeBlankRuns_;
  return split;
}

CSVRowPtr CSVReader::splitLine(std::string_view line) const {
  return splitCsvLine(line, splitRules(), pattern_);
}

std::size_t CSVReader::parseHeader(std::string_view line) {
  foldWidths();
  std::vector<std::string> names;
  splitFields(line, splitRules(),
              [&](std::string_view field, bool) { names.emplace_back(trim(field)); });
  const std::size_t u = useColumns_.size();
  const std::size_t n = names.size();
  if (u > n) {
    std::vector<std::string> aligned(headers_.begin(),
                                     headers_.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(u - n, headers_.size())));
    aligned.resize(u - n);
    for (std::string& name : names) aligned.push_back(std::move(name));
    headers_ = std::move(aligned);
  } else {
    headers_ = std::move(names);
  }
  if (widths_.size() < headers_.size()) widths_.resize(headers_.size(), 0);
  for (std::size_t i = 0; i < headers_.size(); ++i) widths_[i] = headers_[i].size();
  return n;
}

void CSVReader::appendRead(CSVRowPtr row, uint64_t line) {
  if (row->size() > widths_.size()) {
    foldWidths();
    const std::size_t extra = row->size() - widths_.size();
    headers_.insert(headers_.begin(), extra, std::string());
    widths_.insert(widths_.begin(), extra, 0);
  }
  rowLines_.resize(rows_.size(), 0);
  rows_.push_back(std::move(row));
  rowLines_.push_back(line);
}

void CSVReader::read() {
  checkFileName(filePath_);
  errno = 0;
  int fd = -1;
  try {
    fd = openDataForReading(filePath_);
  } catch (const Exception& e) {
    // A device: told as it is.
    throw CsvDataError(e.code(), e.message());
  }
  int error = fd >= 0 ? 0 : (errno != 0 ? errno : ENOENT);
  if (!error && isDirectory(filePath_)) error = EISDIR;
  if (error) {
    if (fd >= 0) ::close(fd);
    throw CsvDataError(IOReadError, fmt::format("cannot open CSV file '{}': {}", filePath_,
                                                std::strerror(error)));
  }
  struct stat st {};
  const uint64_t size =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  // A gzip-compressed file is read through gzip, as the other readers read
  // one; its size says nothing about the text's.
  char magic[2] = {};
  if (size >= sizeof magic && ::pread(fd, magic, sizeof magic, 0) == sizeof magic &&
      looksGzip(std::string_view(magic, sizeof magic))) {
    GzipBuffer buffer(fd, filePath_);
    std::istream in(&buffer);
    // The buffer's own error, not the stream's "read failed".
    in.exceptions(std::ios::badbit);
    readLines(in, 0);
    return;
  }
  // The buffer owns the descriptor from here on.
  __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);
  std::istream in(&buffer);
  readLines(in, size);
}

void CSVReader::readLines(std::istream& in, uint64_t inputBytes) {
  const std::size_t rows = rows_.size();
  const std::size_t lines = rowLines_.size();
  std::vector<std::string> headers = headers_;
  std::vector<uint64_t> widths = widths_;
  const std::size_t folded = foldedRows_;
  const auto undo = [&] {
    rows_.resize(rows);
    rows_.shrink_to_fit();
    rowLines_.resize(lines);
    rowLines_.shrink_to_fit();
    headers_ = std::move(headers);
    widths_ = std::move(widths);
    foldedRows_ = std::min(folded, rows);
  };
  uint64_t reading = 0;
  try {
    readAllLines(in, inputBytes, reading);
    checkPatternNumbers(rows);
  } catch (const std::bad_alloc&) {
    // Named before the undo takes this read's rows away: the line it was
    // on, else (the check of its numbers) the last line it took.
    if (reading == 0 && rowLines_.size() > lines) reading = rowLines_.back();
    undo();
    throw CsvDataError(MemoryError,
                       (reading != 0 ? linePlace(filePath_, reading)
                                     : (filePath_.empty() ? std::string("the input") : filePath_)) +
                           ": out of memory");
  } catch (...) {
    undo();
    throw;
  }
}

void CSVReader::checkPatternNumbers(std::size_t first) const {
  // Under "n+" without use columns a load takes as many columns as it has
  // names for, and checks them as it converts them.
  if (pattern_.empty() || (pattern_ == "n+" && useColumns_.empty())) return;
  // The columns a table's loader reads as numbers: letter i is use column
  // i's, or column i's without use columns; no column past the pattern's
  // letters is read as a number.
  const bool repeated = pattern_ == "n+" || pattern_ == "s+";
  const std::size_t positions =
      useColumns_.empty() ? pattern_.size()
                          : (repeated ? useColumns_.size() : std::min(useColumns_.size(), pattern_.size()));
  std::vector<uint64_t> columns;
  for (std::size_t i = 0; i < positions; ++i)
    if (parseCsvPattern(pattern_, i) == 'n') columns.push_back(useColumns_.empty() ? i : useColumns_[i]);
  if (columns.empty()) return;
  for (std::size_t r = first; r < rows_.size(); ++r) {
    const CSVRow& row = *rows_[r];
    for (const uint64_t column : columns) {
      if (column >= row.size()) continue;
      const auto* text = std::get_if<std::string>(&row[column]);
      double value = 0;
      if (text != nullptr && !parseNumberText(trim(*text), value))
        refuseNotANumber(*this, *text, r, column);
    }
  }
}

void CSVReader::readAllLines(std::istream& in, uint64_t inputBytes, uint64_t& reading) {
  delimiter_ = expandDelimiter(delimiter_);
  const CsvSplit split = splitRules();
  std::unique_ptr<GbkConverter> gbk;
  if (encoding_ == GBK) gbk = std::make_unique<GbkConverter>(filePath_);
  LineSource lines(in, filePath_, longestLineRoom());
  ReadRoom room(inputBytes);
  std::string_view line;
  std::size_t lineNumber = 0;
  bool counted = false;
  std::size_t expected = 0;
  // The header's names, and the first data line, which sets the count.
  std::size_t headerCells = 0;
  std::size_t firstLine = 0;
  bool firstEndsEmpty = false;
  // "sandiego," reads as one cell: an empty last cell is no cell.
  const auto endsWithDelimiter = [this](std::string_view text) {
    return delimiter_.size() == 1 && delimiter_[0] != ' ' && delimiter_[0] != '\t' &&
           text.ends_with(delimiter_);
  };
  static constexpr const char* kEmptyLastCell =
      " (the line ends with its delimiter: a cell left empty at the end is no cell; write its "
      "value)";
  const auto cells = cellCount;
  const auto place = [&](std::size_t number) { return linePlace(filePath_, number); };
  const auto next = [&] {
    try {
      return lines.next(line);
    } catch (const LineSource::LineTooLong&) {
      throw CsvDataError(MemoryError,
                         place(lineNumber + 1) + ": line longer than the memory left");
    }
  };
  for (; next(); ++lineNumber) {
    reading = lineNumber + 1;
    if (const std::string look = notTextLook(line, lineNumber == 0); !look.empty())
      throw CsvDataError(IOReadError, notTextMessage(filePath_, lineNumber + 1, look));
    // The byte-order mark some programs put before UTF-8 text.
    if (lineNumber == 0 && !gbk && line.starts_with(kByteOrderMark))
      line.remove_prefix(kByteOrderMark.size());
    if (gbk) line = gbk->convert(line, lineNumber);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (header_ >= 0 && lineNumber == static_cast<std::size_t>(header_)) {
      headerCells = parseHeader(line);
      continue;
    }
    if (!comment_.empty() && line.starts_with(comment_)) continue;
    if (skip_ > 0 && lineNumber < static_cast<std::size_t>(skip_)) continue;
    if (isBlankLine(line, delimiter_)) continue;
    CSVRowPtr row = splitCsvLine(line, split, pattern_, expected);
    // A cell the header has no name for: a number split at its comma, or
    // a delimiter too many, which would shift the cells under the names.
    // (More use columns than names align the names to the last of them.)
    if (headerCells != 0 && row->size() > headerCells && useColumns_.size() <= headerCells)
      throw CsvDataError(IOReadError, fmt::format("{}: {}, expected {} as in the header{}",
                                                  place(lineNumber + 1), cells(row->size()),
                                                  headerCells,
                                                  extraCellsHint(line, split, headerCells)));
    if (!counted) {
      expected = row->size();
      counted = true;
      firstLine = lineNumber + 1;
      firstEndsEmpty = endsWithDelimiter(line);
    } else if (row->size() != expected) {
      // The header and this line agree: the first data line is the odd one.
      if (headerCells != 0 && row->size() == headerCells)
        throw CsvDataError(IOReadError, fmt::format("{}: {}, expected {} as in the header{}",
                                                    place(firstLine), cells(expected),
                                                    headerCells,
                                                    expected < headerCells && firstEndsEmpty
                                                        ? kEmptyLastCell
                                                        : ""));
      throw CsvDataError(IOReadError,
                         fmt::format("{}: {}, expected {}{}", place(lineNumber + 1),
                                     cells(row->size()), expected,
                                     row->size() < expected && endsWithDelimiter(line)
                                         ? kEmptyLastCell
                                         : ""));
    }
    room.take(rowBytes(*row), lines.consumed(),
              [&] { return "the rows read from " + (filePath_.empty() ? "the input" : filePath_); });
    appendRead(std::move(row), lineNumber + 1);
  }
  reading = 0;
}

void CSVReader::addRow(CSVRowPtr row) {
  if (widths_.empty()) widths_.assign(row->size(), 0);
  // A row of another length would be taken as if its cells were the first
  // columns', or passed over when the table is loaded.
  if (row->size() != widths_.size()) refuseRowLength(*this, rows_.size(), row->size(), widths_.size());
  rows_.push_back(std::move(row));
}

void refuseRowLength(const CSVReader& reader, std::size_t row, std::size_t cells,
                     std::size_t expected) {
  const uint64_t line = reader.rowLine(row);
  const std::string place =
      line == 0 ? fmt::format("row {}", row) : linePlace(reader.filePath(), line);
  throw CsvDataError(IOReadError, fmt::format("{}: {}, expected {}", place, cellCount(cells), expected));
}

// ---- text ----

void CSVReader::foldWidths() const {
  for (; foldedRows_ < rows_.size(); ++foldedRows_) {
    const CSVRow& row = *rows_[foldedRows_];
    for (std::size_t j = 0; j < row.size(); ++j) widths_[j] = std::max<uint64_t>(widths_[j], textWidth(row[j]));
  }
}

std::size_t CSVReader::numColumns() const {
  if (!useColumns_.empty()) return useColumns_.size();
  return rows_.empty() ? 0 : rows_.front()->size();
}

std::vector<uint64_t> CSVReader::getColumnCount() const {
  const std::lock_guard<std::mutex> lock(foldLock_.mutex);
  foldWidths();
  return widths_;
}

std::string CSVReader::toString() const {
  const std::lock_guard<std::mutex> lock(foldLock_.mutex);
  foldWidths();
  auto width = [&](std::size_t i) -> std::size_t { return i < widths_.size() ? widths_[i] : 0; };
  std::string out;
  const std::size_t columns = numColumns();
  for (std::size_t i = 0; i < columns; ++i)
    fmt::format_to(std::back_inserter(out), "{:<{}} ",
                   i < headers_.size() ? std::string_view(headers_[i]) : std::string_view(),
                   width(i));
  for (const CSVRowPtr& row : rows_) {
    if (!out.empty()) out += '\n';
    for (std::size_t j = 0; j < row->size(); ++j)
      fmt::format_to(std::back_inserter(out), "{:<{}} ", cellText((*row)[j]), width(j));
  }
  return out;
}

}  // namespace core
