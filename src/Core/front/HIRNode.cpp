/*
 * Implements the literal-to-text conversion and the base members of the HIR values. It also
 * implements takeCodeNodes, which lets a tree be released without recursion by moving out only the
 * code nodes that a value alone holds.
 */
#include "Core/front/HIRNode.h"

#include <fmt/format.h>

#include "Core/interp/CodeNode.h"

namespace core {

std::string literalText(const LiteralValue& literal) {
  switch (literal.index()) {
    case StringLiteral:
      return std::get<StringLiteral>(literal);
    case NumberLiteral:
      return fmt::format("{:f}", std::get<NumberLiteral>(literal));
    default:
      return std::string();
  }
}

HIRNode::~HIRNode() = default;

std::string HIRNode::typeName() const { return "HIRNode"; }

LiteralValue HIRNode::eval() { return LiteralValue(); }

void HIRNode::takeCodeNodes(std::vector<CodeNodePtr>& out) {
  // The node is moved out, so a second call adds nothing.
  if (node) out.push_back(std::move(node));
}

CExpression::CExpression(CodeNodePtr expression) {
  node = std::move(expression);
  hirKind = ExpressionHIR;
  exprKind = PlainExpression;
}

std::string CExpression::typeName() const { return "StaticExpression"; }

std::string CExpression::toString() const { return std::string(); }

NameExpr::NameExpr(std::string_view name, CodeNodePtr value)
    : CExpression(std::move(value)), name(name) {
  exprKind = NamedArgument;
}

// The CExpression base is built without a node, so HIRNode::takeCodeNodes passes over it unless a
// node is set later.
FunctionCall::FunctionCall(std::string_view name, std::shared_ptr<ArgumentList> args)
    : name(name), args(std::move(args)) {
  exprKind = CallExpression;
}

std::string FunctionCall::toString() const { return "name = " + std::string(name); }

void FunctionCall::takeCodeNodes(std::vector<CodeNodePtr>& out) {
  HIRNode::takeCodeNodes(out);
  // The arguments are entered only when this call is their sole holder; a list shared elsewhere
  // keeps its nodes.
  if (args && args.use_count() == 1) args->takeCodeNodes(out);
}

}  // namespace core
