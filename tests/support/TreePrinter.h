#pragma once
// The text of a code tree for tests: one line per node, indented two blanks a
// level, with the handler's real name, the value's kind and text, and the
// grammar's marks. Grammar tests compare these texts.
//
//   i_control_if void
//     i_nop number 1 [varref]
//     (empty)

#include <fmt/format.h>

#include <string>
#include <vector>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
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

}  // namespace treeprinter

// The tree's text, children in order; an empty child pointer is "(empty)".
inline std::string printTree(const core::CodeNodePtr& root) {
  std::string out;
  struct Item {
    const core::CodeNode* node;
    std::size_t level;
  };
  std::vector<Item> pending{{root.get(), 0}};
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    if (!item.node) {
      out += std::string(2 * item.level, ' ') + "(empty)\n";
      continue;
    }
    out += treeprinter::nodeLine(*item.node, item.level) + '\n';
    const auto& children = item.node->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.push_back({it->get(), item.level + 1});
  }
  return out;
}

}  // namespace testsupport
