#include "Core/model/FileBuffer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace core {

FileBuffer::FileBuffer(std::FILE* file) : file_(file) { buf_.reserve(kChunk); }

FileBuffer::~FileBuffer() { flush(); }

void FileBuffer::flush() {
  if (!buf_.empty() && file_) std::fwrite(buf_.data(), 1, buf_.size(), file_);
  buf_.clear();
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

void FileBuffer::putNumber(double value, int precision, bool plus) {
  char text[64];
  put(std::string_view(text, formatGeneral(text, value, precision, plus)));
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

}  // namespace core
