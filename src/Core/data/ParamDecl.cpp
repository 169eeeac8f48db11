#include "Core/data/ParamDecl.h"

namespace core {

CodeNodePtr i_newsym_para1(CodeNodePtr) { instructionNotBuilt("i_newsym_para1"); }
CodeNodePtr i_newsym_para2(CodeNodePtr) { instructionNotBuilt("i_newsym_para2"); }
CodeNodePtr i_newsym_parm_bylist(CodeNodePtr) { instructionNotBuilt("i_newsym_parm_bylist"); }
CodeNodePtr i_newsym_parm_group(CodeNodePtr) { instructionNotBuilt("i_newsym_parm_group"); }
CodeNodePtr i_newsym_parm_table(CodeNodePtr) { instructionNotBuilt("i_newsym_parm_table"); }
CodeNodePtr i_list_matrix(CodeNodePtr) { instructionNotBuilt("i_list_matrix"); }
CodeNodePtr i_matrix_list_new(CodeNodePtr) { instructionNotBuilt("i_matrix_list_new"); }
CodeNodePtr i_matrix_list_add(CodeNodePtr) { instructionNotBuilt("i_matrix_list_add"); }

}  // namespace core
