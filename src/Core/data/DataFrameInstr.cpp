#include "Core/data/DataFrameInstr.h"

namespace core {

CodeNodePtr i_newsym_parm_df(CodeNodePtr) { instructionNotBuilt("i_newsym_parm_df"); }

}  // namespace core
