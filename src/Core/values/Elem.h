#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "Core/Forward.h"

namespace core {

// The text of a string element, held through a pointer so that an element
// takes 24 bytes instead of 40 (numbers, the most common elements, are kept
// per index position of every symbol entry). Copies are deep; a moved-from
// text reads as empty.
class ElemText {
 public:
  explicit ElemText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
  ElemText(const ElemText& other) : text_(copyOf(other)) {}
  ElemText& operator=(const ElemText& other) {
    if (this != &other) text_ = copyOf(other);
    return *this;
  }
  ElemText(ElemText&&) noexcept = default;
  ElemText& operator=(ElemText&&) noexcept = default;

  std::string& get() {
    if (!text_) text_ = std::make_unique<std::string>();
    return *text_;
  }
  const std::string& get() const;

 private:
  static std::unique_ptr<std::string> copyOf(const ElemText& other) {
    return other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
  }
  std::unique_ptr<std::string> text_;
};

// One value of the language: nothing, a truth value, a number, a string, an
// interned name, a symbol, a term or a tensor. The alternative index (0-7) is
// what every other part of the system tests.
class Elem {
 public:
  using Value = std::variant<std::monostate, bool, double, ElemText, std::string_view,
                             std::shared_ptr<Symbol>, std::shared_ptr<Term>,
                             std::shared_ptr<TermMatrix>>;

  enum Kind : int32_t {
    None = 0, Bool = 1, Number = 2, String = 3, Name = 4, SymbolRef = 5, TermVal = 6,
    Tensor = 7,
  };

  Elem() = default;
  explicit Elem(bool b) : value_(b) {}
  // A character pointer would silently choose the truth-value constructor:
  // strings go through makeStringElem, names through makeNameElem.
  Elem(const char*) = delete;
  explicit Elem(double x) : value_(x) {}
  explicit Elem(std::string s) : value_(std::in_place_index<3>, std::move(s)) {}
  explicit Elem(std::string_view name) : value_(name) {}
  explicit Elem(std::shared_ptr<Symbol> symbol) : value_(std::move(symbol)) {}
  // Terms and tensors are deep-copied on the way in.
  explicit Elem(const std::shared_ptr<Term>& term);
  explicit Elem(const std::shared_ptr<TermMatrix>& tensor);

  // Copies take deep copies of terms and tensors; everything else by value.
  Elem(const Elem& other);
  Elem& operator=(const Elem& other);
  Elem(Elem&&) noexcept = default;
  Elem& operator=(Elem&&) noexcept = default;

  // 0-7, or -1 for a valueless element.
  int32_t kind() const noexcept {
    return value_.valueless_by_exception() ? -1 : static_cast<int32_t>(value_.index());
  }

  // Readers: the wrong alternative throws std::bad_variant_access. The
  // writable ones change the element for everyone who holds it: only the
  // sole holder of an element that isIntegerTableElem does not name may
  // write through them.
  bool& getBool() { return std::get<1>(value_); }
  double& getNumber() { return std::get<2>(value_); }
  std::string& getString() { return std::get<3>(value_).get(); }
  std::string_view& getName() { return std::get<4>(value_); }
  std::shared_ptr<Symbol>& getSymbol() { return std::get<5>(value_); }
  std::shared_ptr<Term>& getTerm() { return std::get<6>(value_); }
  std::shared_ptr<TermMatrix>& getTensor() { return std::get<7>(value_); }
  const bool& getBool() const { return std::get<1>(value_); }
  const double& getNumber() const { return std::get<2>(value_); }
  const std::string& getString() const { return std::get<3>(value_).get(); }
  const std::string_view& getName() const { return std::get<4>(value_); }
  const std::shared_ptr<Symbol>& getSymbol() const { return std::get<5>(value_); }
  const std::shared_ptr<Term>& getTerm() const { return std::get<6>(value_); }
  const std::shared_ptr<TermMatrix>& getTensor() const { return std::get<7>(value_); }

