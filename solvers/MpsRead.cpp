/*
 * Reads a linear or mixed-integer model in MPS form into a Problem: constraint rows, columns with
 * their coefficients in column order (start, index, value), bounds, costs, integer marks and SOS
 * sets. readMpsText first runs a Reader that splits data lines on blanks, and when that fails runs
 * one that takes the fields from fixed columns. The Reader walks the text line by line: header
 * lines switch the section, data lines go to the handler of the current section, and per-row side
 * arrays (type, right-hand side, range) are kept until ENDATA, when finish turns them into row
 * bounds. Every error throws a Failure carrying the line number, and readMpsText catches it.
 */
#include "MpsRead.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileText.h"

namespace pelmora {

namespace {

// Row numbers of the rows that hold no row of the problem.
constexpr int kObjective = -1;
// The first N row is the objective; each later N row is free, and its coefficients are checked but
// then dropped.
constexpr int kFreeRow = -2;

// Thrown only by Reader::fail and caught only in readMpsText; the reason already starts with "line
// N: ".
struct Failure {
  std::string reason;
};

using Words = std::vector<std::string_view>;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Words are separated by runs of spaces or tabs and are views into line, so they stay valid only
// while the text does; "  UP BND x 4" gives UP, BND, x, 4.
void splitWords(std::string_view line, Words& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The six fields of a line of the fixed form, at columns 2-3, 5-12, 15-22,
// 25-36, 40-47 and 50-61, each without its blanks; empty fields left out
// only at the end. False when the line holds more than blanks between or
// after the fields (it is not in the fixed form).
bool fixedFields(std::string_view line, Words& words) {
  // Zero-based [from, to) offsets: columns 2-3 are {1, 3}. The text between the end of one field
  // and the start of the next must be blank.
  static constexpr std::array<std::pair<std::size_t, std::size_t>, 6> kFields = {
      {{1, 3}, {4, 12}, {14, 22}, {24, 36}, {39, 47}, {49, 61}}};
  words.clear();
  std::size_t end = 0;
  for (const auto& [from, to] : kFields) {
    // min keeps substr from starting past the end of a short line; the gap check then sees an
    // empty view.
    if (!trimmed(line.substr(std::min(end, line.size()), from - end)).empty()) return false;
    // A field that starts past the line's end is empty, and one cut short by the line's end is
    // taken as far as it goes.
    words.push_back(from < line.size() ? trimmed(line.substr(from, to - from)) : "");
    end = to;
  }
  if (end < line.size() && !trimmed(line.substr(end)).empty()) return false;
  while (!words.empty() && words.back().empty()) words.pop_back();
  return true;
}

// A word of the file in quotes, for a message: as it is where it can be
// shown so (printableName), else with every byte outside ASCII as \xNN, so
// that no word of the file can reorder or hide the message around it.
std::string quoted(std::string_view s) {
  // Otherwise each byte outside printable ASCII, tab included, becomes \x and two lowercase hex
  // digits: a tab is shown as \x09.
  if (printableName(s)) return "\"" + std::string(s) + "\"";
  std::string shown = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f) {
      shown += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[b >> 4];
      shown += kHex[b & 15];
    }
  }
  return shown + "\"";
}

// The first byte of line that is no text: a control character other than a
// tab, or a byte outside a well-formed UTF-8 sequence (0xff, say); -1 when
// there is none. Such bytes would end up in the names of the solution file.
int badByte(std::string_view line) {
  // Returns the byte that starts the bad sequence, not the continuation byte that breaks it. Bytes
  // 0x80-0xc1 and 0xf5-0xff start no sequence, so they are returned at once; starting at 0xc2
  // already rules out two-byte overlong forms.
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return c;
      ++i;
      continue;
    }
    // The length of the sequence this byte starts, and the least value it
    // may encode (shorter encodings and surrogates are not text).
    const std::size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3
                               : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (length == 0 || i + length > line.size()) return c;
    // 0x7f >> length keeps the lead byte's payload bits: 5 for two bytes, 4 for three, 3 for four.
    // For e2 82 ac: 0x2, then 0x82, then 0x20ac, which is at least 0x800 and not a surrogate, so
    // it is accepted.
    unsigned value = c & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto d = static_cast<unsigned char>(line[i + k]);
      if ((d & 0xc0) != 0x80) return c;
      value = value << 6 | (d & 0x3f);
    }
    if ((length == 3 && (value < 0x800 || (value >= 0xd800 && value <= 0xdfff))) ||
        (length == 4 && (value < 0x10000 || value > 0x10ffff)))
      return c;
    i += length;
  }
  return -1;
}

