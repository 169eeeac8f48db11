/*
 * Reads the text form of a ".nl" file into an NlModel, turning each expression into a Polynomial.
 * A Polynomial holds a constant and linear, quadratic and absolute-value terms, plus a flag and a
 * bend for any part those terms cannot hold. readNl resets the model and runs one Reader. The
 * Reader reads the header to size the model's arrays, then takes the segments in file order,
 * throwing a Failure with the line number at the first problem. Terms of rows that stay linear are
 * gathered beside the J segments, and finish lays both out by rows. The file also holds the
 * evaluation helpers for the finished model.
 */
#include "NlRead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "Certificates.h"
#include "FileText.h"
#include "NlCheck.h"
#include "Problem.h"

namespace pelmora {

namespace {

// The products of two columns the reading may make in all. A model that
// takes more is refused: its Hessian would hold as many entries, too many
// for either engine (a square of a sum of 20,000 columns, say).
constexpr std::size_t kMaxProducts = 20000000;
// Products made between two looks at the clock.
constexpr std::size_t kProductsPerLook = 1000000;

// Thrown only by Reader::fail and caught only in readNl; reason already begins with the line
// number.
struct Failure {
  std::string reason;
};

// Sorts and merges the terms; drops those whose coefficient is 0. A
// coefficient that is not finite leaves the polynomial nonlinear: the
// library's evaluation tells what it is.
void normalize(Polynomial& p) {
  // A nonlinear polynomial of unknown bend is left as it is, since there is nothing in it to
  // merge.
  if (p.nonlinear && p.rest == Bend::kUnknown) return;
  auto finite = [](double v) { return std::isfinite(v); };
  std::sort(p.linear.begin(), p.linear.end(),
            [](const LinearTerm& a, const LinearTerm& b) { return a.col < b.col; });
  // Equal columns are adjacent after the sort, so one pass merges them: (3,1),(1,2),(3,-1) sorts
  // to (1,2),(3,1),(3,-1), merges to (1,2),(3,0), and the erase below leaves (1,2).
  std::size_t out = 0;
  for (std::size_t k = 0; k < p.linear.size(); ++k) {
    if (out > 0 && p.linear[out - 1].col == p.linear[k].col)
      p.linear[out - 1].coef += p.linear[k].coef;
    else
      p.linear[out++] = p.linear[k];
  }
  p.linear.resize(out);
  std::erase_if(p.linear, [](const LinearTerm& t) { return t.coef == 0.0; });
  // product stores each pair with the larger column as row, so a pair has one (row, col) key and
  // its terms merge here.
  std::sort(p.quadratic.begin(), p.quadratic.end(),
            [](const QuadraticTerm& a, const QuadraticTerm& b) {
              return a.row != b.row ? a.row < b.row : a.col < b.col;
            });
  out = 0;
  for (std::size_t k = 0; k < p.quadratic.size(); ++k) {
    if (out > 0 && p.quadratic[out - 1].row == p.quadratic[k].row &&
        p.quadratic[out - 1].col == p.quadratic[k].col)
      p.quadratic[out - 1].coef += p.quadratic[k].coef;
    else
      p.quadratic[out++] = p.quadratic[k];
  }
  p.quadratic.resize(out);
  std::erase_if(p.quadratic, [](const QuadraticTerm& t) { return t.coef == 0.0; });
  // When every quadratic term cancels, as in x*x - x*x, the bend of the squares is affine again.
  if (p.quadratic.empty()) p.squares = Bend::kAffine;
  std::erase_if(p.absolute, [](const AbsoluteTerm& t) { return t.coef == 0.0; });
  bool ok = finite(p.constant);
  for (const LinearTerm& t : p.linear) ok = ok && finite(t.coef);
  for (const QuadraticTerm& t : p.quadratic) ok = ok && finite(t.coef);
  for (const AbsoluteTerm& t : p.absolute) ok = ok && finite(t.coef);
  // The whole polynomial is replaced, not just the bad term, so no infinite or NaN coefficient is
  // kept in the terms.
  if (!ok) {
    p = Polynomial{};
    p.nonlinear = true;
    p.rest = Bend::kUnknown;
  }
}

// No terms; the whole value lies in a part of unknown bend.
Polynomial nonlinear() {
  Polynomial p;
  p.nonlinear = true;
  p.rest = Bend::kUnknown;
  return p;
}

// A part the terms do not hold, bent b (Composition.h).
Polynomial nonlinear(Bend b) {
  Polynomial p = nonlinear();
  p.rest = b;
  return p;
}

// An infinite or NaN constant, such as pow(10, 400), is not kept as a number; it becomes
// nonlinear.
Polynomial constantOf(double v) {
  Polynomial p;
  p.constant = v;
  if (!std::isfinite(v)) p = nonlinear();
  return p;
}

// Only the constant may be present; the bends and the written squares are not looked at.
bool isConstant(const Polynomial& p) {
  return !p.nonlinear && p.linear.empty() && p.quadratic.empty() && p.absolute.empty();
}

// Absolute terms and the nonlinear flag are not counted; callers test those first.
int degree(const Polynomial& p) { return !p.quadratic.empty() ? 2 : !p.linear.empty() ? 1 : 0; }

void scale(Polynomial& p, double f) {
  // Multiplying by a negative number turns convex into concave and back, so both bends flip.
  if (f < 0) p.rest = flipped(p.rest), p.squares = flipped(p.squares);
  p.constant *= f;
  for (LinearTerm& t : p.linear) t.coef *= f;
  for (QuadraticTerm& t : p.quadratic) t.coef *= f;
  for (AbsoluteTerm& t : p.absolute) t.coef *= f;
  for (SquareTerm& t : p.written) t.coef *= f;
}

// a += f * b (not normalised).
void addTo(Polynomial& a, const Polynomial& b, double f) {
  // The rest's bend is the sum of both bends, b's flipped when it is subtracted; an unknown sum
  // collapses a to nonlinear() and drops its terms.
  if (a.nonlinear || b.nonlinear) {
    // The terms are kept while the bend of the rest is known.
    const Bend rest = sumOf(a.rest, f < 0 ? flipped(b.rest) : b.rest);
    if (rest == Bend::kUnknown) {
      a = nonlinear();
      return;
    }
    a.nonlinear = true;
    a.rest = rest;
  }
  a.squares = sumOf(a.squares, f < 0 ? flipped(b.squares) : b.squares);
  a.constant += f * b.constant;
  for (const LinearTerm& t : b.linear) a.linear.push_back({t.col, f * t.coef});
  for (const QuadraticTerm& t : b.quadratic) a.quadratic.push_back({t.row, t.col, f * t.coef});
  for (const AbsoluteTerm& t : b.absolute) a.absolute.push_back({f * t.coef, t.constant, t.linear});
  // The sum is made of written squares only when both parts are.
  a.onlySquares = a.onlySquares && b.onlySquares;
  for (const SquareTerm& t : b.written) a.written.push_back({f * t.coef, t.form});
}

// Holds the read position, the line count and the model being filled, plus the defined variables
// read so far; one instance reads one text through run.
class Reader {
 public:
  Reader(std::string_view text, NlModel& m, const std::function<bool()>& stop)
      : text_(text), m_(m), stop_(stop) {}
  void run();

