#pragma once
#include "Core/Forward.h"

namespace core {

// Turns the tensor model into scalar variables, constraints and an objective.
class TensorToScalar {};

}  // namespace core
