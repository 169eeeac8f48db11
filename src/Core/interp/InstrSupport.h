#pragma once
// What several instructions share: the workspace a node runs in, numbered
// warnings positioned at a node, the integral arguments of the string, set
// and range instructions, and errors raised again at a node.

#include <cstdint>
#include <string>

#include "Core/Forward.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Exception.h"

namespace core {

// The workspace of the node's parser state; LogicError "no workspace" at the
// node when it has none.
Workspace& workspaceOf(const CodeNode& node);

// A numbered warning: when the workspace's message limiter allows message
// number, the text and a line end on standard error, then the node's
// diagnostic with an empty message. Nothing happens for a node without
// workspace.
void warnAt(const CodeNode& at, int32_t number, const char* text);

// The text of a number in the messages of integral arguments: "inf" and
// "-inf" for the largest finite magnitudes, else the general format ("1.5",
// "1e+20", "3e+09").
std::string argumentText(double x);

// x as an int when it is a whole number inside the 32-bit range; otherwise
// ValueError at the node: role, a blank, argumentText(x) and " is too big or
// not an integer".
int32_t integralArgument(const CodeNode& node, double x, const char* role);

// Runs f; an unpositioned Exception from it is raised again at the node.
template <class F>
void atNode(const CodeNode& node, F f) {
  try {
    f();
  } catch (const ParserException&) {
    throw;
  } catch (const Exception& e) {
    node.fail(e.code(), e.message());
  }
}

}  // namespace core
