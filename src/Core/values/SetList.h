#pragma once
#include "Core/Forward.h"

namespace core {

// A one-dimensional set held as a list of elements.
class SetList {};

}  // namespace core
