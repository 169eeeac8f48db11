#include "Core/data/ParamDecl.h"

namespace core {

CodeNodePtr i_newsym_para2(CodeNodePtr) { instructionNotBuilt("i_newsym_para2"); }

}  // namespace core