 private:
  [[noreturn]] void fail(const std::string& reason) const {
    // line_ counts the lines taken by next, so the message names the line last read.
    throw Failure{"line " + std::to_string(line_) + ": " + reason};
  }
  std::string_view next() {
    // Text that runs out inside a segment is an error rather than an empty line.
    if (pos_ >= text_.size()) fail("the file ends early");
    ++line_;
    return takeLine(text_, pos_);
  }
  static void skipBlanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  }
  // from_chars takes no leading blanks, so they are skipped first; the digits taken are removed so
  // the next call reads the next field; a value beyond long fails.
  long whole(std::string_view& s) const {
    skipBlanks(s);
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end == s.data()) fail("expected a whole number");
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return v;
  }
  // For header fields that may be left out: an empty rest of line or a comment gives otherwise.
  long wholeOr(std::string_view& s, long otherwise) const {
    skipBlanks(s);
    if (s.empty() || s.front() == '#') return otherwise;
    return whole(s);
  }
  // A word ends at a blank, tab or '#'; it is copied so strtod gets a terminated string, and it
  // must be used whole, so "1.5x" fails.
  double real(std::string_view& s) const {
    skipBlanks(s);
    std::size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\t' && s[n] != '#') ++n;
    // The words the check took, in the form of strtod.
    const std::string word(s.substr(0, n));
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size()) fail("expected a number");
    s.remove_prefix(n);
    return v;
  }
  // Accepts 0 to count - 1 only.
  int index(std::string_view& s, long count) const {
    const long v = whole(s);
    if (v < 0 || v >= count) fail("an index out of range");
    return static_cast<int>(v);
  }

  void header();
  Polynomial expression(int depth);
  Polynomial product(const Polynomial& a, const Polynomial& b);
  Polynomial power(const Polynomial& base, const Polynomial& exponent);
  void bounds(std::vector<double>& lower, std::vector<double>& upper, int count);
  void finish();

  std::string_view text_;
  NlModel& m_;
  // A reference to the caller's function; it may be empty, which product tests before calling it.
  const std::function<bool()>& stop_;
  std::size_t pos_ = 0, line_ = 0;
  // The number of defined variables, the sum of the five counts on the header's last line.
  int nCom_ = 0;
  // Counts the column products over the whole file, against kMaxProducts.
  std::size_t products_ = 0;
  // The value of each defined variable, numbered from 0 after the columns; definedSeen_ marks
  // those already read, so a use before the definition fails.
  std::vector<Polynomial> defined_;
  std::vector<char> definedSeen_;
  // J segments as they come: (row, column, coefficient).
  std::vector<int> jRow_, jCol_;
  std::vector<double> jCoef_;
  // Linear terms of nonlinear rows whose graph is linear (absolute values
  // aside), and those rows' absolute values.
  std::vector<int> extraRow_;
  std::vector<LinearTerm> extra_;
  std::vector<int> absoluteRow_;
  // Where the expression read belongs: the row, -1 the objective, -2 any
  // other (a defined variable, a logical row).
  int segment_ = -2;
  // Parallel to absoluteRow_.
  std::vector<AbsoluteTerm> absolute_;
};

