#pragma once
// What several instructions share: the workspace a node runs in, numbered
// warnings positioned at a node, and the integral arguments of the string,
// set and range instructions.

#include <cstdint>
#include <string>

#include "Core/Forward.h"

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

}  // namespace core
