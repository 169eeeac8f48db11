#include "NlCheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileText.h"

namespace pelmora {

namespace {

struct Failure {
  std::string reason;
};

}  // namespace

int nlOperatorArity(long op) {
  switch (op) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6:
    case 20: case 21: case 22: case 23: case 24: case 28: case 29: case 30:
    case 48: case 62: case 63:
    case 66: case 67: case 68: case 69: case 73:
      return 2;
    case 13: case 14: case 15: case 16: case 34:
    case 37: case 38: case 39: case 40: case 41: case 42: case 43: case 44: case 45: case 46:
    case 47: case 49: case 50: case 51: case 52: case 53: case 77:
      return 1;
    case 35: case 72:
      return 3;
    case 11: case 12: case 54: case 59: case 60: case 70: case 71: case 74: case 75:
      return -1;
    default:
      return 0;
  }
}

namespace {

class Checker {
 public:
  explicit Checker(std::string_view text) : text_(text) {}
  void run();
  const NlCounts& counts() const { return counts_; }

 private:
  [[noreturn]] void fail(const std::string& reason) const {
    throw Failure{"line " + std::to_string(line_) + ": " + reason};
  }

  // The next line; false at the end of the text.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++line_;
    return true;
  }
  std::string_view need(const char* what) {
    std::string_view line;
    if (!next(line)) {
      ++line_;
      fail(std::string("the file ends before ") + what);
    }
    return line;
  }

  // A line of the header: the library reads the numbers of its first 78
  // characters only.
  std::string_view headerLine(const char* what) {
    std::string_view l = need(what);
    std::string_view numbers = l.substr(0, l.find('#'));
    while (!numbers.empty() && (numbers.back() == ' ' || numbers.back() == '\t' ||
                                numbers.back() == '\r'))
      numbers.remove_suffix(1);
    if (numbers.size() > 72) fail("a header line longer than the reader takes");
    return l;
  }

  // A number longer than the library reads whole: it takes no more than
  // about 75 characters of one, and reads a longer one as a shorter number
  // or writes past its buffer.
  void notTooLong(std::string_view word) const {
    if (word.size() > kLongestNumber)
      fail("a number of " + std::to_string(word.size()) + " characters, more than the " +
           std::to_string(kLongestNumber) + " the reader takes");
  }
  static constexpr std::size_t kLongestNumber = 60;

