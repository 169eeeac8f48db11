#pragma once
#include "Core/Forward.h"

namespace core {

// Frames of loop-index bindings.
class LocalManager {};

}  // namespace core
