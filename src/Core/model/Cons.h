#pragma once
#include "Core/Forward.h"

namespace core {

// A scalar constraint.
class Cons {};

}  // namespace core
