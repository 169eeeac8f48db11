#pragma once
#include "Core/Forward.h"

namespace core {

// A scalar objective.
class Obj {};

}  // namespace core
