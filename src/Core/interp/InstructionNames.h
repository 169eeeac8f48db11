#pragma once
#include <span>

#include "Core/interp/CodeNode.h"

namespace core {

// One instruction handler of the system with its name. dumped is false for
// the handlers that the code-tree dump prints as "unknown".
struct InstructionName {
  CodeNode::Handler handler;
  const char* name;
  bool dumped;
};

// Every instruction handler, each once.
std::span<const InstructionName> instructionTable() noexcept;
// The name of a handler of the table; null for any other function and for
// a null handler.
const char* instructionName(CodeNode::Handler handler);
// The name the code-tree dump prints: the table's name, or "unknown" for the
// handlers marked so, other functions and a null handler.
const char* dumpName(CodeNode::Handler handler);

}  // namespace core