// The header is ten lines in fixed order; fields the model does not need are still read or skipped
// so the position stays right, and a short line fails in whole.
void Reader::header() {
  {
    // g and the options; qiro's mark in the comment
    const std::string_view first = next();
    const std::size_t hash = first.find('#');
    // ownFile is set only when the first line's comment starts with kOwnNlMark; it changes how
    // bounds are taken.
    m_.ownFile = hash != std::string_view::npos && first.substr(hash).starts_with(kOwnNlMark);
  }
  std::string_view l = next();
  m_.columns = static_cast<int>(whole(l));
  m_.rows = static_cast<int>(whole(l));
  m_.objectives = static_cast<int>(whole(l));
  whole(l);  // ranges
  whole(l);  // equalities
  m_.logicalRows = static_cast<int>(wholeOr(l, 0));
  l = next();
  m_.nonlinearRows = static_cast<int>(whole(l));
  m_.nonlinearObjectives = static_cast<int>(whole(l));
  // The complementarity conditions, and the nonlinear ones among them
  // (counted apart, as the library counts them with the others).
  m_.complementarity = static_cast<int>(wholeOr(l, 0));
  // The second count is added into the same field, so complementarity holds both.
  m_.complementarity += static_cast<int>(wholeOr(l, 0));
  next();  // network rows
  l = next();
  // The counts of nonlinear columns in rows, in objectives and in both.
  const long nlvc = whole(l), nlvo = whole(l), nlvb = whole(l);
  next();  // network columns, functions, arithmetic, flags
  l = next();
  const long nbv = whole(l), niv = whole(l), nlvbi = whole(l), nlvci = whole(l),
             nlvoi = whole(l);
  next();  // nonzeros
  next();  // name lengths
  l = next();
  for (int k = 0; k < 5; ++k) nCom_ += static_cast<int>(whole(l));
  const long n = m_.columns;
  // Integer columns come last in each group of columns.
  m_.integer.assign(n, 0);
  // Clamped to the columns, so counts larger than n write nothing outside integer: with n = 10,
  // nbv = 2 and niv = 1, mark(7, 10) marks columns 7, 8 and 9.
  auto mark = [&](long from, long to) {
    for (long j = std::max(0L, from); j < std::min(to, n); ++j) m_.integer[j] = 1;
  };
  mark(nlvb - nlvbi, nlvb);
  mark(nlvc - nlvci, nlvc);
  // The objectives' group reaches beyond the rows' group only when nlvo is the larger.
  if (nlvo > nlvc) mark(nlvo - nlvoi, nlvo);
  mark(n - nbv - niv, n);
  // Columns and rows start unbounded, and rows start affine, until the b, r and C segments say
  // otherwise.
  m_.colLower.assign(n, -INFINITY);
  m_.colUpper.assign(n, INFINITY);
  m_.rowLower.assign(m_.rows, -INFINITY);
  m_.rowUpper.assign(m_.rows, INFINITY);
  m_.rowConstant.assign(m_.rows, 0.0);
  m_.rowHasColumns.assign(m_.rows, 0);
  m_.rowBend.assign(m_.rows, Bend::kAffine);
  m_.start.assign(n, 0.0);
  defined_.assign(nCom_, Polynomial{});
  definedSeen_.assign(nCom_, 0);
}

