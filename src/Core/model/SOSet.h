#pragma once
#include "Core/Forward.h"

namespace core {

// A special ordered set.
class SOSet {};

}  // namespace core
