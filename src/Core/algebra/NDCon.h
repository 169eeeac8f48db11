#pragma once
#include "Core/Forward.h"

namespace core {

// A constraint of the tensor model.
class NDCon {};

}  // namespace core
