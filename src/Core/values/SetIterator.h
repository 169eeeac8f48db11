#pragma once
#include "Core/Forward.h"

namespace core {

// Walks the members of a set that match a pattern.
class SetIterator {};

}  // namespace core
