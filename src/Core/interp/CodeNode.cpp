#include "Core/interp/CodeNode.h"

#include <algorithm>

#include "Core/front/BaseParser.h"
#include "Core/values/Exception.h"

namespace core {

CodeNodePtr CodeNode::make(BaseParser* owner, Handler handler, std::size_t reserve,
                           std::vector<CodeNodePtr> children) {
  auto node = std::make_shared<CodeNode>();
  node->handler_ = handler;
  node->owner_ = owner;
  if (owner) node->statement = owner->currentStatement;
  node->children.reserve(std::max(reserve, children.size()));
  for (auto& child : children) node->children.push_back(std::move(child));
  return node;
}

void instructionNotBuilt(const char* name) {
  throw Exception(NotImplementedError, std::string("instruction ") + name + " is not built yet");
}

CodeNodePtr i_nop(CodeNodePtr) { instructionNotBuilt("i_nop"); }

}  // namespace core
