#include "Core/values/Elem.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/values/Exception.h"
#include "Core/ThreadOwned.h"
#include "Core/values/StringStore.h"
#include "Core/values/Symbol.h"

namespace core {

namespace {

const std::string kNoText;

Elem::Value deepCopy(const Elem::Value& v) {
  switch (v.index()) {
    case 6: {
      const auto& term = std::get<6>(v);
      return term ? term->clone() : std::shared_ptr<Term>();
    }
    case 7: {
      const auto& tensor = std::get<7>(v);
      return tensor ? cloneTermMatrix(tensor) : std::shared_ptr<TermMatrix>();
    }
    default:
      return v;
  }
}

int compareChars(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

const std::string& ElemText::get() const { return text_ ? *text_ : kNoText; }

Elem::Elem(const std::shared_ptr<Term>& term)
    : value_(std::in_place_index<6>, term ? term->clone() : std::shared_ptr<Term>()) {}

Elem::Elem(const std::shared_ptr<TermMatrix>& tensor)
    : value_(std::in_place_index<7>,
             tensor ? cloneTermMatrix(tensor) : std::shared_ptr<TermMatrix>()) {}

Elem::Elem(const Elem& other) : value_(deepCopy(other.value_)) {}

Elem& Elem::operator=(const Elem& other) {
  if (this != &other) value_ = deepCopy(other.value_);
  return *this;
}

uint32_t hashNumber(double x) noexcept {
  if (x == 0.0) x = 0.0;  // -0.0 hashes like +0.0
  // Every NaN hashes alike, whatever its sign and payload.
  if (std::isnan(x)) x = std::numeric_limits<double>::quiet_NaN();
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
}

uint32_t Elem::hash() const {
  switch (kind()) {
    case Number:
      return hashNumber(getNumber());
    case String:
      return stringHash(getString().c_str());
    case Name:
      return stringHash(getName().data());
    case SymbolRef:
      std::fputs("hash of symbol is not implement.", stderr);
      return 0;
    case TermVal:
      return getTerm() ? getTerm()->hash() : 0;
    case Tensor:
      return getTensor() ? hashTerms(getTensor()->cells) : 0;
    default:  // valueless, none, truth value
      return 0;
  }
}

int Elem::compare(const Elem& a, const Elem& b) {
  if (&a == &b) return 0;
  const int32_t ka = a.kind();
  const int32_t kb = b.kind();
  if (ka == -1 && kb == -1) return 0;
  if (ka != kb) {
    // Strings are quoted, so that the string "1" and the number 1 differ.
    throw Exception(TypeError, "comparison of elements with different types [" +
                                   a.toString(true) + "] and [" + b.toString(true) + "]");
  }
  switch (ka) {
    case None:
      return 0;
    case Bool:
      return a.getBool() == b.getBool() ? 0 : 1;
    case Number: {
      // Exact, so that equal numbers always hash alike (0.0 equals -0.0, and
      // a NaN equals any NaN, so a set finds the NaN it holds).
      const double x = a.getNumber();
      const double y = b.getNumber();
      if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y) ? 0 : 1;
      return x == y ? 0 : 1;
    }
    case String:
      return compareChars(a.getString(), b.getString());
    case Name:
      return compareChars(a.getName(), b.getName());
    case SymbolRef:
      return a.getSymbol() == b.getSymbol() ? 0 : 1;
    case TermVal:
      return a.getTerm() == b.getTerm() ? 0 : 1;
    case Tensor:
      return a.getTensor() == b.getTensor() ? 0 : 1;
    default:
      return 0;
  }
}

namespace {

// The text of x when it is one of the largest finite doubles ("inf",
// "-inf") or a 64-bit integer, appended to out; false otherwise.
bool appendWholeText(std::string& out, double x) {
  if (x == DBL_MAX) {
    out += "inf";
    return true;
  }
  if (x == -DBL_MAX) {
    out += "-inf";
    return true;
  }
  // Only values inside [-2^63, 2^63) may be converted to int64.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (x >= -kTwo63 && x < kTwo63) {
    const auto n = static_cast<int64_t>(x);
    if (static_cast<double>(n) == x) {
      // Names of indexed symbols are made of these: no formatter on the way.
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
      out.append(digits, end);
      return true;
    }
  }
  return false;
}

}  // namespace

void appendNumberText(std::string& out, double x) {
  if (appendWholeText(out, x)) return;
  fmt::format_to(std::back_inserter(out), "{:g}", x);
}

std::string numberText(double x) {
  std::string out;
  appendNumberText(out, x);
  return out;
}

void appendKeyText(std::string& out, double x) {
  // The largest doubles are keys of their own, not the infinities.
  if (x != DBL_MAX && x != -DBL_MAX && appendWholeText(out, x)) return;
  // Two different numbers never share a text, so keys and the names made of
  // them stay apart: the shortest text that reads back as the same double.
  if (std::isfinite(x)) {
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, x);
    if (error == std::errc()) {
      out.append(digits, end);
      return;
    }
  }
  fmt::format_to(std::back_inserter(out), "{:g}", x);
}

