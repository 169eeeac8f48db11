/*
 * Renders doubles as model text: ±DBL_MAX become "inf" and "-inf", then fixed, integer or general
 * format is tried in that order.
 */
#include "Core/model/NumberToString.h"

#include <cfloat>
#include <cstdint>

#include <fmt/format.h>

namespace core {

std::string numberToString(double value, int precision, bool withSign) {
  if (value == DBL_MAX) return "inf";
  if (value == -DBL_MAX) return "-inf";
  if (precision >= 0)
    return withSign ? fmt::format("{:+.{}f}", value, precision)
                    : fmt::format("{:.{}f}", value, precision);
  // The range test keeps the int64 cast defined, and NaN fails it. For example, 3.0 prints "3",
  // while 2.5 fails the round trip and uses general format.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (value >= -kTwo63 && value < kTwo63) {
    const auto n = static_cast<int64_t>(value);
    if (static_cast<double>(n) == value)
      return withSign ? fmt::format("{:+d}", n) : fmt::format("{:d}", n);
  }
  return withSign ? fmt::format("{:+g}", value) : fmt::format("{:g}", value);
}

}  // namespace core
