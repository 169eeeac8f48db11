#pragma once
#include "Core/Forward.h"

namespace core {

// The vector-mode model: tensor variables, expressions, constraints and one objective.
class TensorModel {};

}  // namespace core