// The order matters: header refuses any section whose value is not above the current one, so
// sections come in this order and each at most once. Any of them may be left out.
enum Section { kNone, kName, kObjSense, kRows, kColumns, kRhs, kRanges, kBounds, kSos, kEnd };

// Built fresh for each attempt and fed one text; all state is per read.
class Reader {
 public:
  // fixed: the fields of data lines are taken from their columns.
  Reader(Problem& p, bool fixed) : p_(p), fixed_(fixed) {}

  void read(std::string_view text);

 private:
  // Every error leaves the read this way; the Problem may hold partial contents, which readMpsText
  // clears.
  [[noreturn]] void fail(const std::string& reason) const {
    throw Failure{"line " + std::to_string(line_) + ": " + reason};
  }

  double number(std::string_view word, const char* what) const;
  // A number of RHS, RANGES or BOUNDS: large ones are infinite. In qiro's
  // own files every number is one, but the largest double on the side it
  // bounds (side 1 above, -1 below; 0 for a value of both sides or none),
  // which is how qiro writes no bound.
  double bound(std::string_view word, const char* what, int side) const {
    // In qiro's own file, a value of both sides or of none (a range, an E row's or the objective's
    // right-hand side, FX) is taken exactly as read; every other value goes through boundOfFile.
    const double v = number(word, what);
    if (ownFile_ && side == 0) return v;
    return boundOfFile(v, side < 0, ownFile_);
  }
  // Returns kObjective or kFreeRow for N rows, so callers test for negative numbers before using
  // the result as an index.
  int rowOf(std::string_view name) const;
  int columnOf(std::string_view name) const;
  // Whether lines of this set are read: the first set name met is.
  bool chosenSet(std::string& chosen, bool& met, std::string_view name) const;

  // The words of a data line of the current section, in the shape of the
  // free form.
  void split(std::string_view line);
  void header(std::string_view line);
  void objSense(std::string_view word);
  void rowLine(std::string_view line);
  void columnLine(std::string_view line);
  void rhsLine(std::string_view line, bool ranges);
  void boundLine(std::string_view line);
  void sosLine();
  void finish();

  // Fields on the Problem are filled directly; the Reader holds a reference and does not own it.
  Problem& p_;
  const bool fixed_;
  // Whether qiro wrote the file (its first line says so).
  bool ownFile_ = false;
  std::size_t line_ = 0;
  Section section_ = kNone;
  // Whether the first N row has been met; later N rows become kFreeRow.
  bool objectiveMet_ = false;
  Words words_;
  // rows_ maps a name to a constraint row number (from 0, in order of appearance) or to kObjective
  // or kFreeRow; columns_ maps a name to a column index.
  std::unordered_map<std::string, int> rows_, columns_;
  // rowType_, rhs_, range_, the *Given_ flags and lastColumnOfRow_ are indexed like p_.rowNames
  // and grow together in rowLine.
  std::vector<char> rowType_;
  std::vector<double> rhs_, range_;
  std::vector<char> rhsGiven_, rangeGiven_;
  // The column that last put a coefficient in each row. Because a column's lines are together,
  // seeing the current column here again means a duplicate.
  std::vector<int> lastColumnOfRow_;
  // Reset whenever a new column starts.
  bool objectiveCostGiven_ = false;
  bool offsetGiven_ = false;
  // True between an INTORG and its INTEND marker.
  bool integerMarker_ = false;
  // Per column: whether a BOUNDS line gave its lower bound, and whether its
  // bounds are still those of a binary column from between the markers.
  std::vector<char> lowerGiven_, markerBinary_;
  // The set name first met in each section. Lines of any other set are skipped, and an empty name
  // stands for lines without a set.
  std::string rhsSet_, rangeSet_, boundSet_;
  bool rhsSetMet_ = false, rangeSetMet_ = false, boundSetMet_ = false;
  // Whether an S1 or S2 line has been met, so member lines have a set to join.
  bool inSet_ = false;
  // For each column, the 1-based number of the set that last named it (0 for none); it catches a
  // column named twice in one set.
  std::vector<int> setOfColumn_;
};

