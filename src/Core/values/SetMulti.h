#pragma once
#include "Core/Forward.h"

namespace core {

// A set of tuples of a fixed dimension.
class SetMulti {};

}  // namespace core