  // Whole numbers and reals from the front of a line, blanks between.
  static void skipBlanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
      s.remove_prefix(1);
  }
  // A whole number from the front of s; false when there is none (the line
  // ends, or its comment begins). Other text, or a number too large, is
  // refused: the library would read something there.
  bool wholeOpt(std::string_view& s, long& v) const {
    skipBlanks(s);
    if (s.empty() || s.front() == '#') return false;
    {
      // The common word, read once: a whole number without leading zeros
      // up to a blank, a comment or the end (else the checks below say why).
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      const std::size_t read = static_cast<std::size_t>(end - s.data());
      const std::size_t sign = s.front() == '-' ? 1 : 0;
      if (ec == std::errc() && read > sign && read <= kLongestNumber &&
          (read == s.size() || s[read] == ' ' || s[read] == '\t' || s[read] == '\r' ||
           s[read] == '#') &&
          !(s[sign] == '0' && read > sign + 1)) {
        s.remove_prefix(read);
        return true;
      }
    }
    // The library reads a whole number written with leading zeros, or one
    // as long as the others can make it, otherwise than it stands (or
    // writes beyond its buffer).
    std::size_t length = 0;  // the word's, up to a blank or a comment
    while (length < s.size() && s[length] != ' ' && s[length] != '\t' && s[length] != '\r' &&
           s[length] != '#')
      ++length;
    const std::string_view word = s.substr(0, length);
    notTooLong(word);
    const std::size_t digits = word.starts_with('-') || word.starts_with('+') ? 1 : 0;
    if (word.size() > digits + 1 && word[digits] == '0' &&
        std::isdigit(static_cast<unsigned char>(word[digits + 1])))
      fail("a whole number written with leading zeros (\"" + std::string(word.substr(0, 24)) +
           (word.size() > 24 ? "...\")" : "\")"));
    // The library reads the leading digits of a word and leaves the rest
    // ("1,5", "0x1", "1.0" are read as 1, 0 and 1): the word is a whole
    // number or refused.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end == s.data() || static_cast<std::size_t>(end - s.data()) != word.size())
      fail("expected a whole number, not \"" + std::string(s.substr(0, s.find_first_of(" \t\r"))) + "\"");
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
  }
  long whole(std::string_view& s, const char* what) const {
    long v = 0;
    if (!wholeOpt(s, v)) fail(std::string("expected ") + what);
    return v;
  }
  long index(std::string_view& s, long count, const char* what) const {
    const long v = whole(s, what);
    if (v < 0 || v >= count)
      fail(std::string(what) + " " + std::to_string(v) + " is out of range (0 to " +
           std::to_string(count - 1) + ")");
    return v;
  }
  long count(std::string_view& s, long limit, const char* what) const {
    const long v = whole(s, what);
    if (v < 0 || v > limit)
      fail(std::string(what) + " " + std::to_string(v) + " is out of range (0 to " +
           std::to_string(limit) + ")");
    return v;
  }
  double real(std::string_view& s, const char* what, bool finite) const {
    skipBlanks(s);
    {
      // The common word, read once: a decimal number up to a blank, a
      // comment or the end (else the checks below say why).
      double v = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      const std::size_t read = static_cast<std::size_t>(end - s.data());
      if (ec == std::errc() && read > 0 && read <= kLongestNumber &&
          (read == s.size() || s[read] == ' ' || s[read] == '\t' || s[read] == '\r' ||
           s[read] == '#') &&
          !std::isnan(v) && !(finite && std::isinf(v))) {
        s.remove_prefix(read);
        return v;
      }
    }
    // The library's reader takes the form of strtod; "+" and the other
    // spellings of infinity included.
    std::string word;
    while (!s.empty() && s.front() != ' ' && s.front() != '\t' && s.front() != '\r' &&
           s.front() != '#') {
      word += s.front();
      s.remove_prefix(1);
    }
    notTooLong(word);
    char* end = nullptr;
    errno = 0;
    const double v = word.empty() ? 0.0 : std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size())
      fail(std::string("expected ") + what);
    // strtod reads hexadecimal; the library reads "0x10" as 0.
    if (word.find_first_of("xX") != std::string::npos)
      fail(std::string("expected ") + what + ", not \"" + word.substr(0, 24) + "\"");
    if (std::isnan(v)) fail(std::string(what) + " is not a number (NaN)");
    if (finite && std::isinf(v)) fail(std::string(what) + " is infinite");
    return v;
  }

  void header();
  // constant: a row or objective the header counts as linear, whose
  // expression is its constant alone. Columns at or past columns may not
  // appear in it: what holds it (owner) is nonlinear in fewer columns.
  void expression(const char* constant, long columns, const std::string& owner);
  void pairs(long lines, long count, const char* what, bool finite);
  void bounds(bool rows);
  void linearSegment(std::string_view rest, bool jacobian);
  void segment(std::string_view line);
  void finish();

  std::string_view text_;
  std::size_t pos_ = 0, line_ = 0;
  NlCounts counts_;

  long nVar_ = 0, nCon_ = 0, nObj_ = 0, nLcon_ = 0, nzc_ = 0, nzo_ = 0, nCom_ = 0;
  long nlc_ = 0, nlo_ = 0;  // the rows and objectives that come first, nonlinear
  // The columns that may appear in the expressions of nonlinear rows (the
  // first nlvc_) and of nonlinear objectives (the first nlvo_).
  long nlvc_ = 0, nlvo_ = 0;
  std::vector<char> conSeen_, objSeen_, lconSeen_, jSeen_, gSeen_, defSeen_;
  bool rSeen_ = false, bSeen_ = false, kSeen_ = false, dSeen_ = false, xSeen_ = false;
  std::vector<long> kStart_;  // column starts of the Jacobian, n_var + 1
  std::vector<long> jCount_;  // the Jacobian's entries per column, as the J segments give them
  std::vector<long> seenIn_;  // the last row or objective each column was met in
  long gTotal_ = 0, jTotal_ = 0;
};