// from_chars takes no leading '+', so a single '+' is removed unless a '-' follows. "+-3" and "+"
// alone stay as they are and fail.
double Reader::number(std::string_view word, const char* what) const {
  std::string_view digits = word;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || end != digits.data() + digits.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range))
    fail(std::string(what) + " " + quoted(word) + " is not a number");
  // Out of range: strtod gives the infinity or the zero it comes to.
  if (ec == std::errc::result_out_of_range) v = std::strtod(std::string(digits).c_str(), nullptr);
  // from_chars accepts "nan", so NaN is refused here. "inf" passes through, and callers decide
  // whether infinity is allowed.
  if (std::isnan(v)) fail(std::string(what) + " is not a number (NaN)");
  return v;
}

int Reader::rowOf(std::string_view name) const {
  const auto it = rows_.find(std::string(name));
  if (it == rows_.end()) fail("unknown row " + quoted(name));
  return it->second;
}

int Reader::columnOf(std::string_view name) const {
  const auto it = columns_.find(std::string(name));
  if (it == columns_.end()) fail("unknown column " + quoted(name));
  return it->second;
}

// Example: RHS lines "R1 r 4" then "R2 r 5": R1 is met first and kept, so the second line is
// skipped. A file that mixes set-less and named lines keeps only whichever kind came first.
bool Reader::chosenSet(std::string& chosen, bool& met, std::string_view name) const {
  if (!met) {
    chosen = name;
    met = true;
  }
  return chosen == name;
}

void Reader::split(std::string_view line) {
  if (!fixed_) {
    splitWords(line, words_);
    return;
  }
  // In the fixed form an OBJSENSE data line is one word, the trimmed line, such as "MAX".
  if (section_ == kObjSense) {
    words_.assign(1, trimmed(line));
    return;
  }
  if (!fixedFields(line, words_)) fail("a line in neither the free nor the fixed form");
  switch (section_) {
    case kRows:
      // A row line uses only fields 1 and 2; anything in field 3 or later rejects it.
      if (words_.size() > 2) fail("a row is given as \"TYPE NAME\"");
      break;
    case kColumns:
      // A marker: its name, 'MARKER', and the marker word in field 3 or 5.
      if (words_.size() >= 4 && words_[2] == "'MARKER'") {
        const std::string_view which = words_.size() > 4 ? words_[4] : words_[3];
        // The marker is reshaped into the free form's three words, so columnLine sees NAME
        // 'MARKER' WORD in either form.
        words_ = {words_[1], words_[2], which};
        break;
      }
      [[fallthrough]];
    case kRhs:
    case kRanges:
      // Field 1 must be empty and is dropped. A fixed RHS line with an empty set field then starts
      // with an empty word, and rhsLine reads that as the set "" because the word count is odd.
      if (!words_.empty() && !words_[0].empty()) fail("the first field of this line is not empty");
      if (!words_.empty()) words_.erase(words_.begin());
      break;
    case kSos:
      // Set lines put the type in field 1 and members start in field 2. All empty fields are
      // removed so the words line up with the free form.
      if (!words_.empty() && words_[0].empty()) words_.erase(words_.begin());
      std::erase(words_, std::string_view());
      break;
    // BOUNDS keeps its fields in place: type, set (possibly empty), column, value, so a valued
    // bound always has four words here.
    default:
      break;
  }
}

