#pragma once
#include "Core/Forward.h"

namespace core {

// A bound: kind (finite, plus or minus infinity) and value.
class Bound {};

}  // namespace core
