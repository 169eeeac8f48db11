#pragma once
#include "Core/Forward.h"

namespace core {

// A tensor monomial.
class NDMono {};

}  // namespace core
