#pragma once
#include "Core/Forward.h"

namespace core {

// Generates the names of constraints.
class ConnameManager {};

}  // namespace core
