#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "Core/Forward.h"
#include "Core/interp/SourceLocation.h"

namespace core {

// A value a constant expression yields: 0 empty, 1 a number, 2 a text, 3 a
// numeric matrix. The alternative index is the literal kind.
using LiteralValue = std::variant<std::monostate, double, std::string, NumericMatrixPtr>;

enum LiteralKind : int32_t {
  EmptyLiteral = 0,
  NumberLiteral = 1,
  StringLiteral = 2,
  MatrixLiteral = 3,
};

// The text a literal passes as a named parameter: a text as it is, a number
// with six decimals ("1.000000", whatever the host's locale), anything else
// empty.
std::string literalText(const LiteralValue& literal);

// The values the grammar passes between its rules besides code nodes: lists
// it accumulates item by item, the constant-expression forms of built-in
// calls, evaluated whenever the node carrying them runs. Held through shared
// pointers; a code node carries one in its HIR field.
class HIRNode {
 public:
  // The HIR kinds.
  enum : uint8_t { ExpressionHIR = 1, ListHIR = 3, NodeListHIR = 4 };
  // The expression kinds.
  enum : uint8_t { PlainExpression = 0, NamedArgument = 2, CallExpression = 6 };

  HIRNode() = default;
  HIRNode(const HIRNode&) = delete;
  HIRNode& operator=(const HIRNode&) = delete;
  virtual ~HIRNode();

  // "HIRNode", or "StaticExpression" for the constant-expression forms.
  virtual std::string typeName() const;
  // The value the node stands for; the empty literal unless a form says
  // otherwise.
  virtual LiteralValue eval();
  virtual std::string toString() const = 0;

  // Moves the code nodes this value alone holds into out (nested values it
  // alone holds included), so a tree can be released without recursion.
  virtual void takeCodeNodes(std::vector<CodeNodePtr>& out);

  // The code node a constant expression or argument stands for; empty in
  // lists and in calls.
  CodeNodePtr node;
  uint8_t hirKind = 0;
  uint8_t exprKind = PlainExpression;
};

// A HIR value that is also a vector of items, in insertion order.
template <class T>
class HIRNodeList : public HIRNode, public std::vector<T> {
 public:
  HIRNodeList() { hirKind = std::is_same_v<T, CodeNodePtr> ? NodeListHIR : ListHIR; }
  std::string toString() const override { return std::string(); }
  void takeCodeNodes(std::vector<CodeNodePtr>& out) override;
};

// A plain constant expression over one code node; its eval yields nothing.
class CExpression : public HIRNode {
 public:
  explicit CExpression(CodeNodePtr expression = nullptr);
  std::string typeName() const override;
  std::string toString() const override;
};

// The name a positional argument carries.
inline constexpr std::string_view kPositionalArgument = "p_#";

// One argument of a built-in call: its name ("p_#" when written without one)
// and the code node of its value.
class NameExpr : public CExpression {
 public:
  NameExpr(std::string_view name, CodeNodePtr value);
  // The literal of the argument's value: a number, a text or a fresh numeric
  // matrix (from a matrix, a constant term matrix or a tuple of numbers);
  // TypeError for values of other kinds. Without a code node, a copy of the
  // stored literal.
  LiteralValue eval() override;

  std::string_view name;
  LiteralValue literal;
};

// A call of a built-in function inside a constant expression: the function's
// name and its arguments (NameExpr items).
class FunctionCall : public CExpression {
 public:
  FunctionCall(std::string_view name, std::shared_ptr<HIRNodeList<std::shared_ptr<HIRNode>>> args);
  // The call's result: a number, or the matrix a function or builder made.
  LiteralValue eval() override;
  // eval() with the failures of a call that fits no function (unknown name,
  // wrong number of arguments, non-numeric arguments) positioned at the node
  // when one is given.
  LiteralValue evalAt(const CodeNode* at);
  // "name = " and the function's name.
  std::string toString() const override;
  void takeCodeNodes(std::vector<CodeNodePtr>& out) override;

  std::string_view name;
  std::shared_ptr<HIRNodeList<std::shared_ptr<HIRNode>>> args;
};

// One further name of a variable declaration: the name leaf, the dimension
// list and the index set (either may be empty).
struct VarIdentifier {
  CodeNodePtr name;
  CodeNodePtr dims;
  CodeNodePtr indexSet;
};

// The properties of a variable declaration as the grammar collects them; the
// slots stay empty until a rule fills them.
struct VarProperties : std::enable_shared_from_this<VarProperties> {
  explicit VarProperties(BaseParser* parser) : parser(parser) {}

  BaseParser* parser;
  CodeNodePtr type;
  CodeNodePtr lower;
  CodeNodePtr upper;
  CodeNodePtr priority;
  CodeNodePtr startValue;
};

// The lists the grammar builds.
// One data-table row, with the place where it is written.
class LiteralRow : public HIRNodeList<LiteralValue> {
 public:
  SourceLocation place;
};
using TableList = HIRNodeList<std::shared_ptr<LiteralRow>>;      // a data table
using NameList = HIRNodeList<std::shared_ptr<VarIdentifier>>;    // further variable names
using ArgumentList = HIRNodeList<std::shared_ptr<HIRNode>>;      // call arguments, print objects
using StatementList = HIRNodeList<CodeNodePtr>;                  // statements of a block

template <class T>
void HIRNodeList<T>::takeCodeNodes(std::vector<CodeNodePtr>& out) {
  HIRNode::takeCodeNodes(out);
  if constexpr (std::is_same_v<T, CodeNodePtr>) {
    for (CodeNodePtr& item : *this)
      if (item) out.push_back(std::move(item));
  } else if constexpr (std::is_same_v<T, std::shared_ptr<HIRNode>>) {
    for (std::shared_ptr<HIRNode>& item : *this)
      if (item && item.use_count() == 1) item->takeCodeNodes(out);
  } else if constexpr (std::is_same_v<T, std::shared_ptr<VarIdentifier>>) {
    for (std::shared_ptr<VarIdentifier>& item : *this) {
      if (!item || item.use_count() != 1) continue;
      for (CodeNodePtr* slot : {&item->name, &item->dims, &item->indexSet})
        if (*slot) out.push_back(std::move(*slot));
    }
  }
}

}  // namespace core
