#pragma once
// What several instructions share: the workspace a node runs in, numbered
// warnings positioned at a node, the integral arguments of the string, set
// and range instructions, errors raised again at a node, and chains of
// binary operators evaluated without recursion.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Exception.h"

namespace core {

// The parser state that owns the node; LogicError at the node when it has
// none.
inline BaseParser& parserOf(const CodeNode& node) {
  if (!node.owner()) node.fail(LogicError, "instruction without parser state");
  return *node.owner();
}

// Relation codes of the parser's relation leaves.
constexpr int32_t kGreaterEqual = 1;
constexpr int32_t kLessEqual = 2;
constexpr int32_t kRange = 3;
constexpr int32_t kEqual = 4;
constexpr int32_t kNotEqual = 5;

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

// The nodes of a chain of binary operators nested through their left
// operands (a op b op c ...): top, then every node below it through child 0
// whose handler isStep accepts, the deepest last.
template <class IsStep>
std::vector<CodeNode*> leftChain(CodeNode& top, IsStep isStep) {
  std::vector<CodeNode*> chain{&top};
  for (CodeNode* below = &top; !below->children.empty();) {
    below = below->children[0].get();
    if (!below || !isStep(below->handler())) break;
    chain.push_back(below);
  }
  return chain;
}

// Evaluates a chain from leftChain without recursion: the leftmost operand
// (child 0 of the deepest node) first, then, from the deepest node up, each
// node's right operand (child 1) and step(node, left, right), where left is
// the leftmost operand's node for the deepest node and the node below (its
// value set by the step before) for the others. Every intermediate result
// stays in its own node.
template <class Step>
void evalLeftChain(const std::vector<CodeNode*>& chain, Step step) {
  const CodeNodePtr leftmost = chain.back()->evalChild(0);
  const CodeNode* left = leftmost.get();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    CodeNode& node = **it;
    const CodeNodePtr right = node.evalChild(1);
    step(node, *left, *right);
    left = &node;
  }
}

}  // namespace core
