#pragma once
#include <string>

#include "Core/Forward.h"

namespace core {

// A named, possibly indexed language object holding entries by index tuple.
class Symbol {
 public:
  std::string toString(int mode) const;
};

}  // namespace core
