#pragma once
#include "Core/Forward.h"

namespace core {

// The Cartesian product of sets.
class SetProd {};

}  // namespace core
