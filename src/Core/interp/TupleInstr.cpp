#include "Core/interp/TupleInstr.h"

namespace core {

CodeNodePtr i_elem_list_new(CodeNodePtr) { instructionNotBuilt("i_elem_list_new"); }
CodeNodePtr i_elem_list_add(CodeNodePtr) { instructionNotBuilt("i_elem_list_add"); }
CodeNodePtr i_tuple_new(CodeNodePtr) { instructionNotBuilt("i_tuple_new"); }

}  // namespace core
