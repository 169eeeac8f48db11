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

// The nodes of a chain found by leftChain: up to kInline of them in place
// (most chains are short, and one is found at every evaluation), the rest
// of a longer chain in a vector.
class NodeChain {
 public:
  static constexpr std::size_t kInline = 8;
  void push_back(CodeNode* node) {
    if (size_ < kInline) {
      inline_[size_] = node;
    } else {
      if (more_.empty()) more_.assign(inline_, inline_ + kInline);
      more_.push_back(node);
    }
    ++size_;
  }
  std::size_t size() const noexcept { return size_; }
  CodeNode* operator[](std::size_t i) const noexcept {
    return size_ <= kInline ? inline_[i] : more_[i];
  }
  CodeNode* back() const noexcept { return (*this)[size_ - 1]; }

 private:
  CodeNode* inline_[kInline];
  std::vector<CodeNode*> more_;
  std::size_t size_ = 0;
};

// The nodes of a chain of binary operators nested through their left
// operands (a op b op c ...): top, then every node below it through child 0
// whose handler isStep accepts, the deepest last.
template <class IsStep>
NodeChain leftChain(CodeNode& top, IsStep isStep) {
  NodeChain chain;
  chain.push_back(&top);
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
void evalLeftChain(const NodeChain& chain, Step step) {
  CodeNodePtr heldLeftmost;
  const CodeNode* left = &chain.back()->evalChildOperand(0, heldLeftmost);
  for (std::size_t k = chain.size(); k-- > 0;) {
    CodeNode& node = *chain[k];
    CodeNodePtr heldRight;
    const CodeNode& right = node.evalChildOperand(1, heldRight);
    step(node, *left, right);
    left = &node;
  }
}

}  // namespace core
