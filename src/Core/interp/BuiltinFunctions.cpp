/*
 * Holds the name tables of the built-in numeric functions and matrix builders, together with the
 * builders themselves. The tables live in one function-local static and are filled exactly once
 * under std::call_once. Every lookup goes through registry(), which triggers that fill first, so a
 * lookup may run before anything else has touched the tables. Lookups take a string_view and find
 * entries without building a string. The random builders read their parameters in the C locale,
 * seed one Mersenne Twister per matrix and fill cells in storage order.
 */
#include "Core/interp/BuiltinFunctions.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// is_transparent together with std::equal_to<> lets find and contains take a string_view directly,
// hashing it the same way as a stored std::string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>()(s);
  }
};

template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

struct Tables {
  NameMap<UnaryFunction> unary;
  NameMap<BinaryFunction> binary;
  std::unordered_set<std::string, NameHash, std::equal_to<>> reserved;
  NameMap<MatrixBuilder> builders;
};

// Made on first use, so no order of static initialisation matters.
Tables& tables() {
  static Tables made;
  return made;
}

std::once_flag filled;

void fill() {
  Tables& t = tables();
  t.unary = {
      {"sgn", sgn},
      {"sin", [](double x) { return std::sin(x); }},
      {"ln", [](double x) { return std::log(x); }},
      {"cos", [](double x) { return std::cos(x); }},
      {"tan", [](double x) { return std::tan(x); }},
      {"asin", [](double x) { return std::asin(x); }},
      {"acos", [](double x) { return std::acos(x); }},
      {"atan", [](double x) { return std::atan(x); }},
      {"fabs", [](double x) { return std::fabs(x); }},
      {"cosh", [](double x) { return std::cosh(x); }},
      {"sinh", [](double x) { return std::sinh(x); }},
      {"tanh", [](double x) { return std::tanh(x); }},
      {"acosh", [](double x) { return std::acosh(x); }},
      {"asinh", [](double x) { return std::asinh(x); }},
      {"atanh", [](double x) { return std::atanh(x); }},
      {"exp", [](double x) { return std::exp(x); }},
      {"log", [](double x) { return std::log(x); }},
      {"log10", [](double x) { return std::log10(x); }},
      {"log2", [](double x) { return std::log2(x); }},
      // The base-2 logarithm, not the exponent of x.
      {"logb", [](double x) { return std::log2(x); }},
      {"log1p", [](double x) { return std::log1p(x); }},
      {"sqrt", [](double x) { return std::sqrt(x); }},
      {"cbrt", [](double x) { return std::cbrt(x); }},
      {"erf", [](double x) { return std::erf(x); }},
      {"erfc", [](double x) { return std::erfc(x); }},
      {"tgamma", [](double x) { return std::tgamma(x); }},
      {"lgamma", [](double x) { return std::lgamma(x); }},
      {"ceil", [](double x) { return std::ceil(x); }},
      {"floor", [](double x) { return std::floor(x); }},
      {"trunc", [](double x) { return std::trunc(x); }},
      {"round", [](double x) { return std::round(x); }},
      {"abs", [](double x) { return std::fabs(x); }},
  };
  t.binary = {
      {"pow", [](double x, double y) { return std::pow(x, y); }},
      {"atan2", [](double x, double y) { return std::atan2(x, y); }},
      {"hypot", [](double x, double y) { return std::hypot(x, y); }},
      {"fmod", [](double x, double y) { return std::fmod(x, y); }},
  };
  // These names have no function here but still count as built-ins for isBuiltinFunction, so the
  // scanner lexes them as function names.
  t.reserved = {"tr", "det", "inv", "relu", "sum", "norm"};
  t.builders = {
      {"ones", makeOnes},     {"zeros", makeZeros},        {"normal", makeNormal},
      {"random", makeRandom}, {"identity", makeIdentity},
  };
}

const Tables& registry() {
  // Called only for its effect: the first call fills the tables, and later calls return at once.
  BuiltinFunctionRegistry();
  return tables();
}

template <class V>
V find(const NameMap<V>& map, std::string_view name) {
  auto it = map.find(name);
  // An absent name gives a null function, so V must be a type that nullptr converts to.
  return it == map.end() ? nullptr : it->second;
}

// A new matrix of those extents with every cell set to fill.
NumericMatrixPtr filledMatrix(const std::vector<uint64_t>& sizes, double fill) {
  const uint64_t count = cellCount(Shape(sizes));
  // The room is checked before anything is allocated, so an oversized shape fails before memory is
  // taken.
  checkCellRoom(count, sizeof(double));
  auto values = std::make_shared<std::vector<double>>(count, fill);
  return std::make_shared<NumericMatrix>(sizes, std::move(values));
}

// Numbers in builder parameters are read in the C locale's form.
locale_t cLocale() {
  // One C locale per process, made on first use and reused afterwards; if newlocale fails, its
  // errno goes into the system_error.
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!made) throw std::system_error(errno, std::generic_category(), "newlocale");
    return made;
  }();
  return locale;
}

// The number at the start of text, or the default when the parameter is not
// given; TypeError with message when no number can be read or it overflows.
double numberParam(const BuilderParams& params, const char* name, double fallback,
                   const char* message) {
  auto it = params.find(name);
  if (it == params.end()) return fallback;
  const char* begin = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  // strtod_l reads only the leading number: "2.5x" gives 2.5, while "abc" leaves end at begin and
  // throws. Overflow to infinity is refused, but underflow (ERANGE with a tiny result) is
  // accepted.
  const double x = strtod_l(begin, &end, cLocale());
  if (end == begin || (errno == ERANGE && std::isinf(x))) throw Exception(TypeError, message);
  return x;
}