// Multiplies while the result stays within degree two; any other product is nonlinear().
Polynomial Reader::product(const Polynomial& a, const Polynomial& b) {
  if (a.nonlinear || b.nonlinear) {
    // A nonlinear part times a constant keeps its bend, or flips it.
    if (!isConstant(a) && !isConstant(b)) return nonlinear();
    Polynomial r = isConstant(a) ? b : a;
    scale(r, isConstant(a) ? a.constant : b.constant);
    normalize(r);
    return r;
  }
  // An absolute value times a constant only.
  if (!a.absolute.empty() || !b.absolute.empty()) {
    if (!isConstant(a) && !isConstant(b)) return nonlinear();
    Polynomial r = isConstant(a) ? b : a;
    scale(r, isConstant(a) ? a.constant : b.constant);
    normalize(r);
    return r;
  }
  // Degrees above two, as in x*y*z, cannot be held in the terms.
  if (degree(a) + degree(b) > 2) return nonlinear();
  Polynomial r;
  // A quadratic part times a constant keeps its bend, or flips it.
  if (!a.quadratic.empty()) r.squares = b.constant < 0 ? flipped(a.squares) : a.squares;
  if (!b.quadratic.empty()) r.squares = a.constant < 0 ? flipped(b.squares) : b.squares;
  r.constant = a.constant * b.constant;
  for (const LinearTerm& t : a.linear) r.linear.push_back({t.col, t.coef * b.constant});
  for (const LinearTerm& t : b.linear) r.linear.push_back({t.col, t.coef * a.constant});
  for (const QuadraticTerm& t : a.quadratic)
    r.quadratic.push_back({t.row, t.col, t.coef * b.constant});
  for (const QuadraticTerm& t : b.quadratic)
    r.quadratic.push_back({t.row, t.col, t.coef * a.constant});
  r.onlySquares = a.onlySquares && b.onlySquares;
  for (const SquareTerm& t : a.written) r.written.push_back({t.coef * b.constant, t.form});
  for (const SquareTerm& t : b.written) r.written.push_back({t.coef * a.constant, t.form});
  // A square (a and b the same) makes each pair of its columns once.
  const bool square = &a == &b;
  const std::size_t k = a.linear.size();
  // A square of k terms makes k(k+1)/2 terms: k = 3 gives 6; otherwise each term of a meets each
  // of b.
  const std::size_t pairs = square ? k * (k + 1) / 2 : k * b.linear.size();
  if (pairs > 0) {
    // The square of a linear form is convex; another product of two is
    // not known to be.
    r.squares = square ? Bend::kConvex : Bend::kUnknown;
    // The square's linear form is kept as a written square of coefficient 1.
    if (square) r.written.push_back({1.0, a.linear});
    else r.onlySquares = false;
    products_ += pairs;
    if (products_ > kMaxProducts)
      fail("the products of columns make more than " + std::to_string(kMaxProducts) +
           " quadratic terms, too many to solve");
    // Only a single product of at least kProductsPerLook pairs asks stop_, and a yes returns
    // nonlinear() without building its terms.
    if (stop_ && pairs >= kProductsPerLook && stop_()) return nonlinear();
    r.quadratic.reserve(r.quadratic.size() + pairs);
    if (square) {
      for (std::size_t i = 0; i < k; ++i) {
        const LinearTerm& s = a.linear[i];
        // The diagonal gets s squared and each pair twice s times t: (2x0 + 3x1)^2 gives (0,0,4),
        // (0,1,12) and (1,1,9).
        r.quadratic.push_back({s.col, s.col, s.coef * s.coef});
        for (std::size_t j = i + 1; j < k; ++j) {
          const LinearTerm& t = a.linear[j];
          r.quadratic.push_back(
              {std::max(s.col, t.col), std::min(s.col, t.col), 2 * s.coef * t.coef});
        }
      }
    } else {
      // Both orders of two columns land on the key (larger, smaller), so normalize merges x0*x1
      // with x1*x0.
      for (const LinearTerm& s : a.linear)
        for (const LinearTerm& t : b.linear)
          r.quadratic.push_back(
              {std::max(s.col, t.col), std::min(s.col, t.col), s.coef * t.coef});
    }
  }
  normalize(r);
  return r;
}

Polynomial Reader::power(const Polynomial& base, const Polynomial& exponent) {
  // Only a constant exponent is followed.
  if (!isConstant(exponent)) return nonlinear();
  const double e = exponent.constant;
  // A constant base is folded; an overflow becomes nonlinear through constantOf.
  if (isConstant(base)) return constantOf(std::pow(base.constant, e));
  // The first power of a column too large for the library's evaluation.
  if (!(std::fabs(e) < kLargestExponent) && std::isnan(m_.hugeExponent)) {
    m_.hugeExponent = e;
    m_.hugeExponentRow = segment_;
  }
  if (e == 1.0) return base;
  // A square with absolute terms is not a polynomial and falls to powerBend.
  if (e == 2.0 && base.absolute.empty()) return product(base, base);
  return nonlinear(powerBend(base, e));
}

