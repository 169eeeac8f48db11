#pragma once
// The text of a code tree for tests: one line per node, indented two blanks a
// level, with the handler's real name, the value's kind and text, the
// grammar's marks and the contents of attached parser values. Grammar tests
// compare these texts.
//
//   i_control_if void
//     i_nop number 1 [varref]
//     (empty)

#include <fmt/format.h>

#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/InstructionNames.h"
#include "Core/values/Define.h"
#include "Core/values/Entry.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"

namespace testsupport {

namespace treeprinter {

// Line breaks of multi-line value texts show as "\n".
inline std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

template <class P, class F>
std::string textOf(const P& pointer, F text) {
  return pointer ? oneLine(text(*pointer)) : std::string("null");
}

// The text after the kind name; empty for kinds that carry nothing to show.
inline std::string valueText(const core::CodeNode& node) {
  using namespace core;
  const CodeValue& v = node.value;
  switch (node.kind()) {
    case NumberKind:
      return fmt::format("{}", std::get<NumberKind>(v));
    case StringKind:
      return "\"" + std::get<StringKind>(v) + "\"";
    case NameKind:
      return std::string(std::get<NameKind>(v));
    case TupleKind:
      return textOf(std::get<TupleKind>(v), [](const Tuple& t) { return t.toString(1, true); });
    case SetKind:
      return textOf(std::get<SetKind>(v), [](const Set& s) { return s.toString(0); });
    case TermKind:
      return textOf(std::get<TermKind>(v), [](const Term& t) { return t.toString(); });
    case EntryKind:
      return textOf(std::get<EntryKind>(v), [](const Entry& e) { return e.toString(2); });
    case BoolKind:
      return std::get<BoolKind>(v) ? "true" : "false";
    case SizeKind:
      return std::to_string(std::get<SizeKind>(v));
    case ListKind:
      return textOf(std::get<ListKind>(v), [](const List& l) { return l.toString(true); });
    case VarClassKind:
      return std::to_string(std::get<VarClassKind>(v));
    case ConTypeKind:
      return std::to_string(std::get<ConTypeKind>(v));
    case BitsKind:
      return std::to_string(std::get<BitsKind>(v));
    case SymbolKind:
      return textOf(std::get<SymbolKind>(v), [](const Symbol& s) { return std::string(s.name()); });
    case DefKind:
      return textOf(std::get<DefKind>(v), [](const Define& d) { return std::string(d.name()); });
    case BoundKind: {
      const Bound& b = std::get<BoundKind>(v);
      if (b.kind == Bound::PlusInf) return "+inf";
      if (b.kind == Bound::MinusInf) return "-inf";
      return fmt::format("{}", b.value);
    }
    case TermMatrixKind:
      return textOf(std::get<TermMatrixKind>(v), [](const TermMatrix& m) { return m.toString(); });
    case NumericMatrixKind:
      return textOf(std::get<NumericMatrixKind>(v),
                    [](const NumericMatrix& m) { return matrixToString(m); });
    case NdBoundKind:
      return fmt::format("{} cells", std::get<NdBoundKind>(v).bounds.size());
    case NDExprKind:
      return textOf(std::get<NDExprKind>(v), [](const NDExpr& e) { return e.toString(); });
    default:
      return std::string();
  }
}

inline std::string nodeLine(const core::CodeNode& node, std::size_t level) {
  std::string line(2 * level, ' ');
  const char* name = core::instructionName(node.handler());
  line += node.handler() == nullptr ? "(no handler)" : name ? name : "(not an instruction)";
  line += ' ';
  line += node.kindName(true, 0);
  const std::string text = valueText(node);
  if (!text.empty()) line += ' ' + text;
  if (node.rowJoin) line += " [rowjoin]";
  if (node.rowMark) line += " [rowmark]";
  if (node.matrixLiteral) line += " [matrix]";
  if (node.variableRef) line += " [varref]";
  if (node.assignedKind) line += fmt::format(" [assigned {}]", node.assignedKind);
  if (node.hir) line += " [hir]";
  return line;
}

// The text of a literal of a parser value.
inline std::string literalShown(const core::LiteralValue& v) {
  switch (v.index()) {
    case core::NumberLiteral:
      return fmt::format("{}", std::get<core::NumberLiteral>(v));
    case core::StringLiteral:
      return "\"" + std::get<core::StringLiteral>(v) + "\"";
    case core::MatrixLiteral:
      return textOf(std::get<core::MatrixLiteral>(v),
                    [](const core::NumericMatrix& m) { return core::matrixToString(m); });
    default:
      return "empty";
  }
}

// One item still to print: a code node (an empty one prints "(empty)"), a
// parser value, or a further variable name.
using PrintItem =
    std::variant<const core::CodeNode*, const core::HIRNode*, const core::VarIdentifier*>;

struct Pending {
  PrintItem item;
  std::size_t level;
};

// When hir is a list of kind L: its line "label (count)" into line, and its
// items onto pending, last first.
template <class L>
bool listLine(const core::HIRNode& hir, const char* label, std::size_t level,
              std::vector<Pending>& pending, std::string& line) {
  const auto* list = dynamic_cast<const L*>(&hir);
  if (!list) return false;
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    pending.push_back({PrintItem(it->get()), level + 1});
  line = fmt::format("{} ({})", label, list->size());
  return true;
}

// The line of a parser value; pushes what it holds onto pending, last first.
inline std::string hirLine(const core::HIRNode& hir, std::size_t level,
                           std::vector<Pending>& pending) {
  using namespace core;
  std::string line;
  if (listLine<StatementList>(hir, "statements", level, pending, line) ||
      listLine<ArgumentList>(hir, "arguments", level, pending, line) ||
      listLine<TableList>(hir, "table", level, pending, line) ||
      listLine<NameList>(hir, "names", level, pending, line))
    return line;
  if (const auto* row = dynamic_cast<const LiteralRow*>(&hir)) {
    std::string line = "row";
    for (const LiteralValue& v : *row) line += ' ' + literalShown(v);
    return line;
  }
  if (const auto* call = dynamic_cast<const FunctionCall*>(&hir)) {
    if (call->args) {
      const HIRNode* args = call->args.get();
      pending.push_back({PrintItem(args), level + 1});
    }
    return "call " + std::string(call->name);
  }
  line = "expression";
  if (const auto* arg = dynamic_cast<const NameExpr*>(&hir)) {
    line = "argument " + std::string(arg->name);
    if (!arg->node) return line + " = " + literalShown(arg->literal);
  }
  pending.push_back({PrintItem(hir.node.get()), level + 1});
  return line;
}

}  // namespace treeprinter

// The tree's text, children in order; an empty child pointer is "(empty)".
// A parser value attached to a node follows the node's line, one level
// deeper, before its children: the statements of a statement list, the
// arguments of a call with their value trees, the rows of a table, the
// further names of a variable declaration.
inline std::string printTree(const core::CodeNodePtr& root) {
  using treeprinter::Pending;
  using treeprinter::PrintItem;
  std::string out;
  std::vector<Pending> pending{{PrintItem(root.get()), 0}};
  while (!pending.empty()) {
    const Pending item = pending.back();
    pending.pop_back();
    const std::string indent(2 * item.level, ' ');
    if (const auto* hir = std::get_if<const core::HIRNode*>(&item.item)) {
      out += indent;
      out += *hir ? treeprinter::hirLine(**hir, item.level, pending) : "(empty)";
      out += '\n';
      continue;
    }
    if (const auto* ident = std::get_if<const core::VarIdentifier*>(&item.item)) {
      out += indent + ((*ident) ? "identifier" : "(empty)") + '\n';
      if (*ident) {
        const core::VarIdentifier& id = **ident;
        for (const auto* node : {id.indexSet.get(), id.dims.get(), id.name.get()})
          pending.push_back({PrintItem(node), item.level + 1});
      }
      continue;
    }
    const core::CodeNode* node = std::get<const core::CodeNode*>(item.item);
    if (!node) {
      out += indent + "(empty)\n";
      continue;
    }
    out += treeprinter::nodeLine(*node, item.level) + '\n';
    const auto& children = node->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.push_back({PrintItem(it->get()), item.level + 1});
    if (node->hir) {
      const core::HIRNode* hir = node->hir.get();
      pending.push_back({PrintItem(hir), item.level + 1});
    }
  }
  return out;
}

}  // namespace testsupport
