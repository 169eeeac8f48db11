#pragma once
#include "Core/Forward.h"

namespace core {

// An n-dimensional expression.
class NDExpr {};

}  // namespace core