// One expression, in prefix order, a node a line; normalised.
Polynomial Reader::expression(int depth) {
  // Bounds the recursion, each operand one level deeper.
  if (depth > kMaxDepth) fail("an expression nested too deep");
  std::string_view l = next();
  if (l.empty()) fail("an empty line in an expression");
  const char kind = l[0];
  l.remove_prefix(1);
  switch (kind) {
    case 'n':
      return constantOf(real(l));
    case 'l':
      return constantOf(static_cast<double>(whole(l)));
    case 'v': {
      // An index past the columns names a defined variable, whose polynomial is returned as read.
      const int k = index(l, static_cast<long>(m_.columns) + nCom_);
      if (k >= m_.columns) {
        if (!definedSeen_[k - m_.columns]) fail("a defined variable used before it is defined");
        return defined_[k - m_.columns];
      }
      Polynomial p;
      p.linear.push_back({k, 1.0});
      return p;
    }
    case 'o':
      break;
    default:
      fail(std::string("an expression node the reader does not take: ") + kind);
  }
  const long op = whole(l);
  const int arity = nlOperatorArity(op);
  if (arity == 0) fail("unknown operator " + std::to_string(op));
  long operands = arity;
  // For variadic operators the operand count is the next line's number.
  if (arity < 0) {
    std::string_view c = next();
    operands = whole(c);
    if (operands < 1) fail("an operator without operands");
  }
  if (operands == 1) {
    Polynomial a = expression(depth + 1);
    switch (op) {
      case 16:  // negation
        scale(a, -1.0);
        return a;
      case 77:  // square
        if (!a.absolute.empty()) return nonlinear();
        return product(a, a);
      // |x0 - 2| becomes one AbsoluteTerm of coefficient 1, constant -2 and the linear form x0.
      case 15:  // absolute value of a constant or a linear form
        if (isConstant(a)) return constantOf(std::fabs(a.constant));
        if (a.nonlinear || degree(a) > 1 || !a.absolute.empty()) return nonlinear();
        {
          Polynomial r;
          r.absolute.push_back({1.0, a.constant, std::move(a.linear)});
          return r;
        }
      case 54:  // a sum of one
        return a;
      default:
        // Any other function of one operand: nonlinear, with the bend functionBend gives.
        return nonlinear(functionBend(op, a));
    }
  }
  if (op == 54) {  // a sum of operands
    Polynomial sum;
    for (long k = 0; k < operands; ++k) {
      Polynomial a = expression(depth + 1);
      // Once the sum is of unknown bend, the remaining operands are still read to move past their
      // lines, but not added.
      if (!sum.nonlinear || sum.rest != Bend::kUnknown) addTo(sum, a, 1.0);
    }
    normalize(sum);
    return sum;
  }
  std::vector<Polynomial> args;
  // All operands are read before any test, so the position is right whatever is returned.
  for (long k = 0; k < operands; ++k) args.push_back(expression(depth + 1));
  if (operands != 2) return nonlinear();
  Polynomial& a = args[0];
  const Polynomial& b = args[1];
  switch (op) {
    case 0:  // plus
    case 1:  // minus
      addTo(a, b, op == 0 ? 1.0 : -1.0);
      normalize(a);
      return a;
    case 2:  // times
      return product(a, b);
    case 3:  // divided by a constant
      // Division only by a nonzero constant; x/0 or x/y is nonlinear.
      if (!isConstant(b) || b.constant == 0.0) return nonlinear();
      scale(a, 1.0 / b.constant);
      normalize(a);
      return a;
    case 5:  // power
      return power(a, b);
    default:
      return nonlinear();
  }
}

// One line for each of count rows or columns in order, its first number the bound type.
void Reader::bounds(std::vector<double>& lower, std::vector<double>& upper, int count) {
  for (int k = 0; k < count; ++k) {
    std::string_view l = next();
    const long type = whole(l);
    const bool own = m_.ownFile;
    switch (type) {
      case 0:
        // Type 0 gives lower then upper, 1 upper only, 2 lower only, and 3 none.
        lower[k] = boundOfFile(real(l), true, own);
        upper[k] = boundOfFile(real(l), false, own);
        break;
      case 1:
        upper[k] = boundOfFile(real(l), false, own);
        break;
      case 2:
        lower[k] = boundOfFile(real(l), true, own);
        break;
      case 3:
        break;
      case 4: {
        // One value of both sides: in qiro's files a number whatever its size.
        const double v = real(l);
        // Own files take the value as written; others go through asGiven.
        lower[k] = own ? v : asGiven(v);
        upper[k] = own ? v : asGiven(v);
        break;
      }
      case 5:
        // A complementarity condition: the model is refused for it.
        break;
      default:
        fail("bad bound type " + std::to_string(type));
    }
  }
}

