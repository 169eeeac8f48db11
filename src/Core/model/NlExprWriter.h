#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Core/Forward.h"

namespace core {

// Buffered text output of the .nl writers. Everything goes through one
// buffer that is handed to the stream in large blocks; write errors are left
// on the stream (its error indicator), where the caller tests them. After a
// failed block nothing more is handed to the stream.
class NlOut {
 public:
  explicit NlOut(std::FILE* file) : file_(file) {}
  ~NlOut() { flush(); }
  NlOut(const NlOut&) = delete;
  NlOut& operator=(const NlOut&) = delete;

  void flush();

  void text(std::string_view s) {
    if (s.size() > kSize - len_) {
      longText(s);
      return;
    }
    std::memcpy(buf_ + len_, s.data(), s.size());
    len_ += s.size();
  }
  void ch(char c) {
    room(1);
    buf_[len_++] = c;
  }
  // "%d" of a 64-bit integer.
  void integer(int64_t v) {
    room(21);
    const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (v < 0) buf_[len_++] = '-';
    len_ += putDigits(buf_ + len_, u);
  }
  // The number rule: "%d" of the value as a 32-bit integer when it is
  // integral and of magnitude below 2147483647, otherwise "%.15g" when that
  // reads back as the value, else the shortest text that does.
  void number(double v);

 private:
  static constexpr std::size_t kSize = 1 << 16;
  // text of a string longer than what is left of the buffer.
  void longText(std::string_view s);
  // Writes the decimal digits of u at out; answers their number.
  static std::size_t putDigits(char* out, uint64_t u);
  void room(std::size_t n) {
    if (kSize - len_ < n) flush();
  }

  // The texts of recently written numbers that are not integers, by a hash
  // of their bits: models repeat few distinct coefficients many times.
  struct Recent {
    uint64_t bits = 0;
    char text[24];
    uint8_t len = 0;  // 0: empty
  };
  static constexpr unsigned kRecentBits = 8;

  std::FILE* file_;
  bool failed_ = false;
  std::size_t len_ = 0;
  char buf_[kSize];
  Recent recent_[1u << kRecentBits];
};

// The line forms of the expression segments.
void writeNlOp(NlOut& out, int code);          // "o" code
void writeNlNumber(NlOut& out, double value);  // "n" and the number rule
// Multiplication by a constant as the first operand: "o2" and the constant.
void writeNlScale(NlOut& out, double coef);

// Checks the expressions of one model before any of it is written: function
// kinds that have a .nl form, auxiliary variables with a defining term and
// no definition cycle, nesting below kMaxDefinitionDepth, monomials with
// variables, no NaN coefficient or constant, and a total size of the
// written expressions (auxiliary variables are written in place) below
// kMaxExpressionLines. Each auxiliary variable's definition is checked once
// per checker. Failures name the owner, e.g. "constraint NAME" or
// "objective NAME".
class NlExprCheck {
 public:
  static constexpr uint64_t kMaxExpressionLines = 10000000000;

  // The owner of the parts checked next: a kind ("constraint") and a name.
  void setOwner(const char* kind, const std::string& name) {
    kind_ = kind;
    name_ = &name;
  }
  // For about n auxiliary variables.
  void reserve(std::size_t n) { aux_.reserve(n); }

  void term(const Term& t);
  // A variable that stands alone in a part (quadratic pair, record).
  void var(const VarPtr& v);
  void consBody(const Cons& c);
  void objBody(const Obj& o);

 private:
  struct Aux {
    bool done = false;
    uint64_t lines = 0;
  };
  // The estimated number of lines written for each.
  uint64_t termLines(const Term& t, int depth);
  uint64_t monoLines(const Mono& m, int depth);
  uint64_t varLines(const VarPtr& v, int depth);
  void count(uint64_t lines);
  std::string owner() const;
  // ValueError naming the owner when x is NaN.
  void refuseNaN(double x, const char* what) const;

  const char* kind_ = "expression";
  const std::string* name_ = nullptr;

  std::unordered_map<const Var*, Aux> aux_;
  uint64_t total_ = 0;
};

// The expression of a term in prefix form. depth counts the nesting of
// recursive calls; noSumHeader leaves out the sum operator and the constant
// (only the monomials are written). The term is checked first, so a term
// that cannot be written raises before anything is written.
void writeNlExpr(NlOut& out, const TermPtr& term, int depth, bool noSumHeader);
// The body of the constraint's C segment: "n0" for a linear constraint
// (nlKind other than 6), otherwise the sum of its nonlinear parts. Checked
// first like writeNlExpr.
void writeNlConsBody(NlOut& out, const Cons& c);

namespace nl {
// The writers without the check, for callers that checked the whole model.
void putExpr(NlOut& out, const Term& term, int depth, bool noSumHeader);
void putConsBody(NlOut& out, const Cons& c);
void putObjBody(NlOut& out, const Obj& o);
}  // namespace nl

}  // namespace core