void Reader::header(std::string_view line) {
  // words_[0] exists: read calls header only for a non-empty line whose first byte is not blank.
  splitWords(line, words_);
  const std::string_view word = words_[0];
  Section next = kNone;
  if (word == "NAME") next = kName;
  else if (word == "OBJSENSE") next = kObjSense;
  else if (word == "ROWS") next = kRows;
  else if (word == "COLUMNS") next = kColumns;
  else if (word == "RHS") next = kRhs;
  else if (word == "RANGES") next = kRanges;
  else if (word == "BOUNDS") next = kBounds;
  else if (word == "SOS") next = kSos;
  else if (word == "ENDATA") next = kEnd;
  else if (word == "QUADOBJ" || word == "QMATRIX" || word == "QSECTION" || word == "QCMATRIX" ||
           word == "CSECTION" || word == "INDICATORS" || word == "OBJNAME")
    fail("the section " + std::string(word) + " is not supported");
  else
    fail("unknown section " + quoted(word));
  // Also refuses a repeated section, such as a second ROWS.
  if (next <= section_) fail("the section " + std::string(word) + " is out of place");
  // Integer markers must be closed before COLUMNS ends.
  if (section_ == kColumns && integerMarker_) fail("COLUMNS ends between integer markers");
  // Each column after the first adds an entry to start when it opens; this adds the end of the
  // last column when COLUMNS is left or skipped, and only if there is a column.
  if (section_ <= kColumns && next > kColumns && p_.cols() > 0)
    p_.start.push_back(static_cast<int>(p_.index.size()));
  section_ = next;
  // OBJSENSE may carry its word on the header line ("OBJSENSE MAX") or on the next data line. NAME
  // may carry any words; every other header carries none.
  if (next == kObjSense && words_.size() > 1) {
    if (words_.size() > 2) fail("OBJSENSE takes one word");
    objSense(words_[1]);
  } else if (next != kName && words_.size() > 1) {
    fail("the section " + std::string(word) + " takes no words on its line");
  }
}

void Reader::objSense(std::string_view word) {
  // Matched by prefix and case: MAX, MAXIMIZE and MAXIMISE all maximise, while "max" fails.
  if (word.starts_with("MAX")) p_.maximise = true;
  else if (word.starts_with("MIN")) p_.maximise = false;
  else fail("unknown objective sense " + quoted(word));
}

void Reader::rowLine(std::string_view line) {
  split(line);
  if (words_.size() != 2 || words_[0].size() != 1 || words_[1].empty())
    fail("a row is given as \"TYPE NAME\"");
  const char type = words_[0][0];
  if (type != 'N' && type != 'E' && type != 'L' && type != 'G')
    fail("unknown row type " + quoted(words_[0]));
  int number = 0;
  if (type == 'N') {
    // N rows get no constraint number and none of the side arrays; only their name goes into
    // rows_.
    number = objectiveMet_ ? kFreeRow : kObjective;
    objectiveMet_ = true;
  } else {
    number = p_.rows();
  }
  if (!rows_.emplace(std::string(words_[1]), number).second)
    fail("the row " + quoted(words_[1]) + " is given twice");
  if (type == 'N') return;
  p_.rowNames.emplace_back(words_[1]);
  // Placeholder bounds; finish sets them from the type, the right-hand side and the range.
  p_.rowLower.push_back(0.0);
  p_.rowUpper.push_back(0.0);
  rowType_.push_back(type);
  rhs_.push_back(0.0);
  range_.push_back(0.0);
  rhsGiven_.push_back(0);
  rangeGiven_.push_back(0);
  lastColumnOfRow_.push_back(-1);
}

