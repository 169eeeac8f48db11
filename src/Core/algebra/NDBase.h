#pragma once
#include "Core/Forward.h"

namespace core {

// Base of the n-dimensional model objects.
class NDBase {};

}  // namespace core
