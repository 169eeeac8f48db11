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

CodeNodePtr i_control_if(CodeNodePtr node) {
  const CodeNodePtr& branch = node->children.at(node->evalChildBool(0) ? 1 : 2);
  // An empty branch (a statement that builds no tree) completes normally.
  const CodeNodePtr result = branch ? branch->eval() : nullptr;
  if (result && isControlKind(result->kind())) {
    node->value = result->value;
  } else {
    node->setVoid();
  }
  return node;
}

CodeNodePtr i_while(CodeNodePtr node) {
  while (node->evalChildBool(0)) {
    const CodeNodePtr& body = node->children.at(1);
    if (!body) continue;
    const int32_t control = body->eval()->kind();
    if (control == BreakKind || control == ReturnKind) break;
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_break(CodeNodePtr node) {
  node->value.emplace<BreakKind>();
  return node;
}

CodeNodePtr i_continue(CodeNodePtr node) {
  node->value.emplace<ContinueKind>();
  return node;
}

}  // namespace core
