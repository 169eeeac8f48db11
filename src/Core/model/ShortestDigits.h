#pragma once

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

}  // namespace core
