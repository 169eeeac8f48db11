#pragma once
#include "Core/Forward.h"

namespace core {

// The set of dimension 0 whose only member is the empty tuple.
class SetPseudo {};

}  // namespace core
