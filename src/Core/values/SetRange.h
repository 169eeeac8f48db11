#pragma once
#include "Core/Forward.h"

namespace core {

// The arithmetic range begin, begin + step, ..., end.
class SetRange {};

}  // namespace core
