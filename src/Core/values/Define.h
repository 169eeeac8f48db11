#pragma once
#include "Core/Forward.h"

namespace core {

// A user definition: a name bound to a code tree.
class Define {};

}  // namespace core
