#pragma once
#include "Core/Forward.h"

namespace core {

// Pushes a frame of bindings and pops it when it goes out of scope.
class LocalScope {};

}  // namespace core