void Checker::header() {
  std::string_view l = headerLine("the header");
  if (l.empty()) fail("not a .nl file");
  if (l[0] == 'b') fail("binary .nl files are not read");
  if (l[0] != 'g') fail("not a .nl file (the first line begins with neither g nor b)");
  l.remove_prefix(1);
  long options = 0;
  if (wholeOpt(l, options)) {
    if (options < 0 || options > 9) fail("bad option count " + std::to_string(options));
    std::vector<long> values;
    for (long k = 0; k < options; ++k) values.push_back(whole(l, "an option value"));
    if (options >= 2 && values[1] == 3) real(l, "the option's tolerance", false);
  }
  // Every count has to fit the file: each column, row, objective, defined
  // variable and nonzero takes a line of its own.
  const long limit = static_cast<long>(text_.size());
  l = headerLine("the header's counts");
  nVar_ = count(l, limit, "the column count");
  nCon_ = count(l, limit, "the row count");
  nObj_ = count(l, limit, "the objective count");
  const long ranges = count(l, nCon_, "the range count");
  const long eqns = count(l, nCon_, "the equality count");
  if (ranges + eqns > nCon_) fail("more ranges and equalities than rows");
  if (!wholeOpt(l, nLcon_)) nLcon_ = 0;
  if (nLcon_ < 0 || nLcon_ > limit) fail("bad logical constraint count");
  l = headerLine("the header's nonlinear counts");
  nlc_ = count(l, nCon_, "the nonlinear row count");
  nlo_ = count(l, nObj_, "the nonlinear objective count");
  long v = 0;
  long complementarity[4] = {};
  for (int k = 0; k < 4 && wholeOpt(l, v); ++k) {
    if (v < 0 || v > nCon_ + nVar_) fail("bad complementarity count");
    complementarity[k] = v;
  }
  l = headerLine("the header's network counts");
  const long nlnc = count(l, nCon_, "the nonlinear network row count");
  const long lnc = count(l, nCon_, "the linear network row count");
  l = headerLine("the header's nonlinear column counts");
  nlvc_ = count(l, nVar_, "the count of nonlinear columns in rows");
  nlvo_ = count(l, nVar_, "the count of nonlinear columns in objectives");
  const long nlvb = count(l, std::min(nlvc_, nlvo_), "the count of nonlinear columns in both");
  l = headerLine("the header's function counts");
  const long nwv = count(l, nVar_, "the linear network column count");
  const long functions = whole(l, "the imported function count");
  if (functions != 0) fail("imported functions are not supported");
  // The arithmetic the numbers were written in: 0 (text) or this machine's.
  long arith = 0, flags = 0;
  if (wholeOpt(l, arith) && arith != 0 && arith != 1)
    fail("unknown arithmetic kind " + std::to_string(arith));
  if (wholeOpt(l, flags) && (flags < 0 || flags > 0x7fffffff)) fail("bad flags");
  l = headerLine("the header's discrete counts");
  long discrete = 0;
  long counts[5] = {};
  int at = 0;
  for (const char* what : {"the binary column count", "the integer column count",
                           "the count of nonlinear integer columns in both",
                           "the count of nonlinear integer columns in rows",
                           "the count of nonlinear integer columns in objectives"})
    discrete += counts[at++] = count(l, nVar_, what);
  if (discrete > nVar_) fail("more discrete columns than columns");
  // The columns come in groups: nonlinear in both rows and objectives, in
  // rows only, in objectives only (the first max(nlvc, nlvo) columns, each
  // group's integer columns last), then the linear network columns, the
  // other linear ones, the binary and the integer ones. The counts have to
  // fit those groups.
  if (counts[2] > nlvb)
    fail("the count of nonlinear integer columns in both (" + std::to_string(counts[2]) +
         ") exceeds the count of nonlinear columns in both (" + std::to_string(nlvb) + ")");
  if (counts[3] > nlvc_ - nlvb)
    fail("the count of nonlinear integer columns in rows (" + std::to_string(counts[3]) +
         ") exceeds the count of columns nonlinear in rows only (" +
         std::to_string(nlvc_ - nlvb) + ")");
  if (counts[4] > std::max(0L, nlvo_ - nlvc_))
    fail("the count of nonlinear integer columns in objectives (" + std::to_string(counts[4]) +
         ") exceeds the count of columns nonlinear in objectives only (" +
         std::to_string(std::max(0L, nlvo_ - nlvc_)) + ")");
  if (std::max(nlvc_, nlvo_) + nwv + counts[0] + counts[1] > nVar_)
    fail("the nonlinear, network, binary and integer columns are more than the columns");
  l = headerLine("the header's nonzero counts");
  nzc_ = count(l, limit, "the Jacobian's nonzero count");
  nzo_ = count(l, limit, "the gradients' nonzero count");
  if (nzc_ > nVar_ * nCon_) fail("more Jacobian nonzeros than rows times columns");
  if (nzo_ > nVar_ * nObj_) fail("more gradient nonzeros than objectives times columns");
  l = headerLine("the header's name lengths");
  count(l, limit, "the longest row name");
  count(l, limit, "the longest column name");
  l = headerLine("the header's defined variable counts");
  long defined[5] = {};
  at = 0;
  for (const char* what : {"comb", "comc", "como", "comc1", "como1"})
    nCom_ += defined[at++] = count(l, limit, what);
  if (nCom_ > limit) fail("more defined variables than the file can hold");
  counts_ = NlCounts{.columns = nVar_,
                     .rows = nCon_,
                     .objectives = nObj_,
                     .ranges = ranges,
                     .equations = eqns,
                     .logicalRows = nLcon_,
                     .nonlinearRows = nlc_,
                     .nonlinearObjectives = nlo_,
                     .complementarity = complementarity[0],
                     .nonlinearComplementarity = complementarity[1],
                     .nonlinearNetworkRows = nlnc,
                     .linearNetworkRows = lnc,
                     .nonlinearInRows = nlvc_,
                     .nonlinearInObjectives = nlvo_,
                     .nonlinearInBoth = nlvb,
                     .networkColumns = nwv,
                     .binaries = counts[0],
                     .integers = counts[1],
                     .nonlinearIntegersInBoth = counts[2],
                     .nonlinearIntegersInRows = counts[3],
                     .nonlinearIntegersInObjectives = counts[4],
                     .jacobianNonzeros = nzc_,
                     .gradientNonzeros = nzo_,
                     .definedInBoth = defined[0],
                     .definedInRows = defined[1],
                     .definedInObjectives = defined[2],
                     .definedInOneRow = defined[3],
                     .definedInOneObjective = defined[4]};
  conSeen_.assign(nCon_, 0);
  objSeen_.assign(nObj_, 0);
  lconSeen_.assign(nLcon_, 0);
  jSeen_.assign(nCon_, 0);
  gSeen_.assign(nObj_, 0);
  defSeen_.assign(nCom_, 0);
  jCount_.assign(nVar_, 0);
  seenIn_.assign(nVar_, -1);
}

