#pragma once
#include <cstdint>

#include "Core/Forward.h"

namespace core {

// The fields every set shares: plain data, the first base of every set.
class SetHead {
 public:
  // Class codes of the set family.
  enum Kind : int32_t {
    EmptyKind = 1,
    PseudoKind = 2,
    ListKind = 3,
    RangeKind = 4,
    ProdKind = 5,
    MultiKind = 6,
  };

  // Number of components of every member (0 only for the pseudo set).
  int32_t dimension = 0;
  // Number of members; they occupy positions 0 .. count-1.
  int64_t count = 0;
  // One of Kind.
  int32_t kind = 0;
};

}  // namespace core
