#include "Core/model/ShortestDigits.h"

#include <array>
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

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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

// The four digits of n < 10000 at p.
inline void putFour(char* p, std::uint32_t n) {
  std::memcpy(p, kPairs + 2 * (n / 100), 2);
  std::memcpy(p + 2, kPairs + 2 * (n % 100), 2);
}

// The digits of n (no trailing zeros) times 10^k, n < 10^17.
inline DecimalDigits digitsOf(std::uint64_t n, int k) {
  if (n % 10 == 0) {
    n /= 10;
    ++k;
    while (n % 100000000 == 0) {
      n /= 100000000;
      k += 8;
    }
    if (n % 10000 == 0) {
      n /= 10000;
      k += 4;
    }
    if (n % 100 == 0) {
      n /= 100;
      k += 2;
    }
    if (n % 10 == 0) {
      n /= 10;
      ++k;
    }
  }
  DecimalDigits g;
  g.count = decimalLength(n);
  g.exponent = k + g.count - 1;
  // All 17 places of n, leading zeros included, in groups whose pairs do
  // not wait for each other; then the significant ones.
  char text[34] = {};
  const std::uint64_t high = n / 100000000;
  const auto low = static_cast<std::uint32_t>(n - high * 100000000);
  const auto first = static_cast<std::uint32_t>(high / 100000000);
  const auto middle = static_cast<std::uint32_t>(high - std::uint64_t{first} * 100000000);
  text[0] = static_cast<char>('0' + first);
  putFour(text + 1, middle / 10000);
  putFour(text + 5, middle % 10000);
  putFour(text + 9, low / 10000);
  putFour(text + 13, low % 10000);
  std::memcpy(g.d, text + 17 - g.count, 17);
  return g;
}

}  // namespace

DecimalDigits shortestDigits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t c = biased != 0 ? fraction | std::uint64_t{1} << 52 : fraction;
  const int q = (biased != 0 ? biased : 1) - 1075;

  // A whole number below 2^53 is its own shortest decimal.
  if (q <= 0 && q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return digitsOf(c >> -q, 0);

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

  const std::uint64_t s = vb >> 2;
  // A multiple of 10^(k+1) in the interval.
  const std::uint64_t sp10 = s / 10 * 10;
  const std::uint64_t tp10 = sp10 + 10;
  const bool upIn = vbl + out <= sp10 << 2;
  const bool wpIn = (tp10 << 2) + out <= vbr;
  if (upIn != wpIn) return digitsOf(upIn ? sp10 : tp10, k);
  // s or s + 1, whichever of them is in the interval, else the nearer of
  // them; the even one when value lies halfway.
  const bool uIn = vbl + out <= s << 2;
  const bool wIn = ((s + 1) << 2) + out <= vbr;
  if (uIn != wIn) return digitsOf(uIn ? s : s + 1, k);
  const std::uint64_t half = (2 * s + 1) << 1;
  return digitsOf(s + (vb > half || (vb == half && (s & 1) != 0) ? 1 : 0), k);
}

}  // namespace core