// After the header, segments come in any order until the end of the text; blank lines between them
// are skipped.
void Reader::run() {
  header();
  while (pos_ < text_.size()) {
    std::string_view l = next();
    if (l.empty()) continue;
    const char kind = l[0];
    l.remove_prefix(1);
    switch (kind) {
      case 'C': {
        const int i = index(l, m_.rows);
        segment_ = i;
        Polynomial p = expression(0);
        // Absolute values beside a linear form are held apart.
        const bool absolute = !p.nonlinear && p.quadratic.empty() && !p.absolute.empty();
        // A row that is not linear keeps only its shape and bend: rowShape holds the largest shape
        // over all rows, and the row's terms are not stored.
        if (p.shape() != Shape::kLinear && !absolute) {
          m_.rowShape = std::max(m_.rowShape, p.shape());
          m_.rowBend[i] = bendOf(p);
          break;
        }
        // A linear row keeps its constant, and its terms are merged with its J segment in finish.
        m_.rowConstant[i] = p.constant;
        for (const LinearTerm& t : p.linear) {
          extraRow_.push_back(i);
          extra_.push_back(t);
        }
        for (AbsoluteTerm& t : p.absolute) {
          absoluteRow_.push_back(i);
          absolute_.push_back(std::move(t));
        }
        break;
      }
      case 'O': {
        const int i = index(l, m_.objectives);
        const long sense = whole(l);
        segment_ = -1;
        Polynomial p = expression(0);
        // Only the first objective is kept; others are read and dropped, and a nonzero sense means
        // maximise.
        if (i == 0) {
          m_.maximise = sense != 0;
          // The G segment may have come first.
          addTo(p, m_.objective, 1.0);
          normalize(p);
          m_.objective = std::move(p);
        }
        break;
      }
      case 'L':
        segment_ = -2;
        // Read only to move past it.
        expression(0);
        break;
      case 'V': {
        // The index must be past the columns: with 10 columns, V12 is defined variable 2.
        const int i = index(l, static_cast<long>(m_.columns) + nCom_) - m_.columns;
        if (i < 0) fail("a defined variable numbered as a column");
        const long terms = whole(l);
        Polynomial p;
        for (long k = 0; k < terms; ++k) {
          std::string_view t = next();
          const int j = index(t, static_cast<long>(m_.columns) + nCom_);
          const double c = real(t);
          if (j < m_.columns) {
            p.linear.push_back({j, c});
          } else {
            if (!definedSeen_[j - m_.columns]) fail("a defined variable used before it is defined");
            // A term naming an earlier defined variable adds its whole polynomial times c.
            addTo(p, defined_[j - m_.columns], c);
          }
        }
        segment_ = -2;
        Polynomial e = expression(0);
        addTo(p, e, 1.0);
        normalize(p);
        defined_[i] = std::move(p);
        definedSeen_[i] = 1;
        break;
      }
      case 'S': {
        // The first number is skipped; the second gives how many lines follow, and all are
        // skipped.
        whole(l);
        const long n = whole(l);
        for (long k = 0; k < n; ++k) next();
        break;
      }
      case 'd':    // initial duals
      case 'k': {  // the Jacobian's column starts (known from the J segments)
        const long n = whole(l);
        for (long k = 0; k < n; ++k) next();
        break;
      }
      case 'x': {
        const long n = whole(l);
        for (long k = 0; k < n; ++k) {
          std::string_view t = next();
          const int j = index(t, m_.columns);
          m_.start[j] = real(t);
        }
        // Set even when the segment lists no values.
        m_.hasStart = true;
        break;
      }
      case 'r':
        bounds(m_.rowLower, m_.rowUpper, m_.rows);
        break;
      case 'b':
        bounds(m_.colLower, m_.colUpper, m_.columns);
        break;
      case 'J': {
        const int i = index(l, m_.rows);
        const long n = whole(l);
        // The row is marked as holding columns even when its segment lists none.
        m_.rowHasColumns[i] = 1;
        for (long k = 0; k < n; ++k) {
          std::string_view t = next();
          jRow_.push_back(i);
          jCol_.push_back(index(t, m_.columns));
          jCoef_.push_back(real(t));
        }
        break;
      }
      case 'G': {
        const int i = index(l, m_.objectives);
        const long n = whole(l);
        for (long k = 0; k < n; ++k) {
          std::string_view t = next();
          const int j = index(t, m_.columns);
          const double c = real(t);
          // Gradient terms are kept only for the first objective and only while it is not
          // nonlinear.
          if (i == 0 && !m_.objective.nonlinear) m_.objective.linear.push_back({j, c});
        }
        if (i == 0) normalize(m_.objective);
        break;
      }
      default:
        fail(std::string("a segment the reader does not take: ") + kind);
    }
  }
  finish();
}