void appendQuotedKey(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          fmt::format_to(std::back_inserter(out), "\\x{:02X}", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  out += '"';
}

namespace {

// Whether a text key could be taken for another key when it stands bare.
bool needsQuotes(std::string_view text) {
  if (text.empty()) return true;
  for (const char c : text)
    if (c == ',' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return true;
  // A text that reads as a number would name what the number names.
  const char first = text[0];
  if (!((first >= '0' && first <= '9') || first == '-' || first == '.' || first == 'i' ||
        first == 'I' || first == 'n' || first == 'N'))
    return false;
  double ignored = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ignored);
  return end == text.data() + text.size() && end != text.data();
}

}  // namespace

void appendBareKey(std::string& out, std::string_view text) {
  if (needsQuotes(text)) {
    appendQuotedKey(out, text);
  } else {
    out += text;
  }
}

void appendKeyElem(std::string& out, const Elem& e, bool quote) {
  switch (e.kind()) {
    case Elem::Number:
      appendKeyText(out, e.getNumber());
      break;
    case Elem::String:
      if (quote) {
        appendQuotedKey(out, e.getString());
      } else {
        appendBareKey(out, e.getString());
      }
      break;
    default:
      out += e.toString(quote);
  }
}

std::string keyText(const Elem& e, bool quote) {
  std::string out;
  appendKeyElem(out, e, quote);
  return out;
}

void refuseKey(const Elem& e) {
  throw Exception(ValueError,
                  fmt::format("{} cannot be a key: a key is a text or a finite number",
                              std::isnan(e.getNumber()) ? "NaN" : e.getNumber() > 0 ? "infinity"
                                                                                      : "-infinity"));
}

std::string unescapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) break;  // trailing lone backslash is dropped
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += text[i]; break;
    }
  }
  return out;
}

std::string Elem::toString(bool quote) const {
  switch (kind()) {
    case -1:
      return std::string();
    case None:
      return "(none)";
    case Bool:
      return fmt::format("{}", getBool());
    case Number:
      return numberText(getNumber());
    case String: {
      if (!quote) return unescapeString(getString());
      std::string text;
      appendQuotedKey(text, getString());
      return text;
    }
    case Name:
      return std::string(getName().data());
    case SymbolRef:
      return getSymbol()->toString(1);
    case TermVal:
      return getTerm() ? getTerm()->toString(0, true) : std::string();
    case Tensor:
      return getTensor() ? getTensor()->toString() : std::string();
    default:
      return std::string();
  }
}

ElemPtr makeNumberElem(double x) { return std::make_shared<Elem>(x); }
ElemPtr makeStringElem(const std::string& text) { return std::make_shared<Elem>(text); }
ElemPtr makeNameElem(std::string_view name) { return std::make_shared<Elem>(name); }
ElemPtr makeSymbolElem(const std::shared_ptr<Symbol>& symbol) {
  return std::make_shared<Elem>(symbol);
}
ElemPtr makeTermElem(const std::shared_ptr<Term>& term) { return std::make_shared<Elem>(term); }
ElemPtr makeTensorElem(const std::shared_ptr<TermMatrix>& tensor) {
  return std::make_shared<Elem>(tensor);
}
ElemPtr copyElem(const Elem& elem) { return std::make_shared<Elem>(elem); }

