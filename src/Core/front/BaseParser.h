#pragma once
#include "Core/Forward.h"

namespace core {

// The parser and interpreter state of a workspace.
class BaseParser {};

}  // namespace core
