#include "Core/interp/PrintInstr.h"

namespace core {

CodeNodePtr i_print(CodeNodePtr) { instructionNotBuilt("i_print"); }
CodeNodePtr i_writefile(CodeNodePtr) { instructionNotBuilt("i_writefile"); }
CodeNodePtr i_fprint(CodeNodePtr) { instructionNotBuilt("i_fprint"); }
CodeNodePtr i_writefile_format(CodeNodePtr) { instructionNotBuilt("i_writefile_format"); }
CodeNodePtr i_expand(CodeNodePtr) { instructionNotBuilt("i_expand"); }
CodeNodePtr i_check(CodeNodePtr) { instructionNotBuilt("i_check"); }
CodeNodePtr i_print_iis(CodeNodePtr) { instructionNotBuilt("i_print_iis"); }
CodeNodePtr i_stmt_call(CodeNodePtr) { instructionNotBuilt("i_stmt_call"); }

}  // namespace core
