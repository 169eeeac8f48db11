#include "Core/build/ConsInstr.h"

#include <string>
#include <utility>

#include "Core/front/BaseParser.h"
#include "Core/front/GrammarActions.h"
#include "Core/interp/ConnameScope.h"
#include "Core/values/Exception.h"

namespace core {

CodeNodePtr i_subto(CodeNodePtr) { instructionNotBuilt("i_subto"); }
CodeNodePtr i_constraint(CodeNodePtr) { instructionNotBuilt("i_constraint"); }
CodeNodePtr i_rangeconst(CodeNodePtr) { instructionNotBuilt("i_rangeconst"); }
CodeNodePtr i_constraint_list(CodeNodePtr) { instructionNotBuilt("i_constraint_list"); }
CodeNodePtr i_constraint_list_inblock_start(CodeNodePtr) {
  instructionNotBuilt("i_constraint_list_inblock_start");
}
CodeNodePtr i_constraint_list_and_start(CodeNodePtr) {
  instructionNotBuilt("i_constraint_list_and_start");
}
CodeNodePtr i_constraint_block_and(CodeNodePtr) { instructionNotBuilt("i_constraint_block_and"); }
CodeNodePtr i_object_min(CodeNodePtr) { instructionNotBuilt("i_object_min"); }
CodeNodePtr i_object_max(CodeNodePtr) { instructionNotBuilt("i_object_max"); }
CodeNodePtr i_sos(CodeNodePtr) { instructionNotBuilt("i_sos"); }
CodeNodePtr i_soset(CodeNodePtr) { instructionNotBuilt("i_soset"); }
CodeNodePtr i_assign(CodeNodePtr node) {
  const std::string name = node->evalChildString(0);
  BaseParser* parser = node->owner();
  if (!parser) node->fail(LogicError, "assignment without parser state");
  // Constraints made while a variable expression is assigned are named
  // after it.
  ConnameScope scope(parser, name, node->assignedKind == VarName);
  const CodeNodePtr value = node->evalChild(1);
  value->setVariableRef(true);
  parser->bindNamedValue(name, value);
  node->setVoid();
  return node;
}

}  // namespace core
