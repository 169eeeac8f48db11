#include "Core/interp/ControlInstr.h"

#include <memory>

#include "Core/front/HIRNode.h"

namespace core {

namespace {

bool isControlKind(int32_t kind) {
  return kind == BreakKind || kind == ContinueKind || kind == ReturnKind;
}

}  // namespace

CodeNodePtr i_block(CodeNodePtr node) {
  // The statements are the list the carrier leaf holds; it is not evaluated.
  const CodeNodePtr& carrier = node->children.at(0);
  const auto* statements = carrier ? dynamic_cast<const StatementList*>(carrier->hir.get()) : nullptr;
  if (statements) {
    for (const CodeNodePtr& statement : *statements) {
      // A statement that builds no tree is an empty entry.
      if (!statement) continue;
      statement->eval();
      if (isControlKind(statement->kind())) {
        node->value = statement->value;
        return node;
      }
    }
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_control_if(CodeNodePtr) { instructionNotBuilt("i_control_if"); }
CodeNodePtr i_while(CodeNodePtr) { instructionNotBuilt("i_while"); }
CodeNodePtr i_break(CodeNodePtr) { instructionNotBuilt("i_break"); }
CodeNodePtr i_continue(CodeNodePtr) { instructionNotBuilt("i_continue"); }

}  // namespace core
