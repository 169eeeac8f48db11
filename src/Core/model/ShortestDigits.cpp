#include "Core/model/ShortestDigits.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The double v = c * 2^q has the rounding interval of the values that read
// back as v: half a unit in the last place on either side (a quarter below
// when c is the smallest significand of its binade), bounds included when c
// is even. With k the largest integer such that 10^k is at most the width
// of that interval, the interval holds at least one multiple of 10^k and at
// most one multiple of 10^(k+1). So the shortest decimal is that multiple of
// 10^(k+1) when there is one, otherwise the nearer of floor(v / 10^k) and
// the next integer, times 10^k, whichever of them lies in the interval.
//
// v, the bounds and the candidates are compared at four times the scale of
// 10^k, where the candidates are even integers. v and the bounds there are
// products of an integer with 10^-k; they are computed with a 126-bit upper
// approximation g of 10^-k and rounded to odd: the integer part, with its
// lowest bit set when a fraction is left. For the significands and
// exponents of doubles, such a product that is not an integer stays much
// farther from the next integer above than the error of g carries it, so
// the integer part and the presence of a fraction come out exact, and
// comparing an even integer with the rounded value answers as comparing it
// with the exact one.

namespace core {

namespace {

using u128 = unsigned __int128;

// floor(log10(2^q)), floor(log10(3/4 * 2^q)) and floor(log2(10^e)) by
// fixed-point logarithms, exact over the exponents of doubles.
constexpr int floorLog10Pow2(int q) { return static_cast<int>((q * 661971961083LL) >> 41); }
constexpr int floorLog10ThreeQuartersPow2(int q) {
  return static_cast<int>((q * 661971961083LL - 274743187321LL) >> 41);
}
constexpr int floorLog2Pow10(int e) { return static_cast<int>((e * 913124641741LL) >> 38); }

// The powers 10^e needed: e = -k for the binary exponents of doubles.
constexpr int kMinPow = -floorLog10Pow2(971);
constexpr int kMaxPow = -floorLog10ThreeQuartersPow2(-1073) > -floorLog10Pow2(-1074)
                            ? -floorLog10ThreeQuartersPow2(-1073)
                            : -floorLog10Pow2(-1074);

// g = floor(10^e * 2^(125 - floorLog2Pow10(e))) + 1 in [2^125, 2^126],
// kept as its upper and lower 63 bits.
struct Pow10 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

// A non-negative integer of kLimbs 32-bit limbs, least significant first,
// just what the table of powers needs.
constexpr int kLimbs = 40;
using Big = std::array<std::uint32_t, kLimbs>;

constexpr void multiplyBy10(Big& x) {
  std::uint64_t carry = 0;
  for (auto& limb : x) {
    const std::uint64_t t = std::uint64_t{limb} * 10 + carry;
    limb = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
}

constexpr void divideBy10(Big& x) {
  std::uint64_t rest = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    const std::uint64_t t = (rest << 32) | x[i];
    x[i] = static_cast<std::uint32_t>(t / 10);
    rest = t % 10;
  }
}

// floor(x / 2^shift), which must be less than 2^128.
constexpr u128 shiftedDown(const Big& x, int shift) {
  u128 r = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const int at = bit + shift;
    r <<= 1;
    if (at < kLimbs * 32 && (x[at / 32] >> (at % 32) & 1)) r |= 1;
  }
  return r;
}

constexpr Pow10 split(u128 g) {
  return {static_cast<std::uint64_t>(g >> 63),
          static_cast<std::uint64_t>(g) & ((std::uint64_t{1} << 63) - 1)};
}

// floor(10^e * 2^(125 - f)) with f = floorLog2Pow10(e): for e >= 0 the top
// 126 bits of 10^e; for e < 0 the top bits of floor(2^P / 10^-e), which
// division by 10 keeps exact step by step.
constexpr std::array<Pow10, kMaxPow - kMinPow + 1> makePowers() {
  std::array<Pow10, kMaxPow - kMinPow + 1> table{};
  Big x{};
  x[0] = 1;
  for (int e = 0; e <= kMaxPow; ++e) {
    const int f = floorLog2Pow10(e);
    const u128 top = f >= 125 ? shiftedDown(x, f - 125) : shiftedDown(x, 0) << (125 - f);
    table[e - kMinPow] = split(top + 1);
    multiplyBy10(x);
  }
  constexpr int kP = kLimbs * 32 - 1;
  x = Big{};
  x[kLimbs - 1] = std::uint32_t{1} << 31;  // 2^kP
  for (int e = 0; e >= kMinPow; --e) {
    if (e < 0) table[e - kMinPow] = split(shiftedDown(x, kP - 125 + floorLog2Pow10(e)) + 1);
    divideBy10(x);
  }
  return table;
}

constexpr auto kPowers = makePowers();

// g * cp / 2^127 rounded to odd, for the g of a table entry and cp < 2^60.
inline std::uint64_t roundToOdd(const Pow10& g, std::uint64_t cp) {
  constexpr std::uint64_t kMask63 = (std::uint64_t{1} << 63) - 1;
  const std::uint64_t x1 = static_cast<std::uint64_t>((u128{g.lo} * cp) >> 64);
  const u128 y = u128{g.hi} * cp;
  const std::uint64_t z = (static_cast<std::uint64_t>(y) >> 1) + x1;
  const std::uint64_t integer = static_cast<std::uint64_t>(y >> 64) + (z >> 63);
  return integer | (((z & kMask63) + kMask63) >> 63);
}

constexpr std::array<std::uint64_t, 20> makeTens() {
  std::array<std::uint64_t, 20> tens{};
  tens[0] = 1;
  for (std::size_t i = 1; i < tens.size(); ++i) tens[i] = tens[i - 1] * 10;
  return tens;
}

constexpr auto kTens = makeTens();

// The number of decimal digits of n > 0: log10(2) ~ 1233 / 4096 guesses it
// from the bit length, one comparison corrects the guess.
inline int decimalLength(std::uint64_t n) {
  const int guess = ((64 - __builtin_clzll(n)) * 1233) >> 12;
  return guess + (n >= kTens[guess] ? 1 : 0);
}

// The digit texts are built in words whose bytes lie in memory lowest first.
static_assert(std::endian::native == std::endian::little);

// The eight digits of n < 10^8, leading zeros included, as characters in
// memory order: n is split into two halves, four pairs and eight digits in
// the lanes of one word, each quotient taken by a multiplication (exact for
// quotients by 10^4, 100 and 10 of numbers below 10^8, 10^4 and 100).
inline std::uint64_t eightDigits(std::uint32_t n) {
  std::uint64_t z = std::uint64_t{n / 10000} | std::uint64_t{n % 10000} << 32;
  std::uint64_t high = ((z * 10486) >> 20) & 0x0000007f0000007f;
  z = high | (z - high * 100) << 16;
  high = ((z * 103) >> 10) & 0x000f000f000f000f;
  z = high | (z - high * 10) << 8;
  return z | 0x3030303030303030;
}

// The text of the digits of m * 10^k, 10^16 <= m < 10^17, with its
// trailing zeros counted off the text. The quotients by 10^16 and 10^8 are
// taken side by side.
inline DigitText textOf17(std::uint64_t m, int k) {
  const std::uint64_t first = m / kTens[16];
  const std::uint64_t upper = m / kTens[8];
  DigitText t;
  t.first = static_cast<char>('0' + first);
  t.upper = eightDigits(static_cast<std::uint32_t>(upper - first * kTens[8]));
  t.lower = eightDigits(static_cast<std::uint32_t>(m - upper * kTens[8]));
  // The digit values of characters 1..16, the last one in the top byte: its
  // leading zero bytes are the trailing zeros of the text.
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  const std::uint64_t low = t.upper ^ kZeros, high = t.lower ^ kZeros;
  const int zeroBits = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
  t.count = 17 - zeroBits / 8;
  t.exponent = k + 16;
  return t;
}

// The text of the digits of n * 10^k, 0 < n < 10^17: n scaled up to 17
// digits, so that its characters take the same places whatever its length.
inline DigitText textOf(std::uint64_t n, int k) {
  const int length = decimalLength(n);
  return textOf17(n * kTens[17 - length], k + length - 17);
}

}  // namespace

