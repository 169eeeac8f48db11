/*
 * Writes model expressions as the prefix, one-item-per-line text of the .nl format, after checking
 * that they can be written. NlOut gathers all text in one fixed buffer, formats integers itself
 * and keeps the text of recently written non-integer numbers. NlExprCheck walks a term, constraint
 * body or objective body first. It estimates the lines each part takes, with auxiliary variables
 * expanded in place, and raises on anything that has no .nl form, so the public writers raise
 * before any text is written. The nl:: writers then recurse from body to term to monomial to
 * factor, writing each auxiliary variable as its defining term.
 */
#include "Core/model/NlExprWriter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/FileBuffer.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/model/WrittenModel.h"
#include "Core/values/Exception.h"

namespace core {

// ---- Output ------------------------------------------------------------------

void NlOut::flush() {
  // Once a block has failed, later blocks are dropped but the buffer is still emptied, so callers
  // never see the buffer fill up.
  if (len_ != 0 && !failed_ && std::fwrite(buf_, 1, len_, file_) != len_) failed_ = true;
  len_ = 0;
}

void NlOut::longText(std::string_view s) {
  // A text larger than the whole buffer goes to the stream directly after the pending bytes, which
  // keeps the output in order.
  if (s.size() > kSize) {
    flush();
    if (!failed_ && std::fwrite(s.data(), 1, s.size(), file_) != s.size()) failed_ = true;
    return;
  }
  // Reached only when s fits in kSize but not in the space left, so it always fits into the
  // emptied buffer.
  flush();
  std::memcpy(buf_, s.data(), s.size());
  len_ = s.size();
}

// Counts the digits first, then fills them from the right end, two per division by 100 from kPairs
// at offset 2*(u%100). For u=12345, n=5: 45, then 23, then the single 1.
std::size_t NlOut::putDigits(char* out, uint64_t u) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::size_t n = 1;
  for (uint64_t rest = u; rest >= 10; rest /= 10) ++n;
  char* p = out + n;
  while (u >= 100) {
    const unsigned d = static_cast<unsigned>(u % 100) * 2;
    u /= 100;
    *--p = kPairs[d + 1];
    *--p = kPairs[d];
  }
  // The one or two leading digits left once u is below 100.
  if (u >= 10) {
    const unsigned d = static_cast<unsigned>(u) * 2;
    *--p = kPairs[d + 1];
    *--p = kPairs[d];
  } else {
    *--p = static_cast<char>('0' + u);
  }
  return n;
}

// 3.0 becomes "3". 2147483647.0 itself is not below the limit, so it takes the formatted path.
void NlOut::number(double v) {
  // Integral (NaN and the infinities are not) and inside the int range.
  if (std::trunc(v) == v && std::fabs(v) < 2147483647.0) {
    integer(static_cast<int32_t>(v));
    return;
  }
  // 64 bytes covers both the formatted text and the 24-byte copy of a remembered text.
  room(64);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Multiplicative hash of the bit pattern; the top kRecentBits bits pick one of the 256 slots,
  // and a colliding value simply replaces the slot.
  Recent& r = recent_[(bits * 0x9e3779b97f4a7c15ull) >> (64 - kRecentBits)];
  if (r.len != 0 && r.bits == bits) {
    // All 24 bytes are copied, but only r.len are kept; the rest is overwritten by the next
    // output.
    std::memcpy(buf_ + len_, r.text, sizeof r.text);
    len_ += r.len;
    return;
  }
  const std::size_t n = formatNumber(buf_ + len_, v, 15, false);
  // Texts longer than the slot are written but not remembered.
  if (n <= sizeof r.text) {
    r.bits = bits;
    r.len = static_cast<uint8_t>(n);
    std::memcpy(r.text, buf_ + len_, n);
  }
  len_ += n;
}

void writeNlOp(NlOut& out, int code) {
  out.ch('o');
  out.integer(code);
  out.ch('\n');
}

void writeNlNumber(NlOut& out, double value) {
  out.ch('n');
  out.number(value);
  out.ch('\n');
}

