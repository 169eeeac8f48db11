#pragma once
#include "Core/Forward.h"

namespace core {

// A scalar decision variable.
class Var {};

}  // namespace core