DigitText shortestText(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t c = biased != 0 ? fraction | std::uint64_t{1} << 52 : fraction;
  const int q = (biased != 0 ? biased : 1) - 1075;

  // A whole number below 2^53 is its own shortest decimal.
  if (q <= 0 && q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return textOf(c >> -q, 0);

  // The interval at four times the scale of the last place of c.
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (fraction != 0 || biased <= 1) {
    cbl = cb - 2;
    k = floorLog10Pow2(q);
  } else {
    cbl = cb - 1;
    k = floorLog10ThreeQuartersPow2(q);
  }
  // An excluded bound (c odd) makes a candidate on it fall outside.
  const std::uint64_t out = c & 1;

  const Pow10& g = kPowers[-k - kMinPow];
  const int h = q + floorLog2Pow10(-k) + 2;
  const std::uint64_t vb = roundToOdd(g, cb << h);
  const std::uint64_t vbl = roundToOdd(g, cbl << h);
  const std::uint64_t vbr = roundToOdd(g, cbr << h);

  // s = floor(v / 10^k) is below 2^53 * 10 (10^k is at least three
  // quarters of the last place of c), so every candidate has at most 17
  // digits.
  const std::uint64_t s = vb >> 2;
  // A multiple of 10^(k+1) in the interval, if there is one.
  const std::uint64_t sp10 = s / 10 * 10;
  const std::uint64_t tp10 = sp10 + 10;
  const bool upIn = vbl + out <= sp10 << 2;
  const bool wpIn = (tp10 << 2) + out <= vbr;
  // Otherwise s or s + 1, whichever of them is in the interval, else the
  // nearer of them; the even one when value lies halfway. The choices are
  // made without branches: the digits of the values of a model give the
  // processor no pattern to guess them by.
  const bool uIn = vbl + out <= s << 2;
  const bool wIn = ((s + 1) << 2) + out <= vbr;
  const std::uint64_t half = (2 * s + 1) << 1;
  const bool nearerUp = (vb > half) | ((vb == half) & ((s & 1) != 0));
  const std::uint64_t one = s + (uIn != wIn ? wIn : nearerUp);
  const std::uint64_t ten = upIn ? sp10 : tp10;
  const std::uint64_t n = upIn != wpIn ? ten : one;
  // Below the normal numbers s may be short; otherwise s is at least c,
  // which is at least 2^52, so the digits number 16 or 17.
  if (biased == 0) return textOf(n, k);
  const int short16 = n < kTens[16] ? 1 : 0;
  return textOf17(n * (1 + 9 * static_cast<std::uint64_t>(short16)), k - short16);
}

DecimalDigits shortestDigits(double value) {
  const DigitText t = shortestText(value);
  DecimalDigits g;
  g.d[0] = t.first;
  std::memcpy(g.d + 1, &t.upper, 8);
  std::memcpy(g.d + 9, &t.lower, 8);
  g.count = t.count;
  g.exponent = t.exponent;
  return g;
}

}  // namespace core