// The rows' linear parts by rows, each column once in a row.
void Reader::finish() {
  // A counting sort by row: count[i + 1] first counts row i's terms, then the prefix sums make
  // count[i] its start; one J term in row 0 and one extra in row 1 give 0, 1, 2.
  std::vector<int> count(m_.rows + 1, 0);
  for (int i : jRow_) ++count[i + 1];
  for (int i : extraRow_) ++count[i + 1];
  for (int i = 0; i < m_.rows; ++i) count[i + 1] += count[i];
  std::vector<int> next(count.begin(), count.end() - 1);
  m_.column.assign(count[m_.rows], 0);
  m_.coef.assign(count[m_.rows], 0.0);
  for (std::size_t k = 0; k < jRow_.size(); ++k) {
    const int at = next[jRow_[k]]++;
    m_.column[at] = jCol_[k];
    m_.coef[at] = jCoef_[k];
  }
  // Frees the J segments' arrays before the merge.
  std::vector<int>().swap(jRow_);
  std::vector<int>().swap(jCol_);
  std::vector<double>().swap(jCoef_);
  // Only rows with terms from their expression may repeat a J column, so only those rows are
  // sorted and merged; the others are copied as they are.
  std::vector<char> merge(m_.rows, 0);
  for (std::size_t k = 0; k < extraRow_.size(); ++k) {
    const int i = extraRow_[k];
    const int at = next[i]++;
    m_.column[at] = extra_[k].col;
    m_.coef[at] = extra_[k].coef;
    merge[i] = 1;
    m_.rowHasColumns[i] = 1;
  }
  // Rows that got terms of both kinds: a column once.
  m_.rowStart.assign(1, 0);
  // Compacts in place: out never passes count[i] while row i is read, and merged rows are first
  // copied into row, so no unread entry is overwritten.
  std::size_t out = 0;
  for (int i = 0; i < m_.rows; ++i) {
    const std::size_t from = out;
    if (merge[i]) {
      std::vector<std::pair<int, double>> row;
      for (int k = count[i]; k < count[i + 1]; ++k) row.emplace_back(m_.column[k], m_.coef[k]);
      std::sort(row.begin(), row.end());
      for (const auto& [j, c] : row) {
        if (out > from && m_.column[out - 1] == j) {
          m_.coef[out - 1] += c;
        } else {
          m_.column[out] = j;
          m_.coef[out] = c;
          ++out;
        }
      }
    } else {
      for (int k = count[i]; k < count[i + 1]; ++k, ++out) {
        m_.column[out] = m_.column[k];
        m_.coef[out] = m_.coef[k];
      }
    }
    // Row i's terms are rowStart[i] to rowStart[i + 1].
    m_.rowStart.push_back(static_cast<int>(out));
  }
  m_.column.resize(out);
  m_.coef.resize(out);
  // absoluteStart stays empty when no row has absolute values, which nonconvexAbsoluteRow tests.
  if (absolute_.empty()) return;
  // The rows' absolute values by rows; such a row holds columns, whatever
  // its J segment says.
  std::vector<int> start(m_.rows + 1, 0);
  for (int i : absoluteRow_) ++start[i + 1];
  for (int i = 0; i < m_.rows; ++i) start[i + 1] += start[i];
  std::vector<int> at(start.begin(), start.end() - 1);
  m_.absolute.resize(absolute_.size());
  for (std::size_t k = 0; k < absolute_.size(); ++k) {
    const int i = absoluteRow_[k];
    m_.absolute[at[i]++] = std::move(absolute_[k]);
    m_.rowHasColumns[i] = 1;
  }
  m_.absoluteStart = std::move(start);
  std::vector<int>().swap(absoluteRow_);
  std::vector<AbsoluteTerm>().swap(absolute_);
}

}  // namespace

