#pragma once
#include "Core/Forward.h"

namespace core {

// Sets the constraint name for one statement and clears it afterwards.
class ConnameScope {};

}  // namespace core
