#pragma once
#include "Core/Forward.h"

namespace core {

// The registry of user definitions.
class DefineManager {};

}  // namespace core
