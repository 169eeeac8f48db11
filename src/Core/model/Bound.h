#pragma once
#include <cstdint>

#include "Core/Forward.h"

namespace core {

// A bound value: kind 0 finite, 1 plus infinity (value +DBL_MAX), 2 minus
// infinity (value -DBL_MAX).
struct Bound {
  enum Kind : int32_t { Finite = 0, PlusInf = 1, MinusInf = 2 };

  int32_t kind = Finite;
  double value = 0.0;
};

}  // namespace core
