#pragma once
#include "Core/Forward.h"

namespace core {

// A matrix of plain numbers.
class NumericMatrix {};

}  // namespace core