void Reader::columnLine(std::string_view line) {
  split(line);
  // Marker words are accepted with or without the quotes.
  if (words_.size() == 3 && (words_[1] == "'MARKER'" || words_[1] == "MARKER")) {
    if (words_[2] == "'INTORG'" || words_[2] == "INTORG") {
      if (integerMarker_) fail("INTORG inside integer markers");
      integerMarker_ = true;
    } else if (words_[2] == "'INTEND'" || words_[2] == "INTEND") {
      if (!integerMarker_) fail("INTEND without INTORG");
      integerMarker_ = false;
    } else {
      fail("unknown marker " + quoted(words_[2]));
    }
    return;
  }
  if (words_.size() != 3 && words_.size() != 5)
    fail("a column line is given as \"COLUMN ROW VALUE [ROW VALUE]\"");
  const std::string_view name = words_[0];
  if (name.empty()) fail("a column line without a column name");
  int j = p_.cols() - 1;
  // A line continues the current column only when its name equals the last column's. Any other
  // name opens a new column, and it fails if that name was seen before, because a column's lines
  // must be together.
  if (j < 0 || p_.colNames[j] != name) {
    j = p_.cols();
    if (!columns_.emplace(std::string(name), j).second)
      fail("the lines of column " + quoted(name) + " are not together");
    if (j > 0) p_.start.push_back(static_cast<int>(p_.index.size()));
    p_.colNames.emplace_back(name);
    p_.colLower.push_back(0.0);
    // A column opened between markers is integer with default bounds [0, 1]; any other column gets
    // [0, infinity).
    p_.colUpper.push_back(integerMarker_ ? 1.0 : INFINITY);
    p_.cost.push_back(0.0);
    p_.integer.push_back(integerMarker_ ? 1 : 0);
    lowerGiven_.push_back(0);
    markerBinary_.push_back(integerMarker_ ? 1 : 0);
    objectiveCostGiven_ = false;
  }
  // Pairs (row, value) sit at words 1-2 and, in a five-word line, 3-4. Zero coefficients are
  // stored like any other.
  for (std::size_t k = 1; k + 1 < words_.size(); k += 2) {
    const int row = rowOf(words_[k]);
    const double v = number(words_[k + 1], "the coefficient");
    if (!std::isfinite(v)) fail("the coefficient " + quoted(words_[k + 1]) + " is infinite");
    if (row == kFreeRow) continue;
    if (row == kObjective) {
      if (objectiveCostGiven_)
        fail("column " + quoted(name) + " has two objective coefficients");
      objectiveCostGiven_ = true;
      p_.cost[j] = v;
      continue;
    }
    if (lastColumnOfRow_[row] == j)
      fail("column " + quoted(name) + " has two coefficients in row " + quoted(words_[k]));
    lastColumnOfRow_[row] = j;
    p_.index.push_back(row);
    p_.value.push_back(v);
  }
}

// RHS and RANGES: "[SET] ROW VALUE [ROW VALUE]".
void Reader::rhsLine(std::string_view line, bool ranges) {
  const char* what = ranges ? "RANGES" : "RHS";
  split(line);
  if (words_.size() < 2 || words_.size() > 5)
    fail(std::string("a line of ") + what + " is given as \"[SET] ROW VALUE [ROW VALUE]\"");
  // An odd word count (3 or 5) means the first word names a set. "RHS r1 4 r2 5" gives set RHS and
  // pairs (r1, 4) and (r2, 5); "r1 4" uses the set "".
  std::size_t first = words_.size() % 2 == 1 ? 1 : 0;
  if (first == 1 && !(ranges ? chosenSet(rangeSet_, rangeSetMet_, words_[0])
                             : chosenSet(rhsSet_, rhsSetMet_, words_[0])))
    return;
  if (first == 0 && !(ranges ? chosenSet(rangeSet_, rangeSetMet_, "")
                             : chosenSet(rhsSet_, rhsSetMet_, "")))
    return;
  for (std::size_t k = first; k + 1 < words_.size(); k += 2) {
    const int row = rowOf(words_[k]);
    if (ranges) {
      // A negative row number means an N row.
      if (row < 0) fail("a range on the N row " + quoted(words_[k]));
      if (rangeGiven_[row]) fail("the range of row " + quoted(words_[k]) + " is given twice");
      range_[row] = bound(words_[k + 1], "the range", 0);
      rangeGiven_[row] = 1;
      continue;
    }
    if (row == kFreeRow) continue;
    if (row == kObjective) {
      if (offsetGiven_) fail("the objective's right-hand side is given twice");
      const double v = bound(words_[k + 1], "the right-hand side", 0);
      if (!std::isfinite(v)) fail("the objective's right-hand side is infinite");
      // The objective's right-hand side is stored negated as the offset: a value of 5 gives an
      // offset of -5.
      p_.offset = -v;
      offsetGiven_ = true;
      continue;
    }
    if (rhsGiven_[row]) fail("the right-hand side of row " + quoted(words_[k]) + " is given twice");
    const char type = rowType_[row];
    const double v =
        bound(words_[k + 1], "the right-hand side", type == 'L' ? 1 : type == 'G' ? -1 : 0);
    // Refused only where the row could take no value: any infinity on E, +infinity on G, -infinity
    // on L. An L row with +infinity is kept and ends up free.
    if ((std::isinf(v) && type == 'E') || (v == INFINITY && type == 'G') ||
        (v == -INFINITY && type == 'L'))
      fail("the right-hand side of row " + quoted(words_[k]) + " leaves it no value");
    rhs_[row] = v;
    rhsGiven_[row] = 1;
  }
}