// One expression, in prefix order, a node a line.
void Checker::expression(const char* constant, long columns, const std::string& owner) {
  std::vector<long> pending{1};
  while (!pending.empty()) {
    if (pending.back() == 0) {
      pending.pop_back();
      continue;
    }
    --pending.back();
    std::string_view l = need("the end of an expression");
    if (l.empty()) fail("an empty line in an expression");
    const char kind = l[0];
    l.remove_prefix(1);
    // The linear part of a row is its Jacobian's; what the expression adds
    // to a linear one can only be a number.
    if (constant != nullptr && kind != 'n' && kind != 'l' && kind != 's')
      fail(std::string(constant) + " is linear by the header, but its expression is more than a constant");
    switch (kind) {
      case 'o': {
        const long op = whole(l, "an operator");
        int n = nlOperatorArity(op);
        if (op == 64) fail("piecewise-linear terms are not supported");
        // Operators the library reads but has no evaluation for (it calls
        // the empty slot and the program dies), or does not read.
        if ((op >= 55 && op <= 58) || op == 76 || op == 78)
          fail("operator " + std::to_string(op) + " is not supported");
        if (n == 0) fail("unknown operator " + std::to_string(op));
        long operands = n;
        if (n < 0) {
          std::string_view c = need("the operand count");
          operands = count(c, static_cast<long>(text_.size()), "the operand count");
          if (operands < 1) fail("an operator without operands");
          // The library's reader stops at a sum or a list of conditions
          // with fewer than three operands, and its count of one condition
          // reads past its operands.
          const long least = op == 54 || op == 70 || op == 71 ? 3 : op == 59 ? 2 : 1;
          if (operands < least)
            fail("operator " + std::to_string(op) + " with " + std::to_string(operands) +
                 " operands, fewer than the " + std::to_string(least) + " the library takes");
        }
        if (static_cast<long>(pending.size()) >= kMaxDepth)
          fail("the expression is nested more than " + std::to_string(kMaxDepth) + " deep");
        pending.push_back(operands);
        break;
      }
      case 'n':
        real(l, "a constant", true);
        break;
      case 's':
        // The library cannot read this form of a whole number ("bad format").
        fail("short integer constants (s) are not supported");
      case 'l':
        whole(l, "a constant");
        break;
      case 'v': {
        const long k = index(l, nVar_ + nCom_, "the variable");
        if (k >= nVar_ && !defSeen_[k - nVar_])
          fail("the defined variable " + std::to_string(k) + " is used before it is defined");
        // The library takes the columns past the header's nonlinear
        // counts for linear ones, and would evaluate the expression
        // otherwise than the file states it.
        if (k < nVar_ && k >= columns)
          fail(owner + " holds column " + std::to_string(k) +
               " in its nonlinear part, past the header's " + std::to_string(columns) +
               " nonlinear columns");
        break;
      }
      case 'f':
        fail("imported functions are not supported");
      case 'h':
        fail("string values are not supported");
      default:
        fail("unknown expression node " + std::string(1, kind));
    }
  }
}

