#include "Core/interp/TupleInstr.h"

namespace core {

CodeNodePtr i_elem_list_new(CodeNodePtr) { instructionNotBuilt("i_elem_list_new"); }
CodeNodePtr i_elem_list_add(CodeNodePtr) { instructionNotBuilt("i_elem_list_add"); }
CodeNodePtr i_tuple_new(CodeNodePtr) { instructionNotBuilt("i_tuple_new"); }
CodeNodePtr i_tuple_empty(CodeNodePtr) { instructionNotBuilt("i_tuple_empty"); }
CodeNodePtr i_tuple_combine(CodeNodePtr) { instructionNotBuilt("i_tuple_combine"); }
CodeNodePtr i_tuple_list_new(CodeNodePtr) { instructionNotBuilt("i_tuple_list_new"); }
CodeNodePtr i_tuple_list_add(CodeNodePtr) { instructionNotBuilt("i_tuple_list_add"); }
CodeNodePtr i_entry(CodeNodePtr) { instructionNotBuilt("i_entry"); }
CodeNodePtr i_entry_list_new(CodeNodePtr) { instructionNotBuilt("i_entry_list_new"); }
CodeNodePtr i_entry_list_add(CodeNodePtr) { instructionNotBuilt("i_entry_list_add"); }
CodeNodePtr i_entry_list_subsets(CodeNodePtr) { instructionNotBuilt("i_entry_list_subsets"); }
CodeNodePtr i_entry_list_powerset(CodeNodePtr) { instructionNotBuilt("i_entry_list_powerset"); }

}  // namespace core