// "TYPE [SET] COLUMN [VALUE]".
void Reader::boundLine(std::string_view line) {
  split(line);
  // words_ is not empty: the line holds more than blanks. In the fixed form, an empty first field
  // gives an empty type, which is unknown.
  const std::string_view type = words_[0];
  // The type, named once: two letters.
  enum Type { kUp, kLo, kFx, kLi, kUi, kFr, kMi, kPl, kBv, kSc, kOther };
  Type t = kOther;
  if (type.size() == 2) {
    const auto is = [&](const char* two) { return type[0] == two[0] && type[1] == two[1]; };
    t = is("UP") ? kUp : is("LO") ? kLo : is("FX") ? kFx : is("LI") ? kLi : is("UI") ? kUi
      : is("FR") ? kFr : is("MI") ? kMi : is("PL") ? kPl : is("BV") ? kBv : is("SC") ? kSc
      : kOther;
  }
  const bool valued = t == kUp || t == kLo || t == kFx || t == kLi || t == kUi;
  const bool plain = t == kFr || t == kMi || t == kPl || t == kBv;
  if (t == kSc) fail("semi-continuous bounds (SC) are not supported");
  if (!valued && !plain) fail("unknown bound type " + quoted(type));
  const std::size_t n = words_.size();
  // Valued types take three or four words and the others two to four; a fourth word on FR, MI, PL
  // or BV is read as the column and any value after it is ignored.
  if (valued ? (n != 3 && n != 4) : (n < 2 || n > 4))
    fail("a bound is given as \"TYPE [SET] COLUMN" + std::string(valued ? " VALUE\"" : "\""));
  std::size_t at = 1;
  // "UP BND x 4" names set BND, column x and value 4; "FR x" uses the set "".
  if (valued ? words_.size() == 4 : words_.size() >= 3) {
    if (!chosenSet(boundSet_, boundSetMet_, words_[1])) return;
    at = 2;
  } else if (!chosenSet(boundSet_, boundSetMet_, "")) {
    return;
  }
  const int j = columnOf(words_[at]);
  const int side = t == kUp || t == kUi ? 1 : t == kLo || t == kLi ? -1 : 0;
  const double v = valued ? bound(words_[at + 1], "the bound", side) : 0.0;
  // The default upper bound of 1 is dropped at the first bound line, so "LO x 2" on a marker
  // column leaves [2, infinity). The column stays integer.
  if (markerBinary_[j]) {
    // A bound line gives the column the bounds of any other.
    p_.colUpper[j] = INFINITY;
    markerBinary_[j] = 0;
  }
  double& lower = p_.colLower[j];
  double& upper = p_.colUpper[j];
  if (t == kLo || t == kLi) {
    lower = v;
    lowerGiven_[j] = 1;
  } else if (t == kUp || t == kUi) {
    // A negative upper bound on a column whose lower bound is still the default moves the lower
    // bound to -infinity: "UP x -3" gives [-infinity, -3], but after "LO x 0" the lower bound
    // stays 0.
    if (v < 0.0 && lower == 0.0 && !lowerGiven_[j]) lower = -INFINITY;
    upper = v;
  } else if (t == kFx) {
    lower = upper = v;
    lowerGiven_[j] = 1;
  } else if (t == kMi) {
    lower = -INFINITY;
    lowerGiven_[j] = 1;
  } else if (t == kPl) {
    upper = INFINITY;
  } else if (t == kFr) {
    lower = -INFINITY;
    upper = INFINITY;
    lowerGiven_[j] = 1;
  } else {  // BV
    lower = 0.0;
    upper = 1.0;
    lowerGiven_[j] = 1;
  }
  // Only LI, UI and BV set the integer mark; other types leave it as it was.
  if (t == kLi || t == kUi || t == kBv) p_.integer[j] = 1;
}

