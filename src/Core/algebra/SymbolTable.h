#pragma once
#include "Core/Forward.h"

namespace core {

// The scoped table of named values.
class SymbolTable {};

}  // namespace core
