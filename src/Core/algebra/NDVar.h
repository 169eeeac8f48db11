#pragma once
#include "Core/Forward.h"

namespace core {

// An n-dimensional variable.
class NDVar {};

}  // namespace core