void Reader::sosLine() {
  const Words& w = words_;
  // A set line: "S1 SOS s1 3" gives type 1, name s1 and priority 3. The optional SOS word is
  // skipped only when at least three words follow the type.
  if (w[0] == "S1" || w[0] == "S2") {
    SosSet set;
    set.type = w[0] == "S1" ? 1 : 2;
    std::size_t at = 1;
    if (w.size() >= 3 && w[1] == "SOS") at = 2;
    if (w.size() > at + 2) fail("a set is given as \"S1|S2 [SOS] [NAME [PRIORITY]]\"");
    if (w.size() > at) set.name = w[at];
    if (w.size() > at + 1) {
      const double priority = number(w[at + 1], "the priority");
      if (priority != std::floor(priority))
        fail("the priority " + quoted(w[at + 1]) + " is not a whole number");
      // The limit keeps the cast to int in range.
      if (std::fabs(priority) > 1e9) fail("the priority " + quoted(w[at + 1]) + " is too large");
      set.priority = static_cast<int>(priority);
    }
    p_.sets.push_back(std::move(set));
    inSet_ = true;
    return;
  }
  if (!inSet_) fail("a member line before the first set");
  SosSet& set = p_.sets.back();
  std::string_view column, weight;
  // "COLUMN WEIGHT", "COLUMN:WEIGHT", "SET COLUMN WEIGHT" or "SET COLUMN:WEIGHT".
  std::size_t at = 0;
  // A three-word line, or a two-word line with a colon in the second word, starts with a set name,
  // and it must be the current set's.
  if (w.size() == 3 || (w.size() == 2 && w[1].find(':') != std::string_view::npos)) {
    if (w[0] != set.name)
      fail("a member line of set " + quoted(w[0]) + " inside set " + quoted(set.name));
    at = 1;
  }
  if (w.size() == at + 2) {
    column = w[at];
    weight = w[at + 1];
  } else if (w.size() == at + 1 && w[at].find(':') != std::string_view::npos) {
    // rfind splits at the last colon, so column names may hold colons: "a:b:2" gives column "a:b"
    // and weight "2".
    const std::size_t colon = w[at].rfind(':');
    column = w[at].substr(0, colon);
    weight = w[at].substr(colon + 1);
  } else {
    fail("a member of a set is given as \"COLUMN WEIGHT\"");
  }
  const int j = columnOf(column);
  const double v = number(weight, "the weight");
  if (!std::isfinite(v)) fail("the weight " + quoted(weight) + " is infinite");
  // The set each column was last named in (sets numbered from 1).
  if (setOfColumn_.size() < p_.colNames.size()) setOfColumn_.resize(p_.colNames.size(), 0);
  const int number = static_cast<int>(p_.sets.size());
  // Set numbers differ per set, so a column may belong to several sets but appear only once in
  // each.
  if (setOfColumn_[j] == number)
    fail("the set " + quoted(set.name) + " names column " + quoted(column) + " twice");
  setOfColumn_[j] = number;
  set.columns.push_back(j);
  set.weights.push_back(v);
}

