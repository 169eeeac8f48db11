#include "Core/data/ReadInstr.h"

namespace core {

CodeNodePtr i_read_new(CodeNodePtr) { instructionNotBuilt("i_read_new"); }
CodeNodePtr i_read_param(CodeNodePtr) { instructionNotBuilt("i_read_param"); }
CodeNodePtr i_read_skip(CodeNodePtr) { instructionNotBuilt("i_read_skip"); }
CodeNodePtr i_read_use(CodeNodePtr) { instructionNotBuilt("i_read_use"); }
CodeNodePtr i_read_comment(CodeNodePtr) { instructionNotBuilt("i_read_comment"); }
CodeNodePtr i_read_match(CodeNodePtr) { instructionNotBuilt("i_read_match"); }
CodeNodePtr i_read(CodeNodePtr) { instructionNotBuilt("i_read"); }

}  // namespace core
