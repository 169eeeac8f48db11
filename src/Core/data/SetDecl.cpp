#include "Core/data/SetDecl.h"

namespace core {

CodeNodePtr i_newsym_set1(CodeNodePtr) { instructionNotBuilt("i_newsym_set1"); }
CodeNodePtr i_newsym_set2(CodeNodePtr) { instructionNotBuilt("i_newsym_set2"); }
CodeNodePtr i_newsym_set_partition(CodeNodePtr) { instructionNotBuilt("i_newsym_set_partition"); }

}  // namespace core
