#pragma once
#include "Core/Forward.h"

namespace core {

// Nested list values: elements, tuples, entries or lists.
class List {};

}  // namespace core