// lines of "INDEX VALUE", each index below count.
void Checker::pairs(long lines, long limit, const char* what, bool finite) {
  for (long k = 0; k < lines; ++k) {
    std::string_view l = need("the end of a segment");
    index(l, limit, what);
    real(l, "the value", finite);
  }
}

// The r (rows) or b (columns) segment: a line per row or column.
void Checker::bounds(bool rows) {
  const long n = rows ? nCon_ : nVar_;
  for (long k = 0; k < n; ++k) {
    std::string_view l = need(rows ? "the end of the r segment" : "the end of the b segment");
    const long type = whole(l, "a bound type");
    switch (type) {
      case 0:
        real(l, "the lower bound", false);
        real(l, "the upper bound", false);
        break;
      case 1:
      case 2:
      case 4:
        real(l, "the bound", false);
        break;
      case 3:
        break;
      case 5:
        if (!rows) fail("bad bound type 5 for a column");
        whole(l, "the complementarity kind");
        {
          const long j = whole(l, "the complementary column");
          if (j < 1 || j > nVar_)
            fail("the complementary column " + std::to_string(j) + " is out of range");
        }
        break;
      default:
        fail("bad bound type " + std::to_string(type));
    }
  }
}

// "J i m" or "G i m" and m lines "COLUMN COEFFICIENT".
void Checker::linearSegment(std::string_view rest, bool jacobian) {
  const long owner = index(rest, jacobian ? nCon_ : nObj_, jacobian ? "the row" : "the objective");
  std::vector<char>& seen = jacobian ? jSeen_ : gSeen_;
  if (seen[owner])
    fail(std::string(jacobian ? "J" : "G") + " segment " + std::to_string(owner) +
         " is given twice");
  seen[owner] = 1;
  const long m = count(rest, nVar_, "the entry count");
  if (m == 0) fail("a segment without entries");
  if (jacobian && !kSeen_) fail("a J segment before the k segment");
  // A column's last owner, numbered apart for rows and objectives.
  const long mark = jacobian ? owner : nCon_ + owner;
  for (long k = 0; k < m; ++k) {
    std::string_view l = need("the end of a segment");
    const long j = index(l, nVar_, "the column");
    real(l, "the coefficient", true);
    if (seenIn_[j] == mark) fail("column " + std::to_string(j) + " is given twice in one segment");
    seenIn_[j] = mark;
    if (jacobian) ++jCount_[j];
  }
  (jacobian ? jTotal_ : gTotal_) += m;
  if (jacobian && jTotal_ > nzc_) fail("more Jacobian entries than the header's count");
  if (!jacobian && gTotal_ > nzo_) fail("more gradient entries than the header's count");
}

