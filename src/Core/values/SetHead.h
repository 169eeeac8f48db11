#pragma once
#include "Core/Forward.h"

namespace core {

// The fields every set shares.
class SetHead {};

}  // namespace core
