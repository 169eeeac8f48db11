#pragma once
#include "Core/Forward.h"

namespace core {

// The polymorphic set family.
class Set {};

}  // namespace core