std::optional<uint32_t> seedParam(const BuilderParams& params) {
  auto it = params.find("seed");
  if (it == params.end()) return std::nullopt;
  const char* begin = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  const long n = strtol_l(begin, &end, 10, cLocale());
  // The range check runs before the sign check, so "-3" reports "should be positive", and
  // "3000000000" reports "should be integer" where long is wider than int; 0 passes both checks.
  if (end == begin || errno == ERANGE || n < INT_MIN || n > INT_MAX)
    throw Exception(TypeError, "seed param should be integer");
  if (n < 0) throw Exception(TypeError, "seed param should be positive");
  return static_cast<uint32_t>(n);
}

// An engine seeded from the system's random device, or with the seed.
std::mt19937 makeEngine(std::optional<uint32_t> seed) {
  // The device is opened even when a seed is given; seeding afterwards replaces its draw, so the
  // same seed always gives the same matrix.
  std::random_device device("default");
  std::mt19937 engine(device());
  if (seed) engine.seed(*seed);
  return engine;
}

// A value in [0, 1) with 53 random bits from two engine outputs.
double canonical(std::mt19937& engine) {
  const double low = engine();
  const double high = engine();
  // high supplies the upper 32 bits and low the lower 32, scaled by 2^64. When the sum rounds up
  // to 2^64, as it does with both outputs at their maximum, c is 1.0 and is pulled down to the
  // largest double below 1.
  const double c = (low + high * 4294967296.0) / 18446744073709551616.0;
  return c < 1.0 ? c : std::nextafter(1.0, 0.0);
}

// A matrix of those extents whose cells draw fills in storage order from one
// engine, seeded by the parameter "seed" when there is one.
template <class Draw>
NumericMatrixPtr drawnMatrix(const std::vector<uint64_t>& sizes, const BuilderParams& params,
                             Draw draw) {
  // The seed is read before the matrix is made, so a bad seed throws before any allocation.
  const std::optional<uint32_t> seed = seedParam(params);
  NumericMatrixPtr m = filledMatrix(sizes, 0.0);
  std::mt19937 engine = makeEngine(seed);
  for (double& cell : *m->values) cell = draw(engine);
  return m;
}

}  // namespace

int BuiltinFunctionRegistry() {
  std::call_once(filled, fill);
  return 1;
}

UnaryFunction lookupUnaryFunction(std::string_view name) { return find(registry().unary, name); }

BinaryFunction lookupBinaryFunction(std::string_view name) {
  return find(registry().binary, name);
}

MatrixBuilder lookupMatrixFunction(std::string_view name) {
  return find(registry().builders, name);
}

bool isBuiltinFunction(std::string_view name) {
  const Tables& t = registry();
  return t.unary.contains(name) || t.binary.contains(name) || t.reserved.contains(name) ||
         t.builders.contains(name);
}

double sgn(double x) {
  // Magnitudes below 1e-16 count as zero: sgn(1e-17) is 0 and sgn(-2) is -1.
  if (std::fabs(x) < 1e-16) return 0;
  return x > 0 ? 1 : -1;
}

NumericMatrixPtr makeZeros(const std::vector<uint64_t>& sizes, const BuilderParams&) {
  return filledMatrix(sizes, 0.0);
}

NumericMatrixPtr makeOnes(const std::vector<uint64_t>& sizes, const BuilderParams&) {
  return filledMatrix(sizes, 1.0);
}

NumericMatrixPtr makeIdentity(const std::vector<uint64_t>& sizes, const BuilderParams&) {
  cellCount(Shape(sizes));
  if (sizes.size() != 2) throw Exception(ShapeError, "Error: identity() only support 2D matrix");
  if (sizes[0] != sizes[1])
    throw Exception(ShapeError, "Error: identity() only support squared matrix");
  NumericMatrixPtr m = filledMatrix(sizes, 0.0);
  const uint64_t n = sizes[0];
  // Cell k*(n+1) is the k-th diagonal entry in storage order: for n = 3, these are cells 0, 4 and
  // 8.
  for (uint64_t k = 0; k < n; ++k) (*m->values)[k * (n + 1)] = 1.0;
  return m;
}

NumericMatrixPtr makeNormal(const std::vector<uint64_t>& sizes, const BuilderParams& params) {
  const double mu =
      numberParam(params, "mu", 0.0, "mu param in normal distribution should be numeric");
  const double sigma =
      numberParam(params, "sigma", 1.0, "sigma param in normal distribution should be numeric");
  // The polar method: each accepted pair gives two values.
  bool saved = false;
  double next = 0.0;
  return drawnMatrix(sizes, params, [&](std::mt19937& engine) {
    // The second value of each pair is kept for the next cell, so saved and next must persist
    // across calls; the lambda captures them by reference, and they live in makeNormal's frame for
    // all of drawnMatrix.
    if (saved) {
      saved = false;
      return next * sigma + mu;
    }
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
      u = 2.0 * canonical(engine) - 1.0;
      v = 2.0 * canonical(engine) - 1.0;
      s = u * u + v * v;
    } while (s > 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    next = u * f;
    saved = true;
    return v * f * sigma + mu;
  });
}

NumericMatrixPtr makeRandom(const std::vector<uint64_t>& sizes, const BuilderParams& params) {
  const double l =
      numberParam(params, "l", 0.0, "'l' param in uniform distribution should be numeric");
  const double u =
      numberParam(params, "u", 1.0, "'u' param in uniform distribution should be numeric");
  return drawnMatrix(sizes, params,
                     [&](std::mt19937& engine) { return l + (u - l) * canonical(engine); });
}

}  // namespace core
