#pragma once
#include "Core/Forward.h"

namespace core {

// The scalar model: variables, constraints, objectives, special ordered sets.
class ModelStore {};

}  // namespace core
