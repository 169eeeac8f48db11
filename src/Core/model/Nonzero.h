#pragma once
#include "Core/Forward.h"

namespace core {

// A nonzero record linking a variable to a constraint or objective.
class Nonzero {};

}  // namespace core
