#pragma once
#include "Core/Forward.h"

namespace core {

// A node of an executable code tree.
class CodeNode {};

}  // namespace core
