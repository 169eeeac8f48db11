#include "Core/model/FileBuffer.h"

#include "Core/model/ShortestDigits.h"
#include "Core/values/CLocale.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace core {

void FileBuffer::flush() {
  if (len_ != 0 && file_) std::fwrite(buf_, 1, len_, file_);
  len_ = 0;
}

void FileBuffer::putLong(std::string_view s) {
  flush();
  if (s.size() < kChunk) {
    std::memcpy(buf_, s.data(), s.size());
    len_ = s.size();
  } else if (file_) {
    std::fwrite(s.data(), 1, s.size(), file_);
  }
}

void FileBuffer::putNumber(double value, int precision, bool plus) {
  if (kChunk - len_ < 64) flush();
  len_ += formatNumber(buf_ + len_, value, precision, plus);
}

void FileBuffer::putBlanks(std::size_t n) {
  static constexpr std::string_view kBlanks = "                                ";
  while (n > 0) {
    const std::size_t k = n < kBlanks.size() ? n : kBlanks.size();
    put(kBlanks.substr(0, k));
    n -= k;
  }
}

void FileBuffer::putPadded(std::string_view s, std::size_t width, bool right) {
  const std::size_t pad = s.size() < width ? width - s.size() : 0;
  static constexpr char kSixteenBlanks[] = "                ";
  if (width <= 16 && s.size() + 16 <= kRoom) {
    // In place: sixteen blanks stored at once, the text over or after them.
    char* p = room(s.size() + 16);
    if (right) {
      std::memcpy(p, kSixteenBlanks, 16);
      std::memcpy(p + pad, s.data(), s.size());
    } else {
      std::memcpy(p, s.data(), s.size());
      std::memcpy(p + s.size(), kSixteenBlanks, 16);
    }
    commit(s.size() + pad);
    return;
  }
  if (right) putBlanks(pad);
  put(s);
  if (!right) putBlanks(pad);
}


void FileBuffer::putInt(long long value) {
  char text[32];
  auto res = std::to_chars(text, text + sizeof text, value);
  put(std::string_view(text, static_cast<std::size_t>(res.ptr - text)));
}

std::size_t formatGeneral(char* out, double value, int precision, bool plus) {
  char* p = out;
  if (plus && !std::signbit(value)) *p++ = '+';
  // Whole numbers with fewer digits than the precision print as integers;
  // -0 keeps its sign through the general path.
  static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                  1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  const double limit = precision >= 1 && precision <= 17 ? kPow10[precision] : 0.0;
  if (std::fabs(value) < limit && value == std::trunc(value) &&
      !(value == 0.0 && std::signbit(value))) {
    auto res = std::to_chars(p, out + 63, static_cast<long long>(value));
    return static_cast<std::size_t>(res.ptr - out);
  }
  if (std::isnan(value)) {
    // printf spells NaN as "nan" or "-nan" by its sign bit.
    if (std::signbit(value)) *p++ = '-';
    std::memcpy(p, "nan", 3);
    return static_cast<std::size_t>(p + 3 - out);
  }
  // The general format of to_chars with a precision is that of printf's %g.
  auto res = std::to_chars(p, out + 63, value, std::chars_format::general, precision);
  return static_cast<std::size_t>(res.ptr - out);
}