void Checker::segment(std::string_view l) {
  const char kind = l.empty() ? ' ' : l[0];
  std::string_view rest = l.substr(l.empty() ? 0 : 1);
  switch (kind) {
    case 'C':
    case 'L':
    case 'O': {
      const bool obj = kind == 'O';
      std::vector<char>& seen = kind == 'C' ? conSeen_ : kind == 'L' ? lconSeen_ : objSeen_;
      const char* what = kind == 'C' ? "the row" : kind == 'L' ? "the logical row" : "the objective";
      const long i = index(rest, static_cast<long>(seen.size()), what);
      if (seen[i]) fail(std::string(1, kind) + " segment " + std::to_string(i) + " is given twice");
      seen[i] = 1;
      if (obj) {
        const long sense = whole(rest, "the objective's sense");
        if (sense != 0 && sense != 1) fail("bad objective sense " + std::to_string(sense));
      }
      const bool linear = kind == 'C' ? i >= nlc_ : obj && i >= nlo_;
      const std::string name = std::string(what) + " " + std::to_string(i);
      expression(linear ? name.c_str() : nullptr,
                 kind == 'C' ? nlvc_ : obj ? nlvo_ : nVar_, name);
      break;
    }
    case 'V': {
      const long i = index(rest, nVar_ + nCom_, "the defined variable");
      if (i < nVar_) fail("the defined variable " + std::to_string(i) + " is a column");
      if (defSeen_[i - nVar_])
        fail("the defined variable " + std::to_string(i) + " is given twice");
      const long m = count(rest, nVar_ + nCom_, "the linear term count");
      whole(rest, "the defined variable's use");
      for (long k = 0; k < m; ++k) {
        std::string_view t = need("the end of a segment");
        const long j = index(t, nVar_ + nCom_, "the variable");
        if (j >= nVar_ && !defSeen_[j - nVar_])
          fail("the defined variable " + std::to_string(j) + " is used before it is defined");
        real(t, "the coefficient", true);
      }
      expression(nullptr, std::max(nlvc_, nlvo_),
                 "the defined variable " + std::to_string(i));
      defSeen_[i - nVar_] = 1;
      break;
    }
    case 'F':
      fail("imported functions are not supported");
    case 'S': {
      const long k = whole(rest, "the suffix kind");
      if (k < 0 || k > 7) fail("bad suffix kind " + std::to_string(k));
      const long n = whole(rest, "the suffix's entry count");
      const long of[] = {nVar_, nCon_, nObj_, 1};
      const long limit = of[k & 3];
      if (n < 0 || n > limit) fail("bad suffix entry count " + std::to_string(n));
      pairs(n, limit, "the suffix's index", false);
      break;
    }
    case 'd':
    case 'x': {
      bool& seen = kind == 'd' ? dSeen_ : xSeen_;
      if (seen) fail(std::string(1, kind) + " segment given twice");
      seen = true;
      const long limit = kind == 'd' ? nCon_ : nVar_;
      const long m = count(rest, limit, "the entry count");
      pairs(m, limit, kind == 'd' ? "the row" : "the column", true);
      break;
    }
    case 'r':
    case 'b': {
      bool& seen = kind == 'r' ? rSeen_ : bSeen_;
      if (seen) fail(std::string(1, kind) + " segment given twice");
      seen = true;
      bounds(kind == 'r');
      break;
    }
    case 'k': {
      if (kSeen_) fail("k segment given twice");
      kSeen_ = true;
      const long m = whole(rest, "the k segment's count");
      if (m != std::max(nVar_ - 1, 0L))
        fail("the k segment has " + std::to_string(m) + " lines, not one less than the columns");
      kStart_.assign(1, 0);
      for (long k = 0; k < m; ++k) {
        std::string_view t = need("the end of the k segment");
        const long s = count(t, nzc_, "the Jacobian's column start");
        if (s < kStart_.back()) fail("the Jacobian's column starts go down");
        kStart_.push_back(s);
      }
      if (nVar_ > 0) kStart_.push_back(nzc_);
      break;
    }
    case 'J':
    case 'G':
      linearSegment(rest, kind == 'J');
      break;
    default:
      fail("unknown segment \"" + std::string(l.substr(0, 20)) + "\"");
  }
}