  Value& value() noexcept { return value_; }
  const Value& value() const noexcept { return value_; }

  uint32_t hash() const;
  // 0 when equal: numbers exactly (0.0 equals -0.0, NaN equals NaN).
  // Different alternatives throw TypeError.
  static int compare(const Elem& a, const Elem& b);
  std::string toString(bool quote = false) const;

 private:
  Value value_;
};

static_assert(sizeof(Elem) <= 24, "an element is kept per index position of every entry");

ElemPtr makeNumberElem(double x);
// A number element that may be shared with everyone else who asks for the
// same number: an integer of the range most indexes use comes from a table
// of this thread, made in chunks that are freed when the last element of a
// chunk is (the few chunks made last are kept until the thread ends); any
// other number (-0.0 among them) is a new element as from makeNumberElem.
// Nobody may change such an element in place.
ElemPtr sharedNumberElem(double x);
// True when e is an element of the integer table: it is shared with holders
// nobody can count, whatever its use count says.
bool isIntegerTableElem(const ElemPtr& e) noexcept;
// When e is an element of the integer table and x an integer of the same
// chunk, e becomes the element of x (what sharedNumberElem(x) gives),
// without a count changed: true. Otherwise false, e as it was.
bool stepIntegerTableElem(ElemPtr& e, double x) noexcept;
ElemPtr makeStringElem(const std::string& text);
ElemPtr makeNameElem(std::string_view name);
ElemPtr makeSymbolElem(const std::shared_ptr<Symbol>& symbol);
ElemPtr makeTermElem(const std::shared_ptr<Term>& term);
ElemPtr makeTensorElem(const std::shared_ptr<TermMatrix>& tensor);
ElemPtr copyElem(const Elem& elem);
inline ElemPtr copyElem(const ElemPtr& elem) { return copyElem(*elem); }

// Hash of a number as elements and hash tables see it: low XOR high word of
// the IEEE pattern. Negative zero hashes as positive zero and every NaN as
// one NaN, so that numbers that compare equal land in the same bucket.
uint32_t hashNumber(double x) noexcept;

// Text of a number: "inf"/"-inf" for the largest finite doubles, an integer
// text when the value is a 64-bit integer, otherwise the general format.
std::string numberText(double x);
// The same text appended to out.
void appendNumberText(std::string& out, double x);
// Text of a number used as a key or index (in the names of what it indexes):
// an integer text when the value is a 64-bit integer, otherwise the shortest
// text that reads back as the same double, so that two keys never share a
// text (0.3 and 0.30000000000000004; the largest double is not "inf").
void appendKeyText(std::string& out, double x);
// A text key in double quotes, a backslash, a double quote and the control
// characters escaped (\\, \", \n, \r, \t, \xHH), so that every key has a
// text of its own, which the language's unescaping reads back as the key.
void appendQuotedKey(std::string& out, std::string_view text);
// A text key as a name made of keys holds it: bare when it cannot be taken
// for another key (it is not empty, reads as no number, and holds no comma,
// quote, backslash or control character), else as appendQuotedKey.
void appendBareKey(std::string& out, std::string_view text);
// An element as a key shows it: a number as appendKeyText writes it, a text
// as appendQuotedKey (quote) or appendBareKey, any other element as
// toString(quote).
void appendKeyElem(std::string& out, const Elem& e, bool quote);
std::string keyText(const Elem& e, bool quote);
// ValueError for an element that cannot be a key: an infinite number or NaN
// (refuseKey says which).
[[noreturn, gnu::cold]] void refuseKey(const Elem& e);
inline void checkKey(const Elem& e) {
  if (e.kind() == Elem::Number && !std::isfinite(e.getNumber())) [[unlikely]]
    refuseKey(e);
}

// Resolves backslash sequences of a string literal (\n, \t, \r, \<c> -> c);
// a trailing lone backslash is dropped.
std::string unescapeString(std::string_view text);

}  // namespace core