// Returns coef times the absolute value of the inner form; size is |coef| times the sum of the
// inner terms' magnitudes. With coef 2, constant -1, 3x0 and x0 = 1, the value is 4 and size 8.
double AbsoluteTerm::at(const std::vector<double>& x, double* size) const {
  double e = constant, terms = std::fabs(constant);
  for (const LinearTerm& s : linear) {
    e += s.coef * x[s.col];
    terms += std::fabs(s.coef * x[s.col]);
  }
  if (size != nullptr) *size = std::fabs(coef) * terms;
  return coef * std::fabs(e);
}

double Polynomial::at(const std::vector<double>& x) const {
  // In long double with the magnitudes of the terms; where the products
  // cancel to less than 2^-24 of them (a square's terms of 1e18 leaving
  // 10), taken again exactly: each coefficient times one value split into
  // two doubles without rounding, each times the other value.
  long double v = constant, size = std::fabs(constant);
  for (const LinearTerm& t : linear) {
    const long double term = static_cast<long double>(t.coef) * x[t.col];
    v += term;
    size += std::fabs(term);
  }
  for (const QuadraticTerm& t : quadratic) {
    const long double term = static_cast<long double>(t.coef) * x[t.row] * x[t.col];
    v += term;
    size += std::fabs(term);
  }
  long double rest = 0;
  for (const AbsoluteTerm& t : absolute) rest += t.at(x);
  // The exact sum is tried only for quadratics whose value is small against its terms.
  if (quadratic.empty() || !std::isfinite(size) || std::fabs(v) >= std::ldexp(size, -24))
    return static_cast<double>(v + rest);
  ExactSum exact;
  exact.add(constant);
  for (const LinearTerm& t : linear) exact.addProduct(t.coef, x[t.col]);
  for (const QuadraticTerm& t : quadratic) {
    // high is the rounded product and fma gives its rounding error exactly, so the two parts times
    // x[t.col] hold the whole term; if the sum is not exact, the long double value is used.
    const double high = t.coef * x[t.row];
    exact.addProduct(high, x[t.col]);
    exact.addProduct(std::fma(t.coef, x[t.row], -high), x[t.col]);
  }
  return static_cast<double>((exact.exact() ? exact.value() : v) + rest);
}

// Absolute terms bend the right way only with a positive coefficient when minimising and a
// negative one when maximising; a zero coefficient is refused, and so is a nonlinear polynomial.
bool convexAbsolute(const Polynomial& p, bool maximise) {
  if (p.nonlinear) return false;
  for (const AbsoluteTerm& t : p.absolute)
    if (maximise ? t.coef >= 0 : t.coef <= 0) return false;
  return true;
}

int NlModel::integers() const {
  return static_cast<int>(std::count(integer.begin(), integer.end(), 1));
}

// The value of the linear part plus the absolute terms; size adds their magnitudes, as a scale for
// the value.
double NlModel::rowValue(int i, const std::vector<double>& x, double* size) const {
  double v = rowConstant[i], terms = std::fabs(rowConstant[i]);
  for (int k = rowStart[i]; k < rowStart[i + 1]; ++k) {
    v += coef[k] * x[column[k]];
    terms += std::fabs(coef[k] * x[column[k]]);
  }
  if (hasAbsolute(i))
    for (int k = absoluteStart[i]; k < absoluteStart[i + 1]; ++k) {
      double s = 0.0;
      v += absolute[k].at(x, &s);
      terms += s;
    }
  if (size != nullptr) *size = terms;
  return v;
}

// Returns the first row whose absolute values do not give a convex set, or -1 if none does. That
// is a row bounded on both sides, or one where the bound faces the wrong way: an upper bound with
// a negative coefficient, or a lower bound with a positive one, as in |x| >= 1.
int NlModel::nonconvexAbsoluteRow() const {
  if (absoluteStart.empty()) return -1;
  for (int i = 0; i < rows; ++i) {
    if (!hasAbsolute(i)) continue;
    // Bounds of 1e20 and beyond are none, as the engines take them.
    const bool hasLower = rowLower[i] > -1e20, hasUpper = rowUpper[i] < 1e20;
    if (hasLower && hasUpper) return i;
    for (int k = absoluteStart[i]; k < absoluteStart[i + 1]; ++k)
      if ((hasUpper && absolute[k].coef < 0) || (hasLower && absolute[k].coef > 0)) return i;
  }
  return -1;
}

bool readNl(std::string_view text, NlModel& model, std::string& error,
            const std::function<bool()>& stop) {
  // The model is reset first; after a failure it keeps what was read before the failing line, and
  // error holds that line and the reason.
  model = NlModel{};
  try {
    Reader(text, model, stop).run();
  } catch (const Failure& f) {
    error = f.reason;
    return false;
  }
  return true;
}

}  // namespace pelmora
