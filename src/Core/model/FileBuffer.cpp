#include "Core/model/FileBuffer.h"

#include "Core/model/ShortestDigits.h"

#include <cfloat>
#include <charconv>
#include <cmath>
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

char* putZeros(char* p, int n) {
  for (; n > 0; --n) *p++ = '0';
  return p;
}

// The digits in fixed notation: 1230, 12.3 or 0.0123.
char* putFixed(char* p, const DecimalDigits& g) {
  const int e = g.exponent;
  if (e >= g.count - 1) {
    std::memcpy(p, g.d, static_cast<std::size_t>(g.count));
    return putZeros(p + g.count, e - g.count + 1);
  }
  if (e >= 0) {
    std::memcpy(p, g.d, static_cast<std::size_t>(e + 1));
    p += e + 1;
    *p++ = '.';
    std::memcpy(p, g.d + e + 1, static_cast<std::size_t>(g.count - e - 1));
    return p + g.count - e - 1;
  }
  *p++ = '0';
  *p++ = '.';
  p = putZeros(p, -e - 1);
  std::memcpy(p, g.d, static_cast<std::size_t>(g.count));
  return p + g.count;
}

// The digits in scientific notation as printf writes it: 1.23e+05, 1e-300.
char* putScientific(char* p, const DecimalDigits& g) {
  *p++ = g.d[0];
  if (g.count > 1) {
    *p++ = '.';
    std::memcpy(p, g.d + 1, static_cast<std::size_t>(g.count - 1));
    p += g.count - 1;
  }
  *p++ = 'e';
  *p++ = g.exponent < 0 ? '-' : '+';
  const int e = std::abs(g.exponent);
  if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
  *p++ = static_cast<char>('0' + e / 10 % 10);
  *p++ = static_cast<char>('0' + e % 10);
  return p;
}

int fixedLength(const DecimalDigits& g) {
  const int e = g.exponent;
  if (e >= g.count - 1) return e + 1;
  if (e >= 0) return g.count + 1;
  return g.count + 1 - e;
}

int scientificLength(const DecimalDigits& g) {
  return g.count + (g.count > 1 ? 1 : 0) + (std::abs(g.exponent) >= 100 ? 5 : 4);
}

}  // namespace

std::size_t formatNumber(char* out, double value, int precision, bool plus) {
  static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (!std::isfinite(value) || precision < 1 || precision > 15 ||
      (std::fabs(value) < kPow10[precision] && value == std::trunc(value)))
    return formatGeneral(out, value, precision, plus);
  const DecimalDigits g = shortestDigits(value);
  if (std::fabs(value) < DBL_MIN) {
    // Subnormal: printf's text when it reads back (rare enough to try).
    const std::size_t n = formatGeneral(out, value, precision, plus);
    out[n] = '\0';
    if (std::strtod(out, nullptr) == value) return n;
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
  if (g.count <= precision && std::fabs(value) >= DBL_MIN) {
    const bool scientific = g.exponent < -4 || g.exponent >= precision;
    p = scientific ? putScientific(p, g) : putFixed(p, g);
  } else {
    // The shorter of the two notations, fixed when they tie.
    p = fixedLength(g) <= scientificLength(g) ? putFixed(p, g) : putScientific(p, g);
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace core
