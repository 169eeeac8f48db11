#pragma once
#include <cstdint>
#include <memory>

#include "Core/Forward.h"

namespace core {

// A monomial: a coefficient, a function kind and its variables.
class Mono {
 public:
  // The factor multisets of a and b are equal.
  static bool sameVars(const Mono& a, const Mono& b);
  // Depends only on the factor multiset.
  uint64_t hash() const;
};

}  // namespace core