void Reader::finish() {
  for (int i = 0; i < p_.rows(); ++i) {
    const double b = rhs_[i];
    const double r = range_[i];
    // Only a range given here is refused; an L or G row with an infinite right-hand side and no
    // range is allowed.
    if (rangeGiven_[i] && std::isinf(b))
      fail("row " + quoted(p_.rowNames[i]) + " has a range and an infinite right-hand side");
    double lower = b, upper = b;
    // A right-hand side that was never given is 0. L: [b - |r|, b]; G: [b, b + |r|]; E uses the
    // sign of r: a right-hand side of 4 with range -2 gives [2, 4], range 3 gives [4, 7], and no
    // range gives [4, 4].
    switch (rowType_[i]) {
      case 'L':
        lower = rangeGiven_[i] ? b - std::fabs(r) : -INFINITY;
        break;
      case 'G':
        upper = rangeGiven_[i] ? b + std::fabs(r) : INFINITY;
        break;
      default:  // E
        if (r > 0) upper = b + r;
        else if (r < 0) lower = b + r;
    }
    p_.rowLower[i] = lower;
    p_.rowUpper[i] = upper;
  }
  // An empty set constrains nothing.
  std::erase_if(p_.sets, [](const SosSet& s) { return s.columns.empty(); });
}

void Reader::read(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = takeLine(text, pos);
    ++line_;
    if (line_ == 1) ownFile_ = trimmed(line) == kOwnMpsMark;
    // Empty and comment lines are skipped before the byte check, so comments may hold any bytes.
    if (line.empty() || line[0] == '*') continue;
    if (const int bad = badByte(line); bad >= 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", bad);
      fail(std::string("a byte that is not text (") + hex + ")");
    }
    // Lines that start with a blank are data lines; any other line is a section header.
    if (!isBlank(line[0])) {
      header(line);
      // Reading stops at ENDATA; text after it is never looked at.
      if (section_ == kEnd) {
        finish();
        return;
      }
      continue;
    }
    // Lines of only blanks are skipped in every section.
    if (trimmed(line).empty()) continue;
    switch (section_) {
      case kObjSense:
        split(line);
        if (words_.size() != 1) fail("OBJSENSE takes one word");
        objSense(words_[0]);
        break;
      case kRows:
        rowLine(line);
        break;
      case kColumns:
        columnLine(line);
        break;
      case kRhs:
      case kRanges:
        rhsLine(line, section_ == kRanges);
        break;
      case kBounds:
        boundLine(line);
        break;
      case kSos:
        split(line);
        sosLine();
        break;
      default:
        // Data lines before the first header, or under NAME, land here.
        fail("a line outside the sections that hold lines");
    }
  }
  // The end lies on the last line when it has no line end.
  if (text.empty() || text.back() == '\n') ++line_;
  fail("the file ends without ENDATA");
}

}  // namespace

bool readMpsText(std::string_view text, Problem& p, std::string& error) {
  // The Problem is cleared before each attempt, because a failed read leaves partial contents.
  p = Problem();
  // The free form first; a file it cannot take may be in the fixed form.
  try {
    Reader(p, false).read(text);
    return true;
  } catch (const Failure& f) {
    // Only the free form's reason is kept; the fixed form's failure message is dropped.
    error = f.reason;
  }
  try {
    p = Problem();
    Reader(p, true).read(text);
    return true;
  } catch (const Failure&) {
  }
  // When both forms fail, p is left empty.
  p = Problem();
  return false;
}

bool readMps(const std::string& path, Problem& p, std::string& error, struct stat* identity) {
  std::string text;
  if (!readFileText(path, text, error, identity)) return false;
  if (!readMpsText(text, p, error)) {
    // Errors from reading the file come back from readFileText as they are; only parse errors are
    // given the path here.
    error = "cannot read " + path + ": " + error;
    return false;
  }
  return true;
}

// Returns the index of the first column whose bounds, together with its integer flag, settleBounds
// rejects or leaves at a lower bound of +infinity or an upper bound of -infinity; -1 when there is
// none. It works on copies, so p is unchanged.
int emptyColumn(const Problem& p) {
  for (int j = 0; j < p.cols(); ++j) {
    double lo = p.colLower[j], hi = p.colUpper[j];
    if (!settleBounds(lo, hi, p.integer[j] != 0) || lo == INFINITY || hi == -INFINITY) return j;
  }
  return -1;
}

}  // namespace pelmora