void Checker::finish() {
  for (long i = 0; i < nCon_; ++i)
    if (!conSeen_[i]) fail("row " + std::to_string(i) + " has no C segment");
  for (long i = 0; i < nObj_; ++i)
    if (!objSeen_[i]) fail("objective " + std::to_string(i) + " has no O segment");
  for (long i = 0; i < nLcon_; ++i)
    if (!lconSeen_[i]) fail("logical row " + std::to_string(i) + " has no L segment");
  for (long i = 0; i < nCom_; ++i)
    if (!defSeen_[i]) fail("defined variable " + std::to_string(nVar_ + i) + " has no V segment");
  if (nVar_ > 0 && !bSeen_) fail("the b segment (column bounds) is missing");
  if (nCon_ > 0 && !rSeen_) fail("the r segment (row bounds) is missing");
  if (nzc_ > 0 && !kSeen_) fail("the k segment (Jacobian column starts) is missing");
  if (jTotal_ != nzc_)
    fail("the J segments hold " + std::to_string(jTotal_) + " entries, the header " +
         std::to_string(nzc_));
  if (gTotal_ != nzo_)
    fail("the G segments hold " + std::to_string(gTotal_) + " entries, the header " +
         std::to_string(nzo_));
  if (kSeen_)
    for (long j = 0; j < nVar_; ++j)
      if (kStart_[j + 1] - kStart_[j] != jCount_[j])
        fail("column " + std::to_string(j) + " has " + std::to_string(jCount_[j]) +
             " Jacobian entries, the k segment " + std::to_string(kStart_[j + 1] - kStart_[j]));
}

void Checker::run() {
  // The library's reader takes no last line without its line end.
  if (!text_.empty() && text_.back() != '\n') {
    line_ = static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1;
    fail("the last line has no line end");
  }
  // Line ends as the library sees them: a carriage return ends a line too,
  // and control characters end the text it takes from a line.
  for (std::size_t k = 0; k < text_.size(); ++k) {
    const auto c = static_cast<unsigned char>(text_[k]);
    const bool lineEnd = c == '\r' && k + 1 < text_.size() && text_[k + 1] == '\n';
    if (c >= 0x20 || c == '\n' || c == '\t' || lineEnd) continue;
    line_ = static_cast<std::size_t>(
                std::count(text_.begin(), text_.begin() + static_cast<long>(k), '\n')) +
            1;
    fail(c == '\r' ? "a carriage return within a line"
                   : "a control character (code " + std::to_string(c) + ")");
  }
  header();
  for (std::string_view l; next(l);) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.empty()) continue;
    segment(l);
  }
  ++line_;
  finish();
}

}  // namespace

std::string checkNlText(std::string_view text, NlCounts* counts) {
  try {
    Checker checker(text);
    checker.run();
    if (counts != nullptr) *counts = checker.counts();
  } catch (const Failure& f) {
    return f.reason;
  }
  return "";
}

bool checkNlFile(const std::string& path, std::string& error) {
  std::string text;
  if (!readFileText(path, text, error)) return false;
  const std::string reason = checkNlText(text);
  if (reason.empty()) return true;
  error = "cannot read " + path + ": " + reason;
  return false;
}

}  // namespace pelmora
