#pragma once
#include "Core/Forward.h"

namespace core {

// An empty set of a given dimension.
class SetEmpty {};

}  // namespace core