namespace {

// The integers the table holds: from kTableFirst up to, not including,
// kTableBeyond, in chunks of kChunkSize consecutive ones. A directory
// reaching kTableBeyond takes about 1 MB.
constexpr int64_t kTableFirst = -(int64_t{1} << 16);
constexpr int64_t kTableBeyond = int64_t{1} << 24;
constexpr int kChunkBits = 8;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

struct IntegerChunk {
  explicit IntegerChunk(int64_t first) {
    for (std::size_t k = 0; k < kChunkSize; ++k)
      elems[k] = Elem(static_cast<double>(first + static_cast<int64_t>(k)));
  }
  std::array<Elem, kChunkSize> elems;
};

// Chunks are owned through this deleter, which marks their count blocks:
// an element of a chunk is known by its pointer alone (std::get_deleter),
// in whichever thread it is asked.
struct IntegerChunkDelete {
  void operator()(IntegerChunk* chunk) const noexcept { delete chunk; }
};

// The chunks made by one thread, by number. The table does not own them:
// the elements handed out share their chunk's count, so a chunk is freed
// with the last element of it anyone holds (the entries of a workspace
// that ends, say), and made anew when asked for again. Only the chunks made
// last are kept, so that a short loop run again and again over numbers
// nothing else holds does not make and free a chunk each time.
class IntegerTable {
 public:
  // The element of the integer at offset from kTableFirst.
  ElemPtr get(std::size_t offset) {
    const std::size_t no = offset >> kChunkBits;
    const std::size_t at = offset & (kChunkSize - 1);
    if (no >= chunks_.size()) chunks_.resize(no + 1);
    std::shared_ptr<IntegerChunk> chunk = chunks_[no].lock();
    if (!chunk) {
      chunk = std::shared_ptr<IntegerChunk>(
          new IntegerChunk(kTableFirst + static_cast<int64_t>(offset - at)), IntegerChunkDelete{});
      chunks_[no] = chunk;
      recent_[made_++ % recent_.size()] = chunk;
    }
    Elem* elem = &chunk->elems[at];
    return ElemPtr(std::move(chunk), elem);
  }

 private:
  std::vector<std::weak_ptr<IntegerChunk>> chunks_;
  std::array<std::shared_ptr<IntegerChunk>, 4> recent_;
  std::size_t made_ = 0;
};

using IntegerTables = ThreadOwned<IntegerTable>;

// The thread's table, made on first use; null once the thread's objects
// are being destroyed.
IntegerTable* integerTable() {
  if (IntegerTable* table = IntegerTables::current) return table;
  return IntegerTables::open();
}

// The place of x in the table, counted from kTableFirst, for an integer
// the table holds. NaN fails the range test. -0.0 equals 0.0 and prints like
// it, but it is a number of its own in arithmetic (1 / -0.0): it is left out.
bool tableOffset(double x, std::size_t& offset) noexcept {
  if (!(x >= static_cast<double>(kTableFirst) && x < static_cast<double>(kTableBeyond)))
    return false;
  const auto value = static_cast<int64_t>(x);
  if (static_cast<double>(value) != x || (value == 0 && std::signbit(x))) return false;
  offset = static_cast<std::size_t>(value - kTableFirst);
  return true;
}

}  // namespace

ElemPtr sharedNumberElem(double x) {
  std::size_t offset = 0;
  if (tableOffset(x, offset)) {
    if (IntegerTable* table = integerTable()) return table->get(offset);
  }
  return makeNumberElem(x);
}

bool isIntegerTableElem(const ElemPtr& e) noexcept {
  return e && std::get_deleter<IntegerChunkDelete>(e) != nullptr;
}

bool stepIntegerTableElem(ElemPtr& e, double x) noexcept {
  std::size_t from = 0, to = 0;
  if (!e || e->kind() != Elem::Number || !tableOffset(e->getNumber(), from) ||
      !tableOffset(x, to) || (from >> kChunkBits) != (to >> kChunkBits) || !isIntegerTableElem(e))
    return false;
  // Elements of the table keep the numbers they were made with, so e's
  // number gives its place in the chunk.
  Elem* target = e.get() + (static_cast<std::ptrdiff_t>(to) - static_cast<std::ptrdiff_t>(from));
  e = ElemPtr(std::move(e), target);
  return true;
}

}  // namespace core
