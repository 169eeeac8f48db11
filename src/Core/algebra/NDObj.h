#pragma once
#include "Core/Forward.h"

namespace core {

// The objective of the tensor model.
class NDObj {};

}  // namespace core
