#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Dereferencing of names, symbols and model objects.
// The value bound to the loop index or local name of child 0 (a name leaf).
CodeNodePtr i_local_deref(CodeNodePtr node);
// What i_local_deref does for a node of it whose name is bound to a number,
// without running the node as an instruction: true with the number (also
// stored as the node's value); false, with nothing done, for any other node
// or binding.
bool localNumber(CodeNode& node, double& out);

// The value of the instance of symbol child 0 at the index of child 1, or
// the named value of a string leaf.
CodeNodePtr i_symbol_deref(CodeNodePtr node);
// The variable a reference such as y[i + 1, j] gives, found without
// running anything: the node is i_symbol_deref over a variable symbol
// whose variables are kept compactly, subscripted by loop indexes bound to
// numbers and arithmetic of them (localSubscript), and the variable is
// there. Null, with nothing evaluated, otherwise: the node is then run as
// ever. The node's value is left as it was.
const VarPtr* plainVariableReference(CodeNode& node);
// Whether the node is a read of a named value: i_symbol_deref over the
// name's string leaf alone.
inline bool isNamedValueRead(const CodeNode& node) {
  return node.handler() == i_symbol_deref && node.children.size() == 1;
}
// What i_symbol_deref gives for such a node, without running it as an
// instruction: the node bound to the name (NameError when there is none).
// The binding found is kept in the node and taken again as long as no
// named value has been assigned since.
CodeNodePtr namedValue(CodeNode& node);
// The read of a named value under a bare name, as most named numbers are
// read: an access the grammar marked bareName gives what namedValue gives
// for this read. Null for any other node.
inline CodeNode* bareNamedRead(const CodeNode& node) noexcept {
  return node.bareName && node.children.size() == 3 ? node.children[1].get() : nullptr;
}

// The model object (entry or symbol) of symbol child 0 at the index of
// child 1.
CodeNodePtr i_object_deref(CodeNodePtr node);

// The suffix or attribute child 1 of the object of child 0.
CodeNodePtr i_object_getter(CodeNodePtr node);

// message with the store's name of a row of a named family (`c_2`, quoted
// as `stored`) replaced by the row as the text states it, `c["la"]` (the
// family and the row's index); unchanged for a row of no family.
std::string withStatedName(std::string message, const std::string& stored, const TuplePtr& index);

}  // namespace core
