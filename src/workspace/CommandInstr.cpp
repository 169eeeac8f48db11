#include "workspace/CommandInstr.h"

namespace core {

CodeNodePtr i_command(CodeNodePtr) { instructionNotBuilt("i_command"); }

}  // namespace core