// Writes the constant as the first operand, so the factor written next is the second operand of
// the product.
void writeNlScale(NlOut& out, double coef) {
  out.text("o2\n");
  writeNlNumber(out, coef);
}

// ---- Function kinds ------------------------------------------------------------

namespace {

// .nl operators of the kinds that apply one function to the product of the
// factors, their value scaled by the coefficient; 0 for other kinds.
int unaryOperator(uint32_t code) {
  switch (code) {
    case MF_EXP: return 44;
    case MF_SQRT: return 39;
    case MF_LOG10: return 42;
    case MF_LN: return 43;
    case MF_SIN: return 41;
    case MF_COS: return 46;
    case MF_TAN: return 38;
    case MF_ASIN: return 51;
    case MF_ACOS: return 53;
    case MF_ATAN: return 49;
    case MF_SINH: return 40;
    case MF_COSH: return 45;
    case MF_TANH: return 37;
    case MF_ASINH: return 50;
    case MF_ACOSH: return 52;
    case MF_ATANH: return 47;
    case MF_ABS: return 15;
    default: return 0;
  }
}

// Operators whose second operand is the coefficient, written after the
// factors; 0 for other kinds.
int operandOperator(uint32_t code) {
  switch (code) {
    case MF_ATAN2: return 48;
    case MF_POW: return 5;
    case MF_LT: return 22;
    case MF_LE: return 23;
    case MF_EQ: return 24;
    case MF_GE: return 28;
    case MF_GT: return 29;
    case MF_NE: return 30;
    default: return 0;
  }
}

// The kinds putMono knows how to write; every other kind is refused by the check.
bool writable(uint32_t code) {
  return code == MF_PRODUCT || unaryOperator(code) != 0 || operandOperator(code) != 0 ||
         code == MF_RECIP || code == MF_NOT || code == MF_LOG2 || code == MF_LOG1P;
}

std::string kindName(uint32_t code) {
  switch (code) {
    case MF_IND_ONE:
    case MF_IND_ZERO: return "indicator mark";
    case MF_SGN: return "sgn";
    case MF_SGNPOW: return "sgnpow";
    case MF_MIN: return "min";
    case MF_MAX: return "max";
    case MF_OR: return "or";
    case MF_AND: return "and";
    case MF_COUNT: return "count";
    case MF_NUMBEROF: return "numberof";
    default: return "unknown";
  }
}

// Saturates at UINT64_MAX instead of wrapping, so a huge estimate still exceeds
// kMaxExpressionLines.
uint64_t add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

// ---- Check ---------------------------------------------------------------------

std::string NlExprCheck::owner() const {
  return name_ ? std::string(kind_) + " " + *name_ : std::string(kind_);
}

// A column variable costs one line. An auxiliary one costs the lines of its definition, computed
// once per checker and then reused.
uint64_t NlExprCheck::varLines(const VarPtr& v, int depth) {
  if (!v) throw Exception(ValueError, owner() + ": an expression has an empty variable");
  if (!v->isAuxiliary()) return 1;
  if (!v->definition())
    throw Exception(LogicError,
                    owner() + ": auxiliary variable " + v->name + " has no defining term");
  // The entry is inserted with done false before recursing, so meeting it again before it is done
  // means a cycle.
  const auto [it, inserted] = aux_.try_emplace(v.get());
  if (!inserted) {
    if (!it->second.done)
      throw Exception(LogicError, owner() + ": auxiliary variable " + v->name +
                                      " is defined through itself");
    return it->second.lines;
  }
  if (depth + 1 > kMaxDefinitionDepth)
    throw Exception(RecursionError,
                    fmt::format("{}: auxiliary variable definitions nested more than {} deep "
                                "(at {})",
                                owner(), kMaxDefinitionDepth, v->name));
  // Recursion depth grows by one per nested definition, bounded by kMaxDefinitionDepth.
  const uint64_t lines = termLines(*v->definition(), depth + 1);
  Aux& a = aux_[v.get()];  // the map may have grown meanwhile
  a.done = true;
  a.lines = lines;
  return lines;
}

uint64_t NlExprCheck::monoLines(const Mono& m, int depth) {
  // An unwritable kind is refused with the most specific message available: indicator mark,
  // unknown code, or a named function.
  if (!writable(m.fun)) {
    if (m.fun == MF_IND_ONE || m.fun == MF_IND_ZERO)
      throw Exception(UnsupportedOperationError,
                      fmt::format("{}: an indicator mark has no .nl form", owner()));
    if (kindName(m.fun) == "unknown")
      throw Exception(UnsupportedOperationError,
                      fmt::format("{}: function kind {} has no .nl form", owner(),
                                  static_cast<uint32_t>(m.fun)));
    throw Exception(UnsupportedOperationError,
                    fmt::format("{}: the function {} of a variable has no .nl form, so no solver "
                                "takes it",
                                owner(), kindName(m.fun)));
  }
  refuseNaN(m.coef, "coefficient");
  const auto& fs = m.factors;
  if (fs.empty())
    throw Exception(ValueError, fmt::format("{}: a monomial of function kind {} has no variable",
                                            owner(), static_cast<uint32_t>(m.fun)));
  // Example: factors x,x,y of column variables give 5 + (3+1) + (3+1) = 13.
  uint64_t lines = 5;  // operator, scale and trailing operand lines
  for (std::size_t i = 0; i < fs.size(); ++i) {
    // Only adjacent duplicates are skipped, which matches putFactors writing each run of one
    // variable once as a power.
    if (i > 0 && fs[i] == fs[i - 1]) continue;
    lines = add(lines, add(3, varLines(fs[i], depth)));
  }
  return lines;
}

void NlExprCheck::refuseNaN(double x, const char* what) const {
  if (!std::isnan(x)) return;
  // With an owner name the named form is used; the plain ValueError below is raised if it returns.
  if (name_) core::refuseNaN(x, what, kind_, *name_);
  throw Exception(ValueError, fmt::format("{} has a NaN {}", kind_, what));
}

uint64_t NlExprCheck::termLines(const Term& t, int depth) {
  refuseNaN(t.constant(), "constant");
  // Assumes the sum header and the constant are present even when putExpr leaves them out.
  uint64_t lines = 3;  // sum header and constant
  for (const auto& m : t.monos()) {
    if (!m) throw Exception(ValueError, owner() + ": an expression has an empty monomial");
    lines = add(lines, monoLines(*m, depth));
  }
  return lines;
}

void NlExprCheck::count(uint64_t lines) {
  total_ = add(total_, lines);
  // Checked after every part, so the error names the owner whose part crossed the limit.
  if (total_ > kMaxExpressionLines)
    throw Exception(UnsupportedOperationError,
                    fmt::format("{}: with its auxiliary variables written in place, the "
                                "expressions of the model exceed {} lines",
                                owner(), kMaxExpressionLines));
}

void NlExprCheck::term(const Term& t) {
  count(termLines(t, 0));
}

// A stand-alone variable counts as if it had the three extra lines of a surrounding operation.
void NlExprCheck::var(const VarPtr& v) {
  count(add(3, varLines(v, 0)));
}

// Checks the same three parts that putConsBody writes: quadratic pairs, the nonlinear term and
// auxiliary records.
void NlExprCheck::consBody(const Cons& c) {
  for (const auto& q : c.quadTerms()) {
    var(q.a);
    var(q.b);
  }
  if (c.nonlinear()) term(*c.nonlinear());
  // A record's variable goes without sharing: the check keeps no pointer.
  for (const Nonzero* r = c.nzHead; r; r = r->nextInCons)
    if (r->var->isAuxiliary()) var(VarPtr(VarPtr(), r->var));
}

void NlExprCheck::objBody(const Obj& o) {
  for (const auto& q : o.quadTerms()) {
    var(q.a);
    var(q.b);
  }
  if (o.nonlinear()) term(*o.nonlinear());
  for (const NonzeroObj* r = o.nzHead; r; r = r->nextInObj)
    if (r->var->isAuxiliary()) var(VarPtr(VarPtr(), r->var));
}

// ---- Writing -------------------------------------------------------------------

namespace nl {

namespace {

// nlColumn must already be the variable's column, which the model writer assigns before writing.
void putVar(NlOut& out, const Var& v, int depth) {
  if (v.isAuxiliary()) {
    putExpr(out, *v.definition(), depth + 1, false);
    return;
  }
  out.ch('v');
  out.integer(v.nlColumn);
  out.ch('\n');
}

// The product of the factors: runs of one variable become powers, and "o2"
// joins each run to the rest.
void putFactors(NlOut& out, const Mono& m, int depth) {
  // Empty factor lists are refused by the check, so k is at least 1 here.
  const auto& fs = m.factors;
  const std::size_t k = fs.size();
  if (k == 1) {
    putVar(out, *fs[0], depth);
    return;
  }
  std::size_t i = 0;
  while (i < k) {
    std::size_t j = i + 1;
    while (j < k && fs[j] == fs[i]) ++j;
    const std::size_t run = j - i;
    // Every run but the last is preceded by "o2", so products nest to the right. For x,x,y the
    // output is o2, o5, x, n2, y.
    if (j < k) out.text("o2\n");
    if (run != 1) out.text("o5\n");
    putVar(out, *fs[i], depth);
    if (run != 1) writeNlNumber(out, static_cast<double>(run));
    i = j;
  }
}

// Only an exact 1 is left out: any other coefficient would be lost.
void putScale(NlOut& out, double a) {
  if (a != 1.0) writeNlScale(out, a);
}

// Kinds not matched write nothing; the check refuses them before any writing.
void putMono(NlOut& out, const Mono& m, int depth) {
  const double a = m.coef;
  const uint32_t code = m.fun;
  if (code == MF_PRODUCT) {
    // A coefficient of -1 uses "o16" on the product instead of a scale line.
    if (a == -1.0) {
      out.text("o16\n");
    } else {
      putScale(out, a);
    }
    putFactors(out, m, depth);
  } else if (const int op = unaryOperator(code)) {
    putScale(out, a);
    writeNlOp(out, op);
    putFactors(out, m, depth);
  } else if (const int op2 = operandOperator(code)) {
    // The coefficient is the second operand: for MF_POW the product raised to coef, for
    // comparisons the product against coef.
    writeNlOp(out, op2);
    putFactors(out, m, depth);
    writeNlNumber(out, a);
  } else if (code == MF_RECIP) {
    // The coefficient divided by the product of the factors.
    out.text("o3\n");
    writeNlNumber(out, a);
    putFactors(out, m, depth);
  } else if (code == MF_NOT) {
    // The coefficient is not written for MF_NOT.
    out.text("o34\n");
    putFactors(out, m, depth);
  } else if (code == MF_LOG2) {
    // ln(u) / ln 2
    putScale(out, a);
    out.text("o3\no43\n");
    putFactors(out, m, depth);
    writeNlNumber(out, std::log(2.0));
  } else if (code == MF_LOG1P) {
    // ln(u + 1)
    putScale(out, a);
    out.text("o43\no0\n");
    putFactors(out, m, depth);
    out.text("n1\n");
  }
}

// The coefficient of a quadratic pair or a record in front of its part.
void putCoef(NlOut& out, double c) {
  // Same rule as in putMono: 1 adds nothing, -1 takes "o16", any other value takes a scale.
  if (c == 1.0) return;
  if (c == -1.0) {
    out.text("o16\n");
  } else {
    writeNlScale(out, c);
  }
}

// The head of a sum of n items: "o54" and n, "o0" or nothing.
void putSum(NlOut& out, std::size_t n) {
  // A single item is written without any header; zero items write nothing.
  if (n > 2) {
    out.text("o54\n");
    out.integer(static_cast<int64_t>(n));
    out.ch('\n');
  } else if (n == 2) {
    out.text("o0\n");
  }
}

void putQuad(NlOut& out, QuadTerms quads) {
  putSum(out, quads.size());
  for (const auto& q : quads) {
    putCoef(out, q.coef);
    // A pair of one variable is its square; otherwise the product of both. Each pair keeps its own
    // coefficient in front.
    if (q.a == q.b) {
      out.text("o5\n");
      putVar(out, *q.a, 0);
      out.text("n2\n");
    } else {
      out.text("o2\n");
      putVar(out, *q.a, 0);
      putVar(out, *q.b, 0);
    }
  }
}

}  // namespace

void putExpr(NlOut& out, const Term& term, int depth, bool noSumHeader) {
  const double c = term.constant();
  const bool withConstant = c != 0.0;  // NaN included
  if (!noSumHeader) {
    // The constant counts as one more item. For two monomials and constant 3: "o54", 3, "n3", then
    // both monomials.
    const std::size_t m = term.monos().size() + (withConstant ? 1 : 0);
    if (m == 0) {
      // An empty term is the constant 0.
      out.text("n0\n");
      return;
    }
    putSum(out, m);
    if (withConstant) writeNlNumber(out, c);
  }
  for (const auto& m : term.monos()) putMono(out, *m, depth);
}

void putConsBody(NlOut& out, const Cons& c) {
  // Only kind 6 has a nonlinear body; column records never appear here, only auxiliary ones.
  if (c.nlKind != 6) {
    out.text("n0\n");
    return;
  }
  std::size_t aux = 0;
  for (const Nonzero* r = c.nzHead; r; r = r->nextInCons) aux += r->var->isAuxiliary() ? 1 : 0;
  // The quadratic pairs count as one item, itself a sum when there are several.
  putSum(out, (c.quadTerms().empty() ? 0 : 1) + (c.nonlinear() ? 1 : 0) + aux);
  if (!c.quadTerms().empty()) putQuad(out, c.quadTerms());
  if (c.nonlinear()) putExpr(out, *c.nonlinear(), 0, false);
  for (const Nonzero* r = c.nzHead; r; r = r->nextInCons) {
    if (!r->var->isAuxiliary()) continue;
    putCoef(out, r->coef);
    // Depth 1, as for an auxiliary variable met from the top level.
    putExpr(out, *r->var->definition(), 1, false);
  }
}

void putObjBody(NlOut& out, const Obj& o) {
  if (o.nlKind != 6) {
    writeNlNumber(out, o.constant);
    return;
  }
  std::size_t aux = 0;
  for (const NonzeroObj* r = o.nzHead; r; r = r->nextInObj) aux += r->var->isAuxiliary() ? 1 : 0;
  // Unlike a constraint body, an objective body carries its constant as its last sum item.
  const bool withConstant = o.constant != 0.0;  // NaN included
  putSum(out, (o.quadTerms().empty() ? 0 : 1) + (o.nonlinear() ? 1 : 0) + aux +
                  (withConstant ? 1 : 0));
  if (!o.quadTerms().empty()) putQuad(out, o.quadTerms());
  if (o.nonlinear()) putExpr(out, *o.nonlinear(), 0, false);
  for (const NonzeroObj* r = o.nzHead; r; r = r->nextInObj) {
    if (!r->var->isAuxiliary()) continue;
    putCoef(out, r->coef);
    putExpr(out, *r->var->definition(), 1, false);
  }
  if (withConstant) writeNlNumber(out, o.constant);
}

}  // namespace nl

void writeNlExpr(NlOut& out, const TermPtr& term, int depth, bool noSumHeader) {
  // A null term is refused before the check runs, so nothing is written.
  if (!term) throw Exception(ValueError, "no term to write");
  NlExprCheck check;
  check.term(*term);
  nl::putExpr(out, *term, depth, noSumHeader);
}

void writeNlConsBody(NlOut& out, const Cons& c) {
  if (c.nlKind == 6) {
    NlExprCheck check;
    // The checker keeps a pointer to c.name, which is valid only while check lives in this scope.
    check.setOwner("constraint", c.name);
    check.consBody(c);
  }
  nl::putConsBody(out, c);
}

}  // namespace core