namespace {

using u128 = unsigned __int128;

// The 17 characters of t at p.
inline void putDigitText(char* p, const DigitText& t) {
  p[0] = t.first;
  std::memcpy(p + 1, &t.upper, 8);
  std::memcpy(p + 9, &t.lower, 8);
}

// The digits in fixed notation: 1230, 12.3 or 0.0123. The characters are
// stored in whole words, up to 33 bytes from p, past the end of the text.
inline char* putFixed(char* p, const DigitText& t) {
  const int e = t.exponent;
  if (e >= t.count - 1) {
    // The digits and '0's up to the point: e + 1 is at most 22 (e <= count
    // + 4 where this notation is the shorter), 25 characters are stored.
    constexpr std::uint64_t kZeros = 0x3030303030303030;
    putDigitText(p, t);
    std::memcpy(p + 17, &kZeros, 8);
    return p + e + 1;
  }
  if (e >= 0) {
    // All digits, then over those after the point the point and them
    // once more, a place further on.
    putDigitText(p, t);
    const u128 after = (u128{t.lower} << 64 | t.upper) >> (8 * e);
    p[e + 1] = '.';
    std::memcpy(p + e + 2, &after, sizeof after);
    return p + t.count + 1;
  }
  // At most three zeros after the point (e >= -4).
  std::memcpy(p, "0.000000", 8);
  putDigitText(p + 1 - e, t);
  return p + 1 - e + t.count;
}

// The digits in scientific notation as printf writes it: 1.23e+05, 1e-300.
inline char* putScientific(char* p, const DigitText& t) {
  p[0] = t.first;
  p[1] = '.';
  std::memcpy(p + 2, &t.upper, 8);
  std::memcpy(p + 10, &t.lower, 8);
  p += t.count > 1 ? t.count + 1 : 1;
  *p++ = 'e';
  *p++ = t.exponent < 0 ? '-' : '+';
  const int e = std::abs(t.exponent);
  if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
  *p++ = static_cast<char>('0' + e / 10 % 10);
  *p++ = static_cast<char>('0' + e % 10);
  return p;
}

int fixedLength(const DigitText& t) {
  const int e = t.exponent;
  const int point = e >= 0 ? t.count + 1 : t.count + 1 - e;
  return e >= t.count - 1 ? e + 1 : point;
}

int scientificLength(const DigitText& t) {
  return t.count + (t.count > 1 ? 1 : 0) + (std::abs(t.exponent) >= 100 ? 5 : 4);
}

}  // namespace

std::size_t formatNumber(char* out, double value, int precision, bool plus) {
  static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (precision < 1 || precision > 15) return formatGeneral(out, value, precision, plus);
  if (std::fabs(value) < kPow10[precision] && value == std::trunc(value)) {
    // A whole number of at most precision digits: printf's integer text
    // (-0 keeps its sign through the general path).
    if (value == 0.0 && std::signbit(value)) return formatGeneral(out, value, precision, plus);
    char* p = out;
    if (value < 0) {
      *p++ = '-';
    } else if (plus) {
      *p++ = '+';
    }
    const auto whole = static_cast<std::uint64_t>(std::fabs(value));
    if (whole < 10) {
      *p = static_cast<char>('0' + whole);
      return static_cast<std::size_t>(p + 1 - out);
    }
    return static_cast<std::size_t>(std::to_chars(p, out + 63, whole).ptr - out);
  }
  if (!std::isfinite(value)) return formatGeneral(out, value, precision, plus);
  const DigitText g = shortestText(value);
  if (std::fabs(value) < DBL_MIN) {
    // Subnormal: printf's text when it reads back (rare enough to try).
    const std::size_t n = formatGeneral(out, value, precision, plus);
    out[n] = '\0';
    if (strtod_l(out, nullptr, classicLocale()) == value) return n;
  }
  // The shortest digits are the fewest of all texts that read back as value.
  // When there are at most precision of them, printf's text is those digits
  // (a normal number lies closer to them than half a step of the
  // precision-digit grid, since 10^15 < 2^52), written here as printf
  // writes them.
  char* p = out;
  if (std::signbit(value)) {
    *p++ = '-';
  } else if (plus) {
    *p++ = '+';
  }
  // Otherwise the shorter of the two notations, fixed when they tie.
  // (Decided without branches: the digit counts of a model's values
  // follow no pattern.)
  const bool printfDigits = (g.count <= precision) & (std::fabs(value) >= DBL_MIN);
  const bool scientific = printfDigits ? (g.exponent < -4) | (g.exponent >= precision)
                                       : fixedLength(g) > scientificLength(g);
  p = scientific ? putScientific(p, g) : putFixed(p, g);
  return static_cast<std::size_t>(p - out);
}

}  // namespace core
