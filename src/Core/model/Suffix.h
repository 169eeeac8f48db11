#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace core {

// The answer to a suffix read by name: boolean, number or string.
using SuffixValue = std::variant<bool, double, std::string>;

// The class of a suffix name; the code is its position within the class.
enum class SuffixClass : int32_t { Bool = 0, Number = 1, String = 2 };

struct SuffixCode {
  SuffixClass cls;
  int32_t code;
};

// Looks a suffix name up in the language's one list of suffix names (exact,
// case-sensitive). False when the name is not a suffix.
bool findSuffix(std::string_view name, SuffixCode& out) noexcept;

// Number of codes of each class.
inline constexpr int32_t kBoolSuffixes = 3;
inline constexpr int32_t kNumberSuffixes = 39;
inline constexpr int32_t kStringSuffixes = 8;

// The iis code of a variable or constraint for which no solve computed an
// irreducible infeasible set: reading it is an error, not 0.
inline constexpr int32_t kNoIis = INT32_MIN;

}  // namespace core
