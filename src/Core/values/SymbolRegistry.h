#pragma once
#include "Core/Forward.h"

namespace core {

// The workspace's table of declared symbols and name kinds.
class SymbolRegistry {};

}  // namespace core
