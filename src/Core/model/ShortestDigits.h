#pragma once
#include <cstdint>

namespace core {

// The decimal digits of a number, without trailing zeros, and the exponent
// of the first one: |value| = d1.d2d3...dcount * 10^exponent.
struct DecimalDigits {
  char d[20];
  int count = 0;
  int exponent = 0;
};

// The shortest decimal that reads back as value (finite, not 0; the sign is
// ignored). Among several of the fewest digits it is the one closest to
// value, and of two equally close the one whose last digit is even: the
// digits std::to_chars writes for value in its shortest form.
DecimalDigits shortestDigits(double value);

// The same digits as 17 characters, the significant ones followed by '0's:
// the first character, then characters 1 to 8 and 9 to 16 as two words in
// memory order (stored as they are, they spell the text). Built without
// going through memory, for a writer that places the digits itself.
struct DigitText {
  std::uint64_t upper;  // characters 1..8
  std::uint64_t lower;  // characters 9..16
  char first;
  int count;
  int exponent;
};

DigitText shortestText(double value);

}  // namespace core
