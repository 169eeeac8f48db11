#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Set declarations.
// A set symbol whose member sets one expression gives (child 2).
CodeNodePtr i_newsym_set1(CodeNodePtr node);

// A set symbol from an entry list (child 2).
CodeNodePtr i_newsym_set2(CodeNodePtr node);

// A set symbol that partitions the index set of child 1 by child 2.
CodeNodePtr i_newsym_set_partition(CodeNodePtr node);

}  // namespace core
